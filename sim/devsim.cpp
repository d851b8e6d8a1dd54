// Simulated terminal devices, interposed in front of libc. See devsim.h.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "devsim.h"
#include "devsim_internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- the real functions ----------------------------------------------------------

template <typename F>
F real(const char *name)
{
    void *p = dlsym(RTLD_NEXT, name);
    if (p == nullptr) {
        static const char msg[] = "devsim: a libc function is missing\n";
        (void)!::write(2, msg, sizeof msg - 1);
        abort();
    }
    return reinterpret_cast<F>(p);
}

using open_fn = int (*)(const char *, int, ...);
using openat_fn = int (*)(int, const char *, int, ...);
using close_fn = int (*)(int);
using write_fn = ssize_t (*)(int, const void *, size_t);
using ioctl_fn = int (*)(int, unsigned long, ...);
using usleep_fn = int (*)(useconds_t);
using sleep_fn = unsigned (*)(unsigned);
using tcgetattr_fn = int (*)(int, struct termios *);
using tcsetattr_fn = int (*)(int, int, const struct termios *);
using socketpair_fn = int (*)(int, int, int, int *);

open_fn real_open() { static open_fn f = real<open_fn>("open"); return f; }
openat_fn real_openat() { static openat_fn f = real<openat_fn>("openat"); return f; }
close_fn real_close() { static close_fn f = real<close_fn>("close"); return f; }
write_fn real_write() { static write_fn f = real<write_fn>("write"); return f; }
ioctl_fn real_ioctl() { static ioctl_fn f = real<ioctl_fn>("ioctl"); return f; }
usleep_fn real_usleep() { static usleep_fn f = real<usleep_fn>("usleep"); return f; }
sleep_fn real_sleep() { static sleep_fn f = real<sleep_fn>("sleep"); return f; }
tcgetattr_fn real_tcgetattr() { static tcgetattr_fn f = real<tcgetattr_fn>("tcgetattr"); return f; }
tcsetattr_fn real_tcsetattr() { static tcsetattr_fn f = real<tcsetattr_fn>("tcsetattr"); return f; }
socketpair_fn real_socketpair() { static socketpair_fn f = real<socketpair_fn>("socketpair"); return f; }

// ---- the simulated terminal ----------------------------------------------------

constexpr unsigned long kLineConfigure = 0x80A;
constexpr unsigned long kLineSetLevel = 0x807;

enum class Dev { Tty, Gpio };

const char *dev_path(Dev d) { return d == Dev::Tty ? DEVSIM_TTY : DEVSIM_GPIO; }

struct OpenFd {
    Dev dev;
    int master = -1; // the pty master behind a simulated UART
};

struct State {
    std::recursive_mutex mu;

    // scripting
    bool present[2] = {true, true};
    int open_errno[2] = {0, 0};
    bool tty_as_fd0 = false;
    int cts_after = 0;
    int forced_cts = -1;   // the engine's word on CTS: 1 high, 0 low, 2 after engine_polls polls, -1 none
    int engine_polls = 0;
    std::map<int, int> write_faults;
    bool fail_all_writes = false;
    bool fail_modem = false;
    bool fail_gpio = false;
    std::set<std::pair<int, int>> failed_levels; // (line, level)
    bool fail_tcget = false;
    bool fail_tcset = false;
    bool fail_socketpair = false;
    int failed_open = 0;     // the nth open of a simulated device fails (0: none)
    int failed_open_errno = 0;
    int failed_request = 0;  // the nth modem or GPIO request fails (0: none)
    bool virtual_time = true;
    bool echo_log = false;

    // the devices
    std::map<int, OpenFd> fds;
    int parked_stdin = -1;
    int modem = 0;       // bits as last set by TIOCMSET, CTS excluded
    int polls_since_rts = 0;
    int tty_writes = 0;
    int opens = 0;    // opens of either simulated device since reset
    int requests = 0; // modem and GPIO requests since reset
    std::map<int, int> levels;
    devsim_engine engine{};
    bool has_engine = false;

