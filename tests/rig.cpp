/*
 * Supplies the test rig's helpers: filters over the simulated device transcript, hex and line
 * parsing, descriptor-level capture of standard output and error, a pseudo-terminal pair, and a
 * poll() that the test program exports ahead of libc. That poll hands every call to the next poll
 * in link order. For two-descriptor waits whose caller sits in the library, it first counts the
 * wait, then runs the one-shot hook from on_next_wait, then the calling thread's probe before and
 * after the real wait. RigTest resets the simulation before each test and checks afterwards for
 * leftover devices, descriptors, raised RTS or a low wake line.
 */
#include "rig.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>

namespace rig {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<std::string> transcript() { return lines(devsim_transcript()); }

std::vector<std::string> transcript(std::initializer_list<const char *> prefixes)
{
    std::vector<std::string> out;
    for (const std::string &line : transcript())
        for (const char *p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                break;
            }
    return out;
}

std::vector<std::string> device_events()
{
    std::vector<std::string> out;
    for (const std::string &line : transcript())
        if (line.rfind("log ", 0) != 0)
            out.push_back(line);
    return out;
}

std::vector<std::string> log_lines()
{
    std::vector<std::string> out;
    for (const std::string &line : transcript())
        if (line.rfind("log ", 0) == 0)
            out.push_back(line.substr(4));
    return out;
}

std::vector<std::uint8_t> tty_bytes()
{
    // The first call, with no buffer, only reports the byte count that sizes the vector; the
    // second copies that many bytes into it.
    std::vector<std::uint8_t> out(devsim_tty_bytes(nullptr, 0));
    devsim_tty_bytes(out.data(), out.size());
    return out;
}

std::vector<std::uint8_t> hex(const std::string &text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    for (std::string tok; in >> tok;)
        out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

namespace {

std::mutex g_next_wait_mutex;
std::function<void(pollfd *)> g_next_wait;
thread_local WaitProbe *t_wait_probe = nullptr;
std::atomic<int> g_library_waits{0};

bool called_from_library(void *pc)
{
    Dl_info info{};
    // dladdr names the loaded object that holds the return address, so library callers are told
    // apart from the test's own polls.
    return dladdr(pc, &info) != 0 && info.dli_fname && strstr(info.dli_fname, "libnativeqscanner");
}

int waited(pollfd *fds, nfds_t n, int timeout)
{
    using poll_fn = int (*)(pollfd *, nfds_t, int);
    // RTLD_NEXT skips this file's poll, so the override does not call itself; the lookup runs
    // once.
    static const auto real = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
    return real(fds, n, timeout);
}

} // namespace

void set_thread_wait_probe(WaitProbe *probe) { t_wait_probe = probe; }

void on_next_wait(std::function<void(pollfd *)> f)
{
    std::lock_guard<std::mutex> lock(g_next_wait_mutex);
    g_next_wait = std::move(f);
}

int library_waits() { return g_library_waits.load(); }

StdCapture::StdCapture()
{
    // Flushing first keeps output buffered before the capture out of the captured text.
    fflush(stdout);
    fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        FILE *f = tmpfile();
        // The duplicate keeps the temporary file alive after fclose; descriptor 1 + i is 1 for
        // stdout and 2 for stderr.
        files_[i] = dup(fileno(f));
        fclose(f);
        saved_[i] = dup(1 + i);
        dup2(files_[i], 1 + i);
    }
}

Output StdCapture::finish()
{
    Output out;
    // A second call, such as the destructor's after an explicit finish, returns empty text and
    // leaves the descriptors alone.
    if (done_)
        return out;
    done_ = true;
    fflush(stdout);
    fflush(stderr);
    std::string *dest[2] = {&out.out, &out.err};
    for (int i = 0; i < 2; ++i) {
        dup2(saved_[i], 1 + i);
        close(saved_[i]);
        // Writes left the offset at the end, so it is rewound before reading back.
        lseek(files_[i], 0, SEEK_SET);
        char buf[4096];
        for (ssize_t n; (n = read(files_[i], buf, sizeof buf)) > 0;)
            dest[i]->append(buf, static_cast<size_t>(n));
        close(files_[i]);
    }
    return out;
}

StdCapture::~StdCapture() { finish(); }

Pty::Pty()
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // On any failure slave stays empty and ok() reports false.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) == 0)
        slave = name;
}

Pty::~Pty()
{
    if (master >= 0)
        close(master);
}

void RigTest::SetUp()
{
    devsim_reset();
    // Counted after the reset so TearDown compares against a known baseline.
    fds_before_ = count_open_fds();
}

void RigTest::TearDown()
{
    EXPECT_EQ(devsim_open_fds(), 0) << "a simulated device was left open";
    EXPECT_EQ(count_open_fds(), fds_before_) << "descriptors leaked";
    EXPECT_EQ(devsim_modem_word() & TIOCM_RTS, 0) << "RTS left raised";
    EXPECT_NE(devsim_line_level(kWakeLine), 0) << "wake line left low";
}

} // namespace rig

extern "C" int poll(pollfd *fds, nfds_t n, int timeout)
{
    if (n != 2 || !rig::called_from_library(__builtin_return_address(0)))
        return rig::waited(fds, n, timeout);
    rig::g_library_waits.fetch_add(1);
    std::function<void(pollfd *)> once;
    {
        std::lock_guard<std::mutex> lock(rig::g_next_wait_mutex);
        // Swapping under the lock takes the hook and clears it at once, so only one wait runs it.
        once.swap(rig::g_next_wait);
    }
    if (once)
        once(fds);
    rig::WaitProbe *probe = rig::t_wait_probe;
    if (probe && probe->before)
        probe->before(fds);
    int ready = rig::waited(fds, n, timeout);
    // errno is kept so the probe cannot change what the caller sees from the real wait.
    int saved = errno;
    if (probe && probe->after)
        probe->after(ready, fds);
    errno = saved;
    return ready;
}
