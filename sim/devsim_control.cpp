// The rig's controls (devsim.h) that are not a single device's: scripting
// from the environment and by name, reset, the opens and libc calls that
// fail, time, and the records a test reads back.
#include "devsim.h"
#include "devsim_internal.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "faults.h"

using namespace devsim_internal;

namespace {

// Faults scripted in the environment, applied when the process starts.
__attribute__((constructor)) void faults_from_env()
{
    // Only faults of the Devices part are read. Each set, non-empty variable goes through
    // devsim_setting, and a rejected value writes the message to standard error and ends the
    // process with status 2.
    for (const scansim_faults::Fault &f : scansim_faults::kFaults) {
        if (f.part != scansim_faults::Part::Devices)
            continue;
        const std::string name(f.name);
        const char *v = getenv(name.c_str());
        char err[256];
        if (v && *v && devsim_setting(name.c_str(), v, err, sizeof err) < 0) {
            std::string line = std::string("scansim: ") + err + "\n";
            (void)!::write(2, line.data(), line.size());
            _exit(2);
        }
    }
}

} // namespace

extern "C" {

// The reset leaves the tracked descriptors, the engine hook, echo_log and log capture as they are.
void devsim_reset(void)
{
    devsim_internal::clear_urgent(); // its own lock, never taken inside the rig's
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
    // Parked standard input comes back here only when descriptor 0 is no longer simulated.
    // Otherwise sim_close restores it when that descriptor closes.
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

int devsim_setting(const char *name, const char *value, char *err, size_t cap)
{
    // A null name or value is treated as an empty string. A null name then matches nothing and
    // returns 0.
    std::string n = name ? name : "", v = value ? value : "";
    auto bad = [&](const char *want) {
        snprintf(err, cap, "%s=%s: want %s", n.c_str(), v.c_str(), want);
        return -1;
    };
    // Accepts only a whole decimal from 0 to 1000000000 with nothing after it. For example, "12"
    // gives 12, while "-1", "3x" and "" are rejected.
    auto number = [&](const std::string &text, long &out) {
        char *end = nullptr;
        errno = 0;
        out = strtol(text.c_str(), &end, 10);
        return !text.empty() && errno == 0 && *end == '\0' && out >= 0 && out <= 1000000000;
    };
    // Empty parts are dropped. For example, "1,,3," gives {"1","3"}: the cursor reaches 0, 2, 3
    // and 5, and only the spans at 0 and 3 are non-empty.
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
        // "0" means no device is missing. Each call sets both flags, so "gpio" alone also makes
        // the tty present again.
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
            // result defaults to -1, so a bare N fails that write with EIO, while "3:2" lets the
            // third write take only 2 bytes. An N of 0 is rejected.
            long nth = 0, result = -1;
            if (!number(p.substr(0, colon), nth) || nth == 0 ||
                (colon != std::string::npos && !number(p.substr(colon + 1), result)))
                return bad("N or N:BYTES (the Nth write fails, or takes only BYTES), comma-separated, or 0");
            faults[static_cast<int>(nth)] = static_cast<int>(result);
        }
        std::lock_guard lock(s.mu);
        // The new map replaces every write fault scripted before, not just the entries it names.
        s.write_faults = faults;
        return 1;
    }
    long k = 0;
    bool flag = (v == "0" || v == "1");
    if (n == "SCANSIM_FAULT_CTS_NEVER") {
        if (!flag)
            return bad("0 or 1");
        std::lock_guard lock(s.mu);
        // A value of 1 sets cts_after to -1, so CTS never rises; 0 restores CTS answering at once.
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
    // Both names share the numeric check, with 0 turning the fault off. The open fault here always
    // uses EACCES.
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
    // Any other name returns 0 without touching the state.
    return 0;
}

void devsim_fail_nth_open(int nth, int errno_value)
{
    std::lock_guard lock(state().mu);
    state().failed_open = nth;
    // An errno_value of 0 becomes EACCES, the same errno the environment's SCANSIM_FAULT_OPEN
    // uses.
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

const char *devsim_transcript(void)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    // The copy keeps the returned pointer valid while later events append to transcript. The next
    // call overwrites the copy.
    s.transcript_copy = s.transcript;
    return s.transcript_copy.c_str();
}

long long devsim_slept_us(void)
{
    std::lock_guard lock(state().mu);
    return state().slept_us;
}

int devsim_open_fds(void)
{
    std::lock_guard lock(state().mu);
    // Counts the entries in fds, covering both devices.
    return static_cast<int>(state().fds.size());
}

void devsim_set_engine(const struct devsim_engine *engine)
{
    State &s = state();
    std::lock_guard lock(s.mu);
    s.has_engine = engine != nullptr;
    // The hook struct is copied, so the caller's struct need not outlive this call. Null stores an
    // empty struct and clears has_engine.
    s.engine = engine ? *engine : devsim_engine{};
}

} // extern "C"