    // records
    std::string transcript;
    std::string transcript_copy;
    std::vector<unsigned char> tty_bytes;
    long long slept_us = 0;
};

State &state()
{
    static State *s = new State; // never destroyed: other exit handlers may still call in
    return *s;
}

// Faults scripted in the environment, applied when the process starts.
__attribute__((constructor)) void faults_from_env()
{
    for (const char *name : {"SCANSIM_FAULT_MISSING", "SCANSIM_FAULT_WRITE", "SCANSIM_FAULT_CTS_NEVER",
                             "SCANSIM_FAULT_GPIO", "SCANSIM_FAULT_REQUEST", "SCANSIM_FAULT_OPEN"}) {
        const char *v = getenv(name);
        char err[256];
        if (v && *v && devsim_setting(name, v, err, sizeof err) < 0) {
            std::string line = std::string("scansim: ") + err + "\n";
            (void)!::write(2, line.data(), line.size());
            _exit(2);
        }
    }
}

void note(State &s, const std::string &line)
{
    s.transcript += line;
    s.transcript += '\n';
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

int dev_index(Dev d) { return d == Dev::Tty ? 0 : 1; }

bool match_path(const char *path, Dev *dev)
{
    if (path == nullptr)
        return false;
    if (strcmp(path, DEVSIM_TTY) == 0) {
        *dev = Dev::Tty;
        return true;
    }
    if (strcmp(path, DEVSIM_GPIO) == 0) {
        *dev = Dev::Gpio;
        return true;
    }
    return false;
}

// CTS as the UART reads it. The rig's own CTS script (devsim_set_cts_after)
// holds even when an engine drives CTS: "never" keeps it low, a count of
// polls delays the engine's CTS by that many polls.
int cts_now(State &s)
{
    bool rts = (s.modem & TIOCM_RTS) != 0;
    if (s.cts_after < 0)
        return 0;
    bool rig_allows = !rts || s.polls_since_rts >= s.cts_after;
    switch (s.forced_cts) {
    case 0:
        return 0;
    case 1:
        return rig_allows ? TIOCM_CTS : 0;
    case 2:
        return rts && rig_allows && s.polls_since_rts >= s.engine_polls ? TIOCM_CTS : 0;
    default:
        return rts && rig_allows ? TIOCM_CTS : 0;
    }
}

// Opens the backing object of a simulated device; returns the descriptor.
int sim_open(Dev dev, int flags)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    std::string line = fmt("open %s flags=0x%x", dev_path(dev), static_cast<unsigned>(flags));
    int i = dev_index(dev);
    bool nth_fails = ++s.opens == s.failed_open;
    if (!s.present[i] || s.open_errno[i] != 0 || nth_fails) {
        int e = !s.present[i] ? ENOENT : s.open_errno[i] != 0 ? s.open_errno[i] : s.failed_open_errno;
        note(s, line + fmt(" -> -1 %s", strerrorname_np(e)));
        errno = e;
        return -1;
    }

    OpenFd rec{dev};
    int fd;
    if (dev == Dev::Tty) {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            note(s, line + " -> -1 (no pty)");
            errno = EIO;
            return -1;
        }
        char name[128];
        ptsname_r(master, name, sizeof name);
        fd = real_open()(name, (flags & ~O_CREAT) | O_NOCTTY, 0);
        if (fd < 0) {
            int e = errno;
            real_close()(master);
            note(s, line + " -> -1 (no pty)");
            errno = e;
            return -1;
        }
        rec.master = master;
    } else {
        fd = real_open()("/dev/null", O_RDWR | (flags & O_CLOEXEC), 0);
    }

    if (dev == Dev::Tty && s.tty_as_fd0) {
        s.tty_as_fd0 = false;
        if (s.parked_stdin < 0)
            s.parked_stdin = fcntl(0, F_DUPFD_CLOEXEC, 100);
        dup2(fd, 0);
        real_close()(fd);
        fd = 0;
        line += " -> 0";
    }
    s.fds[fd] = rec;
    note(s, line);
    return fd;
}

