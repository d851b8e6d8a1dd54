/*
 * Records what the library did while one command ran: its log lines, the device requests that
 * failed, how many GPIO requests it made, and its RTS/CTS handshakes. All of it lives in one State
 * behind a mutex, shared by the command's thread and the hooks that call on_ioctl and on_log.
 * begin clears the record and ties recording to the calling thread, and end stops recording and
 * hands the Record out. Between them, calls from any other thread or outside that span are
 * dropped. A handshake opens on a TIOCMSET that raises RTS, counts the TIOCMGET reads until CTS is
 * seen, and is stored when RTS falls.
 */
#include "tap.h"

#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "facts.h"

namespace scanctl::tap {

namespace {

using Clock = std::chrono::steady_clock;

struct State {
    std::mutex mu;
    // This is true only between begin and end.
    bool recording = false;
    std::thread::id thread; // the thread that records: the command's calls are its own
    // Set by set_hooked and never reset by begin or end, so each Record returned by end carries
    // it.
    bool hooked = false;
    Record rec;
    // Tells whether a handshake is open, meaning RTS was raised and has not yet been lowered.
    bool rts_up = false;
    Clock::time_point rts_since;
    // The handshake being filled; it is reset each time RTS goes up.
    Handshake current;
};

State &state()
{
    // The State is a function-local static, so it is built on first use, even when a hook is
    // called during another unit's static initialisation.
    static State s;
    return s;
}

char priority_letter(int prio)
{
    static const char letters[] = "??VDIWEFS";
    // Priorities 2 to 8 map to letters, so 6 gives 'E', while 0, 1 and anything out of range give
    // '?'.
    return prio >= 0 && prio < 9 ? letters[prio] : '?';
}

} // namespace

void set_hooked()
{
    std::lock_guard lock(state().mu);
    state().hooked = true;
}

void begin()
{
    State &s = state();
    std::lock_guard lock(s.mu);
    // Clearing rts_up keeps a handshake left open by an earlier command from running on into this
    // one.
    s.rec = Record{};
    s.rts_up = false;
    s.recording = true;
    s.thread = std::this_thread::get_id();
}

Record end()
{
    State &s = state();
    std::lock_guard lock(s.mu);
    s.recording = false;
    // The Record is moved out and replaced with an empty one, so a second end without a begin
    // returns nothing stale; errno_after is left for the caller to set.
    Record r = std::move(s.rec);
    r.hooked = s.hooked;
    s.rec = Record{};
    return r;
}

void on_ioctl(int, unsigned long request, int result, int err, int modem_word, int line, int level)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    // Calls from a reader thread, or made while nothing is recording, are ignored.
    if (!s.recording || s.thread != std::this_thread::get_id())
        return;
    // A command touches one UART, the command port, and the GPIO device;
    // the request tells which.
    const bool gpio = request == dev::kLineConfigure || request == dev::kLineSetLevel;
    const bool modem = request == TIOCMGET || request == TIOCMSET;
    const bool drain = request == TCSBRK; // tcdrain
    // Every GPIO request is counted, whether it failed or not.
    s.rec.gpio_requests += gpio ? 1 : 0;
    // Only failures of GPIO, modem and drain requests are kept. The path follows the request kind,
    // and modem_word is kept only for TIOCMSET.
    if (result == -1 && (gpio || modem || drain)) {
        s.rec.failed.push_back({.path = gpio ? dev::kGpio : dev::kUart, .request = request, .err = err, .line = line,
                                .level = level, .modem_word = request == TIOCMSET ? modem_word : -1});
        return;
    }
    // Only successful modem requests go on to the handshake tracking.
    if (!modem || result == -1)
        return;
    // RTS up opens a handshake, RTS down closes it; the CTS reads between
    // are the library's wait.
    if (request == TIOCMSET) {
        bool rts = modem_word & TIOCM_RTS;
        // Raising RTS while it is already up changes nothing, so the start time stays at the first
        // raise.
        if (rts && !s.rts_up) {
            s.rts_up = true;
            s.rts_since = Clock::now();
            s.current = Handshake{};
        } else if (!rts && s.rts_up) {
            s.rts_up = false;
            // A handshake with no CTS poll is dropped. If CTS never came up, waited_s runs from
            // RTS up to RTS down.
            if (s.current.polls > 0) {
                if (!s.current.cts)
                    s.current.waited_s = std::chrono::duration<double>(Clock::now() - s.rts_since).count();
                s.rec.handshakes.push_back(s.current);
            }
        }
    } else if (request == TIOCMGET && s.rts_up && !s.current.cts) {
        ++s.current.polls;
        if (modem_word & TIOCM_CTS) {
            s.current.cts = true;
            s.current.waited_s = std::chrono::duration<double>(Clock::now() - s.rts_since).count();
        }
    }
}

void on_log(int prio, const char *tag, const char *text)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    if (!s.recording || s.thread != std::this_thread::get_id())
        return;
    // Priority 6, tag "tesma_scan" and text "x\n" give "E/tesma_scan: x"; a null tag or null text
    // counts as empty.
    std::string line = std::string(1, priority_letter(prio)) + "/" + (tag ? tag : "") + ": " + (text ? text : "");
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    s.rec.log.push_back(line);
}

} // namespace scanctl::tap
