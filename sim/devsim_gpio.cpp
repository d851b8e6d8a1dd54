// The simulated GPIO device /dev/ominigp: the lines the library configures
// and sets (power, wake, trigger), their levels, and the controls that make
// its requests fail.
#include "devsim.h"
#include "devsim_internal.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace devsim_internal {

// Answers one GPIO request with the rig's lock held in lock. It may release that lock before
// calling the engine, so a caller must not count on still holding it on return. nth_fails is the
// caller's verdict that this is the scripted nth request.
int gpio_ioctl(State &s, std::unique_lock<std::recursive_mutex> &lock, unsigned long req, void *arg,
               bool nth_fails, const devsim_engine &engine, bool has_engine)
{
    // The request fails if every GPIO request is scripted to fail or if it is the nth request;
    // cause names fail_gpio whenever that is set, even when both apply.
    int rc = s.fail_gpio || nth_fails ? -1 : 0;
    const char *tail = rc ? " -> -1" : "";
    const char *cause = s.fail_gpio ? "SCANSIM_FAULT_GPIO: every GPIO request fails"
                                    : "SCANSIM_FAULT_REQUEST: this request fails";
    if (req == kLineConfigure && arg) {
        const int32_t *w = static_cast<const int32_t *>(arg);
        note(s, fmt("LINE_CONFIGURE %d %d %d %d %d%s", w[0], w[1], w[2], w[3], w[4], tail));
        // The fault is only queued for this thread here; the caller hands it to the hook once the
        // rig's lock is released.
        if (rc)
            devsim_internal::fault_taken(fmt("LINE_CONFIGURE %d %d %d %d %d%s", w[0], w[1], w[2], w[3], w[4], tail),
                                         cause);
    } else if (req == kLineSetLevel && arg) {
        const int32_t *w = static_cast<const int32_t *>(arg);
        // A scripted (line, level) failure applies only when nothing else has failed the request,
        // so the cause already chosen stays. Example: after devsim_fail_line_level(3, 1, 1),
        // LINE_SET_LEVEL 3 1 fails while LINE_SET_LEVEL 3 0 still succeeds.
        if (s.failed_levels.count({w[0], w[1]}) != 0 && rc == 0) {
            rc = -1;
            tail = " -> -1";
            cause = "devsim_fail_line_level: this level cannot be set";
        }
        note(s, fmt("LINE_SET_LEVEL %d %d%s", w[0], w[1], tail));
        if (rc)
            devsim_internal::fault_taken(fmt("LINE_SET_LEVEL %d %d%s", w[0], w[1], tail), cause);
        // Only a level that was really set is stored for devsim_line_level and passed to the
        // engine.
        if (rc == 0) {
            s.levels[w[0]] = w[1];
            if (has_engine && engine.on_line_level) {
                // The engine runs without the rig's lock, so it may call back into the rig or take
                // locks of its own.
                lock.unlock();
                engine.on_line_level(engine.ctx, w[0], w[1]);
            }
        }
    } else {
        // a driver rejects requests it does not know
        note(s, fmt("ioctl %s 0x%lx -> -1", DEVSIM_GPIO, req));
        // An unknown request returns here, before any fault is queued, so it never reaches the
        // fault hook.
        errno = ENOTTY;
        return -1;
    }
    // EIO marks only scripted failures.
    if (rc)
        errno = EIO;
    return rc;
}

} // namespace devsim_internal

using namespace devsim_internal;

extern "C" {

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

int devsim_line_level(int line)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    auto it = s.levels.find(line);
    // -1 for a line whose level was never set.
    return it == s.levels.end() ? -1 : it->second;
}

} // extern "C"