bool tracked(int fd, OpenFd *out)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    auto it = s.fds.find(fd);
    if (it == s.fds.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

std::string hex(const unsigned char *p, size_t n)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    return out;
}

ssize_t sim_write(int fd, const void *buf, size_t n)
{
    State &s = state();
    std::unique_lock lock(s.mu);
    auto it = s.fds.find(fd);
    if (it->second.dev != Dev::Tty) {
        lock.unlock();
        return real_write()(fd, buf, n);
    }
    int nth = ++s.tty_writes;
    ssize_t result = static_cast<ssize_t>(n);
    auto fault = s.write_faults.find(nth);
    if (s.fail_all_writes)
        result = -1;
    else if (fault != s.write_faults.end())
        result = fault->second < 0 ? -1 : std::min<ssize_t>(fault->second, static_cast<ssize_t>(n));
    const auto *bytes = static_cast<const unsigned char *>(buf);
    std::string line = std::string("write ") + DEVSIM_TTY;
    if (n)
        line += " " + hex(bytes, n);
    if (result != static_cast<ssize_t>(n))
        line += fmt(" -> %zd", result);
    note(s, line);
    size_t taken = result > 0 ? static_cast<size_t>(result) : 0;
    s.tty_bytes.insert(s.tty_bytes.end(), bytes, bytes + taken);
    devsim_engine engine = s.engine;
    bool hook = s.has_engine && engine.on_tty_write && taken > 0;
    lock.unlock();
    if (hook)
        engine.on_tty_write(engine.ctx, bytes, taken);
    if (result < 0)
        errno = EIO;
    return result;
}

int sim_ioctl(int fd, unsigned long req, void *arg)
{
    State &s = state();
    std::unique_lock lock(s.mu);
    Dev dev = s.fds[fd].dev;
    devsim_engine engine = s.engine;
    bool has_engine = s.has_engine;
    bool answered = dev == Dev::Gpio ? (req == kLineConfigure || req == kLineSetLevel) && arg
                                     : req == TIOCMGET || req == TIOCMSET || req == TCSBRK;
    bool nth_fails = answered && ++s.requests == s.failed_request;

    if (dev == Dev::Gpio) {
        int rc = s.fail_gpio || nth_fails ? -1 : 0;
        const char *tail = rc ? " -> -1" : "";
        if (req == kLineConfigure && arg) {
            const int32_t *w = static_cast<const int32_t *>(arg);
            note(s, fmt("LINE_CONFIGURE %d %d %d %d %d%s", w[0], w[1], w[2], w[3], w[4], tail));
        } else if (req == kLineSetLevel && arg) {
            const int32_t *w = static_cast<const int32_t *>(arg);
            if (s.failed_levels.count({w[0], w[1]}) != 0) {
                rc = -1;
                tail = " -> -1";
            }
            note(s, fmt("LINE_SET_LEVEL %d %d%s", w[0], w[1], tail));
            if (rc == 0) {
                s.levels[w[0]] = w[1];
                if (has_engine && engine.on_line_level) {
                    lock.unlock();
                    engine.on_line_level(engine.ctx, w[0], w[1]);
                }
            }
        } else {
            // a driver rejects requests it does not know
            note(s, fmt("ioctl %s 0x%lx -> -1", DEVSIM_GPIO, req));
            errno = ENOTTY;
            return -1;
        }
        if (rc)
            errno = EIO;
        return rc;
    }

    // the simulated UART
    switch (req) {
    case TIOCMGET: {
        if (s.fail_modem || nth_fails) {
            note(s, "TIOCMGET -> -1");
            errno = EIO;
            return -1;
        }
        int word = (s.modem & ~TIOCM_CTS) | cts_now(s);
        if (s.modem & TIOCM_RTS)
            ++s.polls_since_rts;
        if (arg)
            *static_cast<int *>(arg) = word;
        note(s, fmt("TIOCMGET 0x%x", static_cast<unsigned>(word)));
        return 0;
    }
    case TIOCMSET: {
        int word = arg ? *static_cast<int *>(arg) : 0;
        if (s.fail_modem || nth_fails) {
            note(s, fmt("TIOCMSET 0x%x -> -1", static_cast<unsigned>(word)));
            errno = EIO;
            return -1;
        }
        if ((word & TIOCM_RTS) && !(s.modem & TIOCM_RTS))
            s.polls_since_rts = 0;
        s.modem = word & ~TIOCM_CTS;
        note(s, fmt("TIOCMSET 0x%x", static_cast<unsigned>(word)));
        if (has_engine && engine.on_modem_set) {
            lock.unlock();
            engine.on_modem_set(engine.ctx, word);
        }
        return 0;
    }
    case TCSBRK: {
        long a = reinterpret_cast<long>(arg);
        if (s.fail_modem || nth_fails) {
            note(s, fmt("TCSBRK %ld -> -1", a));
            errno = EIO;
            return -1;
        }
        note(s, fmt("TCSBRK %ld", a));
        return 0;
    }
    default:
        lock.unlock();
        return real_ioctl()(fd, req, arg); // termios requests reach the real pty
    }
}

