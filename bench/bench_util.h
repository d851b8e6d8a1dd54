// Shared pieces of the benchmarks: pseudo-terminals fed with a counter
// pattern, a checker for what comes out of them, clocks, a look into the
// kernel's view of a thread, and the result rows that bench/run.sh tabulates.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

// ---- counter pattern ------------------------------------------------------

// Byte i of every stream is i % kPeriod. A prime period keeps the pattern out
// of step with every read and write size, so a lost, doubled or reordered
// chunk shows up as a mismatch.
inline constexpr std::size_t kPeriod = 251;
inline constexpr std::size_t kMaxChunk = 65536;

inline const std::uint8_t *pattern()
{
    static const auto table = [] {
        static std::array<std::uint8_t, kPeriod + kMaxChunk> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<std::uint8_t>(i % kPeriod);
        return t.data();
    }();
    return table;
}

// Follows one stream: every byte read must be the next byte of the pattern.
class Checker {
public:
    bool check(const std::uint8_t *bytes, std::size_t n)
    {
        if (n > kMaxChunk || std::memcmp(bytes, pattern() + pos_ % kPeriod, n) != 0)
            return false;
        pos_ += n;
        return true;
    }
    std::uint64_t position() const { return pos_; }

private:
    std::uint64_t pos_ = 0;
};

[[noreturn]] inline void die(const char *what)
{
    std::fprintf(stdout, "FATAL %s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    std::exit(2);
}

// ---- clocks -------------------------------------------------------------------

inline std::int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

inline void sleep_us(long us)
{
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---- pseudo-terminals ---------------------------------------------------------

// A pty whose slave is raw (no echo, no line discipline editing). The pair
// holds one slave descriptor of its own so the settings stay while readers
// come and go.
struct Pty {
    int master = -1;
    int hold = -1;
    std::string slave;

    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            die("posix_openpt");
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0)
            die("ptsname_r");
        slave = name;
        hold = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (hold < 0)
            die("open pty slave");
        termios tio{};
        if (tcgetattr(hold, &tio) != 0)
            die("tcgetattr");
        cfmakeraw(&tio);
        cfsetspeed(&tio, B115200);
        if (tcsetattr(hold, TCSANOW, &tio) != 0)
            die("tcsetattr");
    }
    ~Pty()
    {
        close(hold);
        close(master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
};

// Keeps a pty's input full with the counter pattern until stopped.
class Writer {
public:
    explicit Writer(int master, std::size_t chunk = 4096) : master_(master), chunk_(chunk)
    {
        stop_fd_ = eventfd(0, EFD_CLOEXEC);
        if (stop_fd_ < 0)
            die("eventfd");
        int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~Writer()
    {
        std::uint64_t one = 1;
        (void)!write(stop_fd_, &one, sizeof one);
        thread_.join();
        close(stop_fd_);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

private:
    void run()
    {
        std::uint64_t pos = 0;
        pollfd fds[2] = {{master_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                die("writer poll");
            }
            if (fds[1].revents)
                return;
            ssize_t n = write(master_, pattern() + pos % kPeriod, chunk_);
            if (n > 0)
                pos += static_cast<std::uint64_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                die("writer write");
        }
    }

    int master_;
    std::size_t chunk_;
    int stop_fd_ = -1;
    std::thread thread_;
};

// The plain reader a user would write instead of the library: wait with poll,
// then one non-blocking read of whatever the driver holds.
inline int plain_read(int fd, std::uint8_t *buf, int size)
{
    pollfd p{fd, POLLIN | POLLPRI, 0};
    if (poll(&p, 1, -1) <= 0)
        return -2;
    return static_cast<int>(read(fd, buf, static_cast<std::size_t>(size)));
}

// ---- the kernel's view of a thread --------------------------------------------

inline pid_t this_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

inline std::string read_small_file(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

inline std::string task_file(pid_t tid, const char *name)
{
    return read_small_file("/proc/self/task/" + std::to_string(tid) + "/" + name);
}

// Field n (1-based, as in proc(5)) of /proc/self/task/<tid>/stat.
inline std::string stat_field(pid_t tid, int n)
{
    std::string s = task_file(tid, "stat");
    std::size_t p = s.rfind(')'); // the command name may hold spaces
    if (p == std::string::npos)
        return {};
    int field = 2;
    std::size_t i = p + 1;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        std::size_t j = s.find(' ', i);
        if (j == std::string::npos)
            j = s.size();
        if (++field == n)
            return s.substr(i, j - i);
        i = j;
    }
    return {};
}

// True while the thread sleeps inside one of the waits a reader blocks in.
inline bool blocked_in_wait(pid_t tid)
{
    std::string sc = task_file(tid, "syscall");
    if (sc.empty() || sc.compare(0, 7, "running") == 0)
        return false;
    long nr = std::strtol(sc.c_str(), nullptr, 10);
    bool waiting = nr == SYS_poll || nr == SYS_ppoll || nr == SYS_select || nr == SYS_pselect6 ||
                   nr == SYS_read;
    return waiting && stat_field(tid, 3) == "S";
}

// Waits until the thread has gone to sleep in its wait (at most about 2 s).
inline bool wait_until_blocked(pid_t tid)
{
    for (int i = 0; i < 20000; ++i) {
        if (blocked_in_wait(tid))
            return true;
        sleep_us(100);
    }
    return false;
}

// CPU time the kernel has charged to the thread, in ns (schedstat), or -1.
inline long long thread_cpu_ns(pid_t tid)
{
    std::string s = task_file(tid, "schedstat");
    return s.empty() ? -1 : std::atoll(s.c_str());
}

// utime + stime of the thread, in clock ticks.
inline long long thread_ticks(pid_t tid)
{
    return std::atoll(stat_field(tid, 14).c_str()) + std::atoll(stat_field(tid, 15).c_str());
}

inline long long thread_wakeups(pid_t tid)
{
    std::string s = task_file(tid, "status");
    std::size_t p = s.find("voluntary_ctxt_switches:");
    std::size_t q = s.find("nonvoluntary_ctxt_switches:");
    if (p == std::string::npos || q == std::string::npos)
        return -1;
    return std::atoll(s.c_str() + p + 24) + std::atoll(s.c_str() + q + 27);
}

// ---- statistics and result rows -------------------------------------------------

inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// Set once any figure could not be measured; the program's exit status.
inline bool &any_failed()
{
    static bool failed = false;
    return failed;
}

// One line of the table bench/run.sh prints: figure, measure, value, goal,
// verdict ("met", "MISSED", or "-" where no goal is set).
inline void row(const std::string &figure, const std::string &measure, const std::string &value,
                const std::string &goal, const std::string &verdict)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), measure.c_str(), value.c_str(),
                goal.c_str(), verdict.c_str());
    std::fflush(stdout);
    if (value.rfind("FAILED", 0) == 0)
        any_failed() = true;
}

inline std::string fmt(const char *f, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

} // namespace bench
