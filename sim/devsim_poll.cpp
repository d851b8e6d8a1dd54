// Urgent data on a character device (the simulated engine's data port). A
// pseudo-terminal cannot carry it: nothing makes its device side poll as
// POLLPRI, which a UART driver may report. So the rig reports it: a poll that
// covers a character device waits with an eventfd of the rig beside the
// caller's descriptors, and one that covers the device with urgent data
// pending returns at once with POLLPRI for it, once. The device, not the
// caller, decides (a test rig may stand between the library and libc with a
// poll of its own). Other polls pass to libc untouched.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "devsim.h"
#include "devsim_internal.h"

namespace {

using poll_fn = int (*)(struct pollfd *, nfds_t, int);

poll_fn real_poll()
{
    static poll_fn f = reinterpret_cast<poll_fn>(dlsym(RTLD_NEXT, "poll"));
    return f;
}

struct Urgent {
    std::mutex mu;
    bool pending = false;
    dev_t device = 0;
    int wake = -1; // readable while urgent data is pending
};

Urgent &urgent()
{
    static Urgent *u = new Urgent; // never destroyed: exit handlers may still poll
    return *u;
}

// Made at load, so that a test's count of open descriptors never sees it appear.
__attribute__((constructor)) void open_wake() { urgent().wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void clear_locked(Urgent &u)
{
    u.pending = false;
    std::uint64_t count;
    (void)!read(u.wake, &count, sizeof count);
}

// Takes the pending urgent data if one of fds is a descriptor of its device:
// that descriptor's index, or -1.
int take(struct pollfd *fds, nfds_t n)
{
    Urgent &u = urgent();
    std::lock_guard lock(u.mu);
    if (!u.pending)
        return -1;
    for (nfds_t i = 0; i < n; ++i) {
        struct stat st;
        if (fds[i].fd >= 0 && fstat(fds[i].fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == u.device) {
            clear_locked(u);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// POLLPRI on fds[hit] on top of whatever the descriptors report now.
int report_urgent(struct pollfd *fds, nfds_t n, int hit)
{
    int ready = real_poll()(fds, n, 0);
    if (ready < 0) {
        ready = 0;
        for (nfds_t i = 0; i < n; ++i)
            fds[i].revents = 0;
    }
    if (fds[hit].revents == 0)
        ++ready;
    fds[hit].revents |= POLLPRI;
    return ready;
}

long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

constexpr nfds_t kMaxFds = 16; // the library polls two descriptors

bool covers_device(const struct pollfd *fds, nfds_t n)
{
    for (nfds_t i = 0; i < n; ++i) {
        struct stat st;
        if (fds[i].fd >= 0 && fstat(fds[i].fd, &st) == 0 && S_ISCHR(st.st_mode))
            return true;
    }
    return false;
}

int device_poll(struct pollfd *fds, nfds_t n, int timeout)
{
    Urgent &u = urgent();
    long long deadline = timeout > 0 ? now_ms() + timeout : 0;
    bool watch = true;
    for (;;) {
        if (int hit = take(fds, n); hit >= 0)
            return report_urgent(fds, n, hit);
        struct pollfd all[kMaxFds + 1];
        for (nfds_t i = 0; i < n; ++i)
            all[i] = fds[i];
        all[n] = {u.wake, POLLIN, 0};
        int left = timeout > 0 ? static_cast<int>(deadline - now_ms()) : timeout;
        int ready = real_poll()(all, n + (watch ? 1 : 0), timeout > 0 && left < 0 ? 0 : left);
        for (nfds_t i = 0; i < n; ++i)
            fds[i].revents = all[i].revents;
        if (ready <= 0 || !watch || !(all[n].revents & POLLIN))
            return ready;
        --ready; // the rig's own descriptor
        if (int hit = take(fds, n); hit >= 0) {
            if (fds[hit].revents == 0)
                ++ready;
            fds[hit].revents |= POLLPRI;
            return ready;
        }
        if (ready > 0)
            return ready;
        // urgent data for a device this poll does not cover: wait on without the rig's descriptor
        watch = false;
    }
}

} // namespace

namespace devsim_internal {

void clear_urgent()
{
    Urgent &u = urgent();
    std::lock_guard lock(u.mu);
    clear_locked(u);
}

} // namespace devsim_internal

extern "C" {

int poll(struct pollfd *fds, nfds_t n, int timeout)
{
    if (n >= kMaxFds || urgent().wake < 0 || !covers_device(fds, n))
        return real_poll()(fds, n, timeout);
    return device_poll(fds, n, timeout);
}

int devsim_raise_urgent(const char *path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISCHR(st.st_mode))
        return -1;
    Urgent &u = urgent();
    std::lock_guard lock(u.mu);
    u.pending = true;
    u.device = st.st_rdev;
    std::uint64_t one = 1;
    (void)!write(u.wake, &one, sizeof one);
    return 0;
}

} // extern "C"