int sim_close(int fd)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    auto it = s.fds.find(fd);
    OpenFd rec = it->second;
    s.fds.erase(it);
    note(s, std::string("close ") + dev_path(rec.dev));
    int rc = real_close()(fd);
    if (rec.master >= 0)
        real_close()(rec.master);
    if (fd == 0 && s.parked_stdin >= 0) {
        dup2(s.parked_stdin, 0);
        real_close()(s.parked_stdin);
        s.parked_stdin = -1;
    }
    return rc;
}

bool in_library(void *pc)
{
    Dl_info info;
    return dladdr(pc, &info) != 0 && info.dli_fname && strstr(info.dli_fname, "libnativeqscanner");
}

// A sanitizer runtime may stand between the library and us (ThreadSanitizer
// intercepts usleep and sleep): its frames do not count as the caller.
bool in_sanitizer_runtime(void *pc)
{
    Dl_info info;
    if (dladdr(pc, &info) == 0)
        return false;
    if (info.dli_sname && (strstr(info.dli_sname, "__interceptor_") || strstr(info.dli_sname, "__sanitizer")))
        return true;
    return info.dli_fname && (strstr(info.dli_fname, "libtsan") || strstr(info.dli_fname, "libasan") ||
                              strstr(info.dli_fname, "libubsan") || strstr(info.dli_fname, "libclang_rt"));
}

struct Frames {
    void *pc[6];
    int n = 0;
};

_Unwind_Reason_Code collect_frame(struct _Unwind_Context *ctx, void *arg)
{
    auto *f = static_cast<Frames *>(arg);
    if (f->n == 6)
        return _URC_END_OF_STACK;
    f->pc[f->n++] = reinterpret_cast<void *>(_Unwind_GetIP(ctx));
    return _URC_NO_REASON;
}

bool called_from_library(void *ret)
{
    if (in_library(ret))
        return true;
    if (!in_sanitizer_runtime(ret))
        return false;
    Frames frames;
    _Unwind_Backtrace(collect_frame, &frames);
    // our own frames, then the interceptor(s), then the real caller
    int i = 0;
    while (i < frames.n && !in_sanitizer_runtime(frames.pc[i]))
        ++i;
    while (i < frames.n && in_sanitizer_runtime(frames.pc[i]))
        ++i;
    return i < frames.n && in_library(frames.pc[i]);
}

