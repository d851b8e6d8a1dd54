// scanctl's own definitions of the calls the tap watches: each passes the call
// on to the next definition (libc's, or on the desk the simulated devices')
// and tells the tap what came of it. Linked into scanctl alone. open is not
// among them: the simulated engine insists that the simulated devices' open
// comes first.
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>

#include "facts.h"
#include "tap.h"

namespace {

template <typename Fn>
Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

struct Hooked {
    Hooked() { scanctl::tap::set_hooked(); }
} g_hooked;

} // namespace

extern "C" {

// bionic declares the request an int, glibc an unsigned long
#ifdef __BIONIC__
using Request = int;
#else
using Request = unsigned long;
#endif

__attribute__((visibility("default"))) int ioctl(int fd, Request request, ...)
{
    using Fn = int (*)(int, Request, ...);
    static Fn real = next<Fn>("ioctl");
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    // the modem word a TIOCMSET asks for, before the call
    int word = request == TIOCMSET && arg ? *static_cast<int *>(arg) : 0;
    int r = real(fd, request, arg);
    int e = errno;
    if (request == TIOCMGET && arg && r == 0)
        word = *static_cast<int *>(arg);
    int line = -1, level = -1;
    if (static_cast<unsigned long>(request) == scanctl::dev::kLineSetLevel && arg) {
        line = static_cast<const int *>(arg)[0];
        level = static_cast<const int *>(arg)[1];
    }
    scanctl::tap::on_ioctl(fd, static_cast<unsigned long>(request), r, e, word, line, level);
    errno = e;
    return r;
}

__attribute__((visibility("default"))) int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    using Fn = int (*)(int, const char *, const char *, ...);
    static Fn real = next<Fn>("__android_log_print");
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    scanctl::tap::on_log(prio, tag, text);
    return real ? real(prio, tag, "%s", text) : 0;
}

} // extern "C"
