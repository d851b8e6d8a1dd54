// Simulated terminal devices, interposed in front of libc. See devsim.h.
// The device table: the rig's state, the descriptors of the simulated devices
// it opened and closes, and their requests handed to the device behind them.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "devsim.h"
#include "devsim_internal.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace devsim_internal {

// Any value other than Dev::Tty maps to the GPIO path, the same way dev_index maps it to slot 1.
const char *dev_path(Dev d) { return d == Dev::Tty ? DEVSIM_TTY : DEVSIM_GPIO; }

// The one State that every rig function shares. The local static makes its creation on first call
// happen once, and callers still take s.mu before they touch its fields.
State &state()
{
    static State *s = new State; // never destroyed: other exit handlers may still call in
    return *s;
}

// Appends without locking, so every caller already holds s.mu. Each event becomes one
// newline-terminated line of the transcript.
void note(State &s, const std::string &line)
{
    s.transcript += line;
    s.transcript += '\n';
}

// Output goes through a 512-byte buffer, and vsnprintf cuts anything longer. A transcript line
// therefore keeps at most 511 characters.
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

// Only an exact match with one of the two device paths counts. A null or other path returns false
// and leaves *dev untouched.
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

// Opens the backing object of a simulated device; returns the descriptor.
int sim_open(Dev dev, int flags)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    std::string line = fmt("open %s flags=0x%x", dev_path(dev), static_cast<unsigned>(flags));
    int i = dev_index(dev);
    // Every simulated open bumps the counter, whether it fails or not, so failed_open = 3 fails
    // exactly the third open since reset. Because opens is at least 1 after the increment,
    // failed_open = 0 never matches.
    bool nth_fails = ++s.opens == s.failed_open;
    if (!s.present[i] || s.open_errno[i] != 0 || nth_fails) {
        // An absent device wins (ENOENT), then a per-device open errno, then the nth-open errno.
        // For example, with the tty absent and failed_open hit, the open fails with ENOENT.
        int e = !s.present[i] ? ENOENT : s.open_errno[i] != 0 ? s.open_errno[i] : s.failed_open_errno;
        note(s, line + fmt(" -> -1 %s", strerrorname_np(e)));
        devsim_internal::fault_taken(line + fmt(" -> -1 %s", strerrorname_np(e)),
                                     !s.present[i]         ? "SCANSIM_FAULT_MISSING: the device is absent"
                                     : s.open_errno[i] != 0 ? "devsim_set_open_errno: its opens fail"
                                                            : "SCANSIM_FAULT_OPEN: this open fails");
        errno = e;
        return -1;
    }

    OpenFd rec{dev};
    int fd;
    if (dev == Dev::Tty) {
        // The caller gets the pty's slave side, opened with its own flags minus O_CREAT, so
        // termios requests reach a real terminal. The master is kept in the record and closed
        // together with the slave.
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
        // A GPIO open is backed by /dev/null, and only the caller's O_CLOEXEC is carried over.
        fd = real_open()("/dev/null", O_RDWR | (flags & O_CLOEXEC), 0);
    }

    // The request is used once and its flag cleared. Standard input is parked only once on a
    // descriptor of 100 or above, and sim_close or devsim_reset puts it back.
    if (dev == Dev::Tty && s.tty_as_fd0) {
        s.tty_as_fd0 = false;
        if (s.parked_stdin < 0)
            s.parked_stdin = fcntl(0, F_DUPFD_CLOEXEC, 100);
        dup2(fd, 0);
        real_close()(fd);
        fd = 0;
        line += " -> 0";
    }
    // Membership in s.fds is what marks a descriptor as simulated for tracked, sim_ioctl and
    // sim_close.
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

int sim_ioctl(int fd, unsigned long req, void *arg)
{
    State &s = state();
    std::unique_lock lock(s.mu);
    Dev dev = s.fds[fd].dev;
    devsim_engine engine = s.engine;
    bool has_engine = s.has_engine;
    // Only requests the rig answers itself count toward failed_request: GPIO configure or
    // set-level with a non-null argument, or TIOCMGET, TIOCMSET or TCSBRK on the tty. A TCGETS on
    // the tty leaves the count unchanged.
    bool answered = dev == Dev::Gpio ? (req == kLineConfigure || req == kLineSetLevel) && arg
                                     : req == TIOCMGET || req == TIOCMSET || req == TCSBRK;
    bool nth_fails = answered && ++s.requests == s.failed_request;

    // The handlers receive the held lock together with the engine copied under it, so they work
    // from one consistent view of the hook.
    if (dev == Dev::Gpio)
        return gpio_ioctl(s, lock, req, arg, nth_fails, engine, has_engine);
    return uart_ioctl(s, lock, fd, req, arg, nth_fails, engine, has_engine);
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
    // Once descriptor 0 is closed, parked standard input goes back to 0 and its spare copy is
    // closed.
    if (fd == 0 && s.parked_stdin >= 0) {
        dup2(s.parked_stdin, 0);
        real_close()(s.parked_stdin);
        s.parked_stdin = -1;
    }
    return rc;
}

} // namespace devsim_internal