std::string escape(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

std::atomic<void (*)(const char *)> g_open_hook{nullptr};

void before_open(const char *path)
{
    if (auto hook = g_open_hook.load(std::memory_order_acquire))
        hook(path);
}

int open_with(const char *path, int flags, mode_t mode, int (*fallback)(const char *, int, mode_t))
{
    before_open(path);
    Dev dev;
    if (match_path(path, &dev))
        return sim_open(dev, flags);
    return fallback(path, flags, mode);
}

mode_t mode_arg(int flags, va_list ap)
{
    return (flags & (O_CREAT | __O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

} // namespace

// ---- interposed libc entry points --------------------------------------------------

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_with(path, flags, mode, [](const char *p, int f, mode_t m) { return real_open()(p, f, m); });
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_with(path, flags, mode, [](const char *p, int f, mode_t m) { return real_open()(p, f, m); });
}

int __open_2(const char *path, int flags)
{
    return open_with(path, flags, 0, [](const char *p, int f, mode_t m) { return real_open()(p, f, m); });
}

int __open64_2(const char *path, int flags)
{
    return open_with(path, flags, 0, [](const char *p, int f, mode_t m) { return real_open()(p, f, m); });
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    before_open(path);
    Dev dev;
    if (match_path(path, &dev))
        return sim_open(dev, flags);
    return real_openat()(dirfd, path, flags, mode);
}

int close(int fd)
{
    if (tracked(fd, nullptr))
        return sim_close(fd);
    return real_close()(fd);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    if (tracked(fd, nullptr))
        return sim_write(fd, buf, n);
    return real_write()(fd, buf, n);
}

int ioctl(int fd, unsigned long req, ...)
{
    va_list ap;
    va_start(ap, req);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (tracked(fd, nullptr))
        return sim_ioctl(fd, req, arg);
    return real_ioctl()(fd, req, arg);
}

int tcgetattr(int fd, struct termios *t)
{
    State &s = state();
    {
        std::lock_guard lock(s.mu);
        if (s.fail_tcget) {
            errno = EIO;
            return -1;
        }
    }
    return real_tcgetattr()(fd, t);
}

int tcsetattr(int fd, int how, const struct termios *t)
{
    State &s = state();
    {
        std::lock_guard lock(s.mu);
        if (s.fail_tcset) {
            errno = EIO;
            return -1;
        }
    }
    return real_tcsetattr()(fd, how, t);
}

int socketpair(int domain, int type, int protocol, int sv[2])
{
    State &s = state();
    {
        std::lock_guard lock(s.mu);
        if (s.fail_socketpair) {
            errno = EMFILE;
            return -1;
        }
    }
    return real_socketpair()(domain, type, protocol, sv);
}

int usleep(useconds_t us)
{
    if (called_from_library(__builtin_return_address(0))) {
        State &s = state();
        std::unique_lock lock(s.mu);
        note(s, fmt("usleep %u", static_cast<unsigned>(us)));
        s.slept_us += us;
        if (s.virtual_time)
            return 0;
    }
    return real_usleep()(us);
}

unsigned sleep(unsigned seconds)
{
    if (called_from_library(__builtin_return_address(0))) {
        State &s = state();
        std::unique_lock lock(s.mu);
        note(s, fmt("sleep %u", seconds));
        s.slept_us += 1000000LL * seconds;
        if (s.virtual_time)
            return 0;
    }
    return real_sleep()(seconds);
}

// Read without the state's lock: a switch set before the threads start, not
// a point where the threads that log meet.
static std::atomic<bool> g_log_capture{true};

int __android_log_print(int prio, const char *tag, const char *f, ...)
{
    if (!g_log_capture.load(std::memory_order_relaxed))
        return 0;
    static const char letters[] = "??VDIWEFS";
    char text[2048];
    va_list ap;
    va_start(ap, f);
    vsnprintf(text, sizeof text, f ? f : "", ap);
    va_end(ap);
    char p = (prio >= 0 && prio <= 8) ? letters[prio] : '?';
    std::string line = fmt("log %c/%s: ", p, tag ? tag : "") + escape(text);
    State &s = state();
    bool echo;
    {
        std::lock_guard lock(s.mu);
        note(s, line);
        echo = s.echo_log;
    }
    if (echo) {
        std::string out = line.substr(4) + "\n";
        (void)!real_write()(2, out.data(), out.size());
    }
    return static_cast<int>(strlen(text));
}

// ---- control API -----------------------------------------------------------------

void devsim_reset(void)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    s.present[0] = s.present[1] = true;
    s.open_errno[0] = s.open_errno[1] = 0;
    s.tty_as_fd0 = false;
    s.cts_after = 0;
    s.forced_cts = -1;
    s.engine_polls = 0;
    s.write_faults.clear();
    s.fail_all_writes = s.fail_modem = s.fail_gpio = false;
    s.failed_levels.clear();
    s.fail_tcget = s.fail_tcset = s.fail_socketpair = false;
    s.failed_open = s.failed_open_errno = s.failed_request = 0;
    s.opens = s.requests = 0;
    s.virtual_time = true;
    s.modem = 0;
    s.polls_since_rts = 0;
    s.tty_writes = 0;
    s.levels.clear();
    s.transcript.clear();
    s.tty_bytes.clear();
    s.slept_us = 0;
    devsim_internal::clear_urgent();
    if (s.parked_stdin >= 0 && s.fds.find(0) == s.fds.end()) {
        dup2(s.parked_stdin, 0);
        real_close()(s.parked_stdin);
        s.parked_stdin = -1;
    }
}

void devsim_set_present(const char *path, int present)
{
    Dev dev;
    if (!match_path(path, &dev))
        return;
    std::lock_guard lock(state().mu);
    state().present[dev_index(dev)] = present != 0;
}

void devsim_set_open_errno(const char *path, int errno_value)
{
    Dev dev;
    if (!match_path(path, &dev))
        return;
    std::lock_guard lock(state().mu);
    state().open_errno[dev_index(dev)] = errno_value;
}

void devsim_open_tty_as_fd0(void)
{
    std::lock_guard lock(state().mu);
    state().tty_as_fd0 = true;
}

void devsim_set_cts_after(int polls)
{
    std::lock_guard lock(state().mu);
    state().cts_after = polls;
}

void devsim_force_cts(int mode)
{
    std::lock_guard lock(state().mu);
    state().forced_cts = mode;
}

void devsim_set_open_hook(void (*hook)(const char *path))
{
    g_open_hook.store(hook, std::memory_order_release);
}

void devsim_force_cts_after_polls(int polls)
{
    std::lock_guard lock(state().mu);
    state().forced_cts = 2;
    state().engine_polls = polls;
}

int devsim_setting(const char *name, const char *value, char *err, size_t cap)
{
    std::string n = name ? name : "", v = value ? value : "";
    auto bad = [&](const char *want) {
        snprintf(err, cap, "%s=%s: want %s", n.c_str(), v.c_str(), want);
        return -1;
    };
    auto number = [&](const std::string &text, long &out) {
        char *end = nullptr;
        errno = 0;
        out = strtol(text.c_str(), &end, 10);
        return !text.empty() && errno == 0 && *end == '\0' && out >= 0 && out <= 1000000000;
    };
    auto split = [](const std::string &text) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= text.size();) {
            size_t comma = text.find(',', at);
            if (comma == std::string::npos)
                comma = text.size();
            if (comma > at)
                parts.push_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        return parts;
    };
    State &s = state();
    if (n == "SCANSIM_FAULT_MISSING") {
        bool missing[2] = {false, false};
        for (const std::string &p : split(v == "0" ? "" : v)) {
            if (p == "tty")
                missing[0] = true;
            else if (p == "gpio")
                missing[1] = true;
            else
                return bad("tty, gpio, tty,gpio or 0");
        }
        std::lock_guard lock(s.mu);
        s.present[0] = !missing[0];
        s.present[1] = !missing[1];
        return 1;
    }
    if (n == "SCANSIM_FAULT_WRITE") {
        std::map<int, int> faults;
        for (const std::string &p : split(v == "0" ? "" : v)) {
            size_t colon = p.find(':');
            long nth = 0, result = -1;
            if (!number(p.substr(0, colon), nth) || nth == 0 ||
                (colon != std::string::npos && !number(p.substr(colon + 1), result)))
                return bad("N or N:BYTES (the Nth write fails, or takes only BYTES), comma-separated, or 0");
            faults[static_cast<int>(nth)] = static_cast<int>(result);
        }
        std::lock_guard lock(s.mu);
        s.write_faults = faults;
        return 1;
    }
    long k = 0;
    bool flag = (v == "0" || v == "1");
    if (n == "SCANSIM_FAULT_CTS_NEVER") {
        if (!flag)
            return bad("0 or 1");
        std::lock_guard lock(s.mu);
        s.cts_after = v == "1" ? -1 : 0;
        return 1;
    }
    if (n == "SCANSIM_FAULT_GPIO") {
        if (!flag)
            return bad("0 or 1");
        std::lock_guard lock(s.mu);
        s.fail_gpio = v == "1";
        return 1;
    }
    if (n == "SCANSIM_FAULT_REQUEST" || n == "SCANSIM_FAULT_OPEN") {
        if (!number(v, k))
            return bad("a whole number (0: off)");
        std::lock_guard lock(s.mu);
        if (n == "SCANSIM_FAULT_REQUEST") {
            s.failed_request = static_cast<int>(k);
        } else {
            s.failed_open = static_cast<int>(k);
            s.failed_open_errno = EACCES;
        }
        return 1;
    }
    return 0;
}

