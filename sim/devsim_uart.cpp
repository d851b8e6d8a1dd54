// The simulated UART behind /dev/ttyHSL1: a pseudo-terminal whose far side
// the engine (or a test) speaks through, the modem lines RTS and CTS, the
// writes it records, and the controls that script them.
#include "devsim.h"
#include "devsim_internal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace devsim_internal {

namespace {

// CTS as the UART reads it. The rig's own CTS script (devsim_set_cts_after)
// holds even when an engine drives CTS: "never" keeps it low, a count of
// polls delays the engine's CTS by that many polls.
int cts_now(State &s)
{
    bool rts = (s.modem & TIOCM_RTS) != 0;
    // A negative cts_after is the rig's "never": CTS reads low whatever forced_cts says, even
    // while RTS is down.
    if (s.cts_after < 0)
        return 0;
    // With RTS down the rig does not hold CTS back. With cts_after 3 and RTS just raised, TIOCMGET
    // sees polls_since_rts 0, 1 and 2 (low), then 3 on the fourth poll (high), because the count
    // goes up only after each read.
    bool rig_allows = !rts || s.polls_since_rts >= s.cts_after;
    // Mode 0 holds CTS low and mode 1 raises it whenever the rig allows, even with RTS down. Mode
    // 2 also waits engine_polls polls after RTS. Any other mode, such as the -1 that detach sets,
    // makes CTS follow RTS as the rig allows.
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

// Two lowercase hex digits per byte, with a space between bytes. b fits " xx" plus its terminator,
// and an empty input gives an empty string.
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

} // namespace

ssize_t sim_write(int fd, const void *buf, size_t n)
{
    State &s = state();
    std::unique_lock lock(s.mu);
    auto it = s.fds.find(fd);
    // Writes to anything but the simulated tty go straight to the real write, with the state lock
    // released first.
    if (it->second.dev != Dev::Tty) {
        lock.unlock();
        return real_write()(fd, buf, n);
    }
    // nth counts tty writes from 1, which is the numbering devsim_fail_tty_write uses.
    int nth = ++s.tty_writes;
    ssize_t result = static_cast<ssize_t>(n);
    auto fault = s.write_faults.find(nth);
    // fail_all_writes overrides any per-write entry. An entry below zero fails the write, and any
    // other entry caps it: a fault of 4 on a 10-byte write returns 4.
    if (s.fail_all_writes)
        result = -1;
    else if (fault != s.write_faults.end())
        result = fault->second < 0 ? -1 : std::min<ssize_t>(fault->second, static_cast<ssize_t>(n));
    const auto *bytes = static_cast<const unsigned char *>(buf);
    // The note lists every byte the host passed, even when fewer were taken, and adds "-> result"
    // only when the result differs from n.
    std::string line = std::string("write ") + DEVSIM_TTY;
    if (n)
        line += " " + hex(bytes, n);
    if (result != static_cast<ssize_t>(n))
        line += fmt(" -> %zd", result);
    note(s, line);
    if (result != static_cast<ssize_t>(n))
        devsim_internal::fault_taken(line, s.fail_all_writes ? "devsim_fail_all_tty_writes: every write fails"
                                                             : "SCANSIM_FAULT_WRITE: this write fails or is cut short");
    // Only the bytes taken are recorded and shown to the engine: with a result of 4, bytes 0 to 3.
    // A failed write adds nothing.
    size_t taken = result > 0 ? static_cast<size_t>(result) : 0;
    s.tty_bytes.insert(s.tty_bytes.end(), bytes, bytes + taken);
    // The hooks are copied while locked and called after unlocking, so the engine runs its handler
    // without the device state lock.
    devsim_engine engine = s.engine;
    bool hook = s.has_engine && engine.on_tty_write && taken > 0;
    lock.unlock();
    if (hook)
        engine.on_tty_write(engine.ctx, bytes, taken);
    // errno is set after the hook returns, so the caller sees EIO whatever the hook did to errno.
    if (result < 0)
        errno = EIO;
    return result;
}

// The caller holds lock. TIOCMSET with an engine hook, and any request passed to the real pty,
// return with the lock released.
int uart_ioctl(State &s, std::unique_lock<std::recursive_mutex> &lock, int fd, unsigned long req, void *arg,
               bool nth_fails, const devsim_engine &engine, bool has_engine)
{
    // the simulated UART
    const char *cause = s.fail_modem ? "devsim_fail_modem: modem requests fail" : "SCANSIM_FAULT_REQUEST: this request fails";
    switch (req) {
    case TIOCMGET: {
        if (s.fail_modem || nth_fails) {
            note(s, "TIOCMGET -> -1");
            devsim_internal::fault_taken("TIOCMGET -> -1", cause);
            errno = EIO;
            return -1;
        }
        // The stored modem word never holds CTS (TIOCMSET strips it), so the CTS bit always comes
        // from cts_now.
        int word = (s.modem & ~TIOCM_CTS) | cts_now(s);
        // The "never" case is reported once per RTS rise, on the first poll, since the count is
        // already 1 by the next.
        if ((s.modem & TIOCM_RTS) && s.cts_after < 0 && s.polls_since_rts == 0)
            devsim_internal::fault_taken(fmt("TIOCMGET 0x%x", static_cast<unsigned>(word)),
                                         "SCANSIM_FAULT_CTS_NEVER: CTS held low while RTS is up");
        if (s.modem & TIOCM_RTS)
            ++s.polls_since_rts;
        if (arg)
            *static_cast<int *>(arg) = word;
        note(s, fmt("TIOCMGET 0x%x", static_cast<unsigned>(word)));
        return 0;
    }
    case TIOCMSET: {
        // A null argument reads as 0 and drops every line.
        int word = arg ? *static_cast<int *>(arg) : 0;
        if (s.fail_modem || nth_fails) {
            note(s, fmt("TIOCMSET 0x%x -> -1", static_cast<unsigned>(word)));
            devsim_internal::fault_taken(fmt("TIOCMSET 0x%x -> -1", static_cast<unsigned>(word)), cause);
            errno = EIO;
            return -1;
        }
        // Only a rising edge of RTS restarts the poll count. Setting RTS again while it is up
        // keeps the count.
        if ((word & TIOCM_RTS) && !(s.modem & TIOCM_RTS))
            s.polls_since_rts = 0;
        s.modem = word & ~TIOCM_CTS;
        note(s, fmt("TIOCMSET 0x%x", static_cast<unsigned>(word)));
        // The lock is dropped before the engine's handler runs, so the handler may take its own
        // lock and call the devsim controls.
        if (has_engine && engine.on_modem_set) {
            lock.unlock();
            engine.on_modem_set(engine.ctx, word);
        }
        return 0;
    }
    case TCSBRK: {
        // For TCSBRK the argument is a value, not a pointer. It is only recorded.
        long a = reinterpret_cast<long>(arg);
        if (s.fail_modem || nth_fails) {
            note(s, fmt("TCSBRK %ld -> -1", a));
            devsim_internal::fault_taken(fmt("TCSBRK %ld -> -1", a), cause);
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

} // namespace devsim_internal

using namespace devsim_internal;

extern "C" {

// A negative polls value means CTS is never raised. 0 means CTS may rise on the first poll after
// RTS.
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

// Selects mode 2 and replaces any mode set earlier with devsim_force_cts.
void devsim_force_cts_after_polls(int polls)
{
    std::lock_guard lock(state().mu);
    state().forced_cts = 2;
    state().engine_polls = polls;
}

// nth counts tty writes from 1. A second call for the same nth replaces the first.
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

// Pass a null out to learn the size. With 10 bytes recorded and cap 4, 4 are copied and 10 is
// returned, so the caller can tell the copy is short.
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
    // Composed as TIOCMGET composes it, but this read neither counts as a poll nor leaves a note.
    return (s.modem & ~TIOCM_CTS) | cts_now(s);
}

int devsim_tty_feed(const unsigned char *bytes, size_t len)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    int rc = -1;
    // The bytes go into the master side of every open tty, to be read by whoever holds its device
    // side. The result is that of the last write, or -1 when no tty is open.
    for (auto &[fd, rec] : s.fds)
        if (rec.dev == Dev::Tty && rec.master >= 0)
            rc = static_cast<int>(real_write()(rec.master, bytes, len));
    return rc;
}

} // extern "C"
