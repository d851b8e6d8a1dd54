// The libc entry points devsim stands in front of: opens of the simulated
// devices' paths and everything done with their descriptors go to the rig,
// the rest to libc. Sleeps the library makes are recorded and, in virtual
// time, skipped; its Android log lines go to the transcript.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "devsim.h"
#include "devsim_internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace devsim_internal {

// ---- the real functions ----------------------------------------------------------

namespace {

template <typename F>
F real(const char *name)
{
    // RTLD_NEXT finds the next definition after this library, which is libc's, since LD_PRELOAD
    // puts this library first.
    void *p = dlsym(RTLD_NEXT, name);
    // A missing function aborts instead of returning null, because every wrapper calls the pointer
    // without a check; the message goes straight to descriptor 2.
    if (p == nullptr) {
        static const char msg[] = "devsim: a libc function is missing\n";
        (void)!::write(2, msg, sizeof msg - 1);
        abort();
    }
    return reinterpret_cast<F>(p);
}

} // namespace

// Each pointer is looked up once, on first use; C++ makes that static initialisation thread-safe.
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

} // namespace devsim_internal

using namespace devsim_internal;

namespace {

bool in_library(void *pc)
{
    Dl_info info;
    // True when pc lies in a loaded object whose file name contains libnativeqscanner.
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
    // Called by _Unwind_Backtrace for each frame, innermost first; it stops once six return
    // addresses are held.
    auto *f = static_cast<Frames *>(arg);
    if (f->n == 6)
        return _URC_END_OF_STACK;
    f->pc[f->n++] = reinterpret_cast<void *>(_Unwind_GetIP(ctx));
    return _URC_NO_REASON;
}

bool called_from_library(void *ret)
{
    // ret is the return address of a sleep wrapper. A caller in the library answers at once. A
    // caller that is neither the library nor a sanitizer answers false without unwinding.
    if (in_library(ret))
        return true;
    if (!in_sanitizer_runtime(ret))
        return false;
    // Example: frames [our usleep, __interceptor_usleep, a library function]. The first loop stops
    // at index 1, the second at 2, and in_library(pc[2]) gives true. A chain deeper than six
    // frames is not seen and gives false.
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
    // Newlines become a backslash and n, so each log message stays on one transcript line.
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

// Optional callback given each path before any open is routed. It is atomic because tests may set
// it while other threads open files.
std::atomic<void (*)(const char *)> g_open_hook{nullptr};

void before_open(const char *path)
{
    if (auto hook = g_open_hook.load(std::memory_order_acquire))
        hook(path);
}

int open_with(const char *path, int flags, mode_t mode, int (*fallback)(const char *, int, mode_t))
{
    // The hook runs first, even for paths that go on to libc.
    before_open(path);
    Dev dev;
    if (match_path(path, &dev)) {
        int fd = sim_open(dev, flags);
        // sim_open has released the rig's lock by now, so any fault from the open can be handed to
        // the hook.
        devsim_internal::deliver_faults();
        return fd;
    }
    return fallback(path, flags, mode);
}

mode_t mode_arg(int flags, va_list ap)
{
    // The mode vararg is read only for O_CREAT or O_TMPFILE, the only flags for which a caller
    // passes one. It is read as int because mode_t is promoted in varargs.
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
    // The fortified forms take no mode argument, so 0 is passed on.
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
    // A null out only asks whether fd belongs to a simulated device.
    if (tracked(fd, nullptr))
        return sim_close(fd);
    return real_close()(fd);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    if (tracked(fd, nullptr)) {
        ssize_t r = sim_write(fd, buf, n);
        devsim_internal::deliver_faults();
        return r;
    }
    return real_write()(fd, buf, n);
}

namespace {
// An ioctl on a simulated device goes to the simulation, any other to libc's.
int route_ioctl(int fd, unsigned long req, void *arg, ioctl_fn libc)
{
    if (tracked(fd, nullptr)) {
        int r = sim_ioctl(fd, req, arg);
        devsim_internal::deliver_faults();
        return r;
    }
    return libc(fd, req, arg);
}
} // namespace

int ioctl(int fd, unsigned long req, ...)
{
    va_list ap;
    va_start(ap, req);
    // The single variadic argument is read as a pointer and passed on unchanged, to the simulation
    // or to libc.
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return route_ioctl(fd, req, arg, real_ioctl());
}

#if defined(__GLIBC__) && __TIMESIZE == 32
// 32-bit glibc: a program built with 64-bit time (_TIME_BITS=64) calls this
// name for ioctl; the devices must see it too.
int __ioctl_time64(int fd, unsigned long req, ...)
{
    va_list ap;
    va_start(ap, req);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    // Looked up once, on first use, as the next __ioctl_time64 after this library.
    static ioctl_fn next = real<ioctl_fn>("__ioctl_time64");
    return route_ioctl(fd, req, arg, next);
}
#endif

int tcgetattr(int fd, struct termios *t)
{
    State &s = state();
    bool fails;
    {
        // Whether to fail is decided and queued under the lock, but delivered after it, so the
        // hook may take its own locks. The failure applies to every descriptor, not only simulated
        // ones.
        std::lock_guard lock(s.mu);
        fails = s.fail_tcget;
        if (fails)
            devsim_internal::fault_taken("tcgetattr -> -1 EIO", "devsim_fail_termios: tcgetattr fails");
    }
    if (fails) {
        devsim_internal::deliver_faults();
        errno = EIO;
        return -1;
    }
    return real_tcgetattr()(fd, t);
}

int tcsetattr(int fd, int how, const struct termios *t)
{
    State &s = state();
    bool fails;
    {
        std::lock_guard lock(s.mu);
        fails = s.fail_tcset;
        if (fails)
            devsim_internal::fault_taken("tcsetattr -> -1 EIO", "devsim_fail_termios: tcsetattr fails");
    }
    if (fails) {
        devsim_internal::deliver_faults();
        errno = EIO;
        return -1;
    }
    return real_tcsetattr()(fd, how, t);
}

int socketpair(int domain, int type, int protocol, int sv[2])
{
    State &s = state();
    bool fails;
    {
        std::lock_guard lock(s.mu);
        fails = s.fail_socketpair;
        if (fails)
            devsim_internal::fault_taken("socketpair -> -1 EMFILE", "devsim_fail_socketpair: socketpair fails");
    }
    if (fails) {
        devsim_internal::deliver_faults();
        errno = EMFILE;
        return -1;
    }
    return real_socketpair()(domain, type, protocol, sv);
}

int usleep(useconds_t us)
{
    // Only sleeps called from the library are recorded; all others go straight to libc.
    if (called_from_library(__builtin_return_address(0))) {
        State &s = state();
        // The lock is released at the end of this block, before any real sleep, so other threads
        // are not held up while this one sleeps.
        std::unique_lock lock(s.mu);
        note(s, fmt("usleep %u", static_cast<unsigned>(us)));
        s.slept_us += us;
        // In virtual time the sleep is recorded in slept_us but skipped, and 0 is returned at
        // once.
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
        // Converted to microseconds in 64 bits; sleep 2 adds 2000000.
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
    // Indexed by Android priority 0 to 8, so priority 4 gives I; anything out of range gives '?'.
    static const char letters[] = "??VDIWEFS";
    char text[2048];
    va_list ap;
    va_start(ap, f);
    // The text is cut to 2047 characters plus the terminator; a null format is treated as empty.
    vsnprintf(text, sizeof text, f ? f : "", ap);
    va_end(ap);
    char p = (prio >= 0 && prio <= 8) ? letters[prio] : '?';
    // Example: priority 6, tag "scan" and text "a\nb" give the line: log E/scan: a\nb, with the
    // newline escaped.
    std::string line = fmt("log %c/%s: ", p, tag ? tag : "") + escape(text);
    State &s = state();
    bool echo;
    {
        std::lock_guard lock(s.mu);
        note(s, line);
        echo = s.echo_log;
    }
    if (echo) {
        // substr(4) drops the "log " prefix. real_write sends the line to stderr directly, without
        // routing it through this library's write.
        std::string out = line.substr(4) + "\n";
        (void)!real_write()(2, out.data(), out.size());
    }
    // The length of the text after truncation, not the number of bytes written.
    return static_cast<int>(strlen(text));
}

// ---- the switches of the hook before opens and of the log capture (devsim.h) ----

void devsim_set_open_hook(void (*hook)(const char *path))
{
    // The release store pairs with the acquire load in before_open, so a thread that sees the new
    // hook also sees whatever was written before it was set.
    g_open_hook.store(hook, std::memory_order_release);
}

void devsim_set_log_capture(int on) { g_log_capture.store(on != 0, std::memory_order_relaxed); }

} // extern "C"