void devsim_fail_tty_write(int nth, int result)
{
    std::lock_guard lock(state().mu);
    state().write_faults[nth] = result;
}

void devsim_fail_all_tty_writes(int on)
{
    std::lock_guard lock(state().mu);
    state().fail_all_writes = on != 0;
}

void devsim_fail_modem(int on)
{
    std::lock_guard lock(state().mu);
    state().fail_modem = on != 0;
}

void devsim_fail_gpio(int on)
{
    std::lock_guard lock(state().mu);
    state().fail_gpio = on != 0;
}

void devsim_fail_line_level(int line, int level, int on)
{
    std::lock_guard lock(state().mu);
    if (on)
        state().failed_levels.insert({line, level});
    else
        state().failed_levels.erase({line, level});
}

void devsim_fail_nth_open(int nth, int errno_value)
{
    std::lock_guard lock(state().mu);
    state().failed_open = nth;
    state().failed_open_errno = errno_value ? errno_value : EACCES;
}

void devsim_fail_nth_request(int nth)
{
    std::lock_guard lock(state().mu);
    state().failed_request = nth;
}

void devsim_fail_termios(int get_fails, int set_fails)
{
    std::lock_guard lock(state().mu);
    state().fail_tcget = get_fails != 0;
    state().fail_tcset = set_fails != 0;
}

void devsim_fail_socketpair(int on)
{
    std::lock_guard lock(state().mu);
    state().fail_socketpair = on != 0;
}

void devsim_set_virtual_time(int on)
{
    std::lock_guard lock(state().mu);
    state().virtual_time = on != 0;
}

void devsim_set_echo_log(int on)
{
    std::lock_guard lock(state().mu);
    state().echo_log = on != 0;
}

void devsim_set_log_capture(int on) { g_log_capture.store(on != 0, std::memory_order_relaxed); }

const char *devsim_transcript(void)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    s.transcript_copy = s.transcript;
    return s.transcript_copy.c_str();
}

size_t devsim_tty_bytes(unsigned char *out, size_t cap)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    if (out)
        memcpy(out, s.tty_bytes.data(), std::min(cap, s.tty_bytes.size()));
    return s.tty_bytes.size();
}

int devsim_modem_word(void)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    return (s.modem & ~TIOCM_CTS) | cts_now(s);
}

int devsim_line_level(int line)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    auto it = s.levels.find(line);
    return it == s.levels.end() ? -1 : it->second;
}

long long devsim_slept_us(void)
{
    std::lock_guard lock(state().mu);
    return state().slept_us;
}

int devsim_open_fds(void)
{
    std::lock_guard lock(state().mu);
    return static_cast<int>(state().fds.size());
}

int devsim_tty_feed(const unsigned char *bytes, size_t len)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    int rc = -1;
    for (auto &[fd, rec] : s.fds)
        if (rec.dev == Dev::Tty && rec.master >= 0)
            rc = static_cast<int>(real_write()(rec.master, bytes, len));
    return rc;
}

void devsim_set_engine(const struct devsim_engine *engine)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    s.has_engine = engine != nullptr;
    s.engine = engine ? *engine : devsim_engine{};
}

} // extern "C"
