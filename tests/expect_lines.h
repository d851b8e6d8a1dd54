// Expected device transcripts for the command tests: the device events of
// one handshaked write, and a comparison of line lists that shows both lists
// when they differ. Log lines are left to the log tables (log_table.h).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "rig.h"

namespace expect {

using Lines = std::vector<std::string>;

inline Lines cat(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline const std::string kOpenTty = "open /dev/ttyHSL1 flags=0x101002";
inline const std::string kOpenGpio = "open /dev/ominigp flags=0x2";

// The line of a write to the command port. fault is the tail the rig gives a
// write that did not take everything (" -> -1", " -> 3").
inline std::string tty_write(const std::string &bytes, const std::string &fault = "")
{
    return "write /dev/ttyHSL1" + (bytes.empty() ? "" : " " + bytes) + fault;
}

// One handshaked write with CTS answering at once.
inline Lines cfg(const std::string &bytes, const std::string &fault = "")
{
    return {kOpenTty,   "TIOCMGET 0x0", "TIOCMSET 0x4", "TIOCMGET 0x24", tty_write(bytes, fault),
            "TCSBRK 1", "TIOCMSET 0x0", "TIOCMGET 0x0", "close /dev/ttyHSL1"};
}

// A handshaked write with the command port missing.
inline Lines cfg_missing() { return {kOpenTty + " -> -1 ENOENT"}; }

// Lines compare equal, except that "<n>" in an expected line stands for any
// integer (errno after a short write is whatever it was before).
// (Compared by hand: std::regex here cost every test program including this
// header seconds of compile time in every build of the test run.)
inline bool line_matches(const std::string &actual, const std::string &expected)
{
    auto at = expected.find("<n>");
    if (at == std::string::npos)
        return actual == expected;
    const std::string_view a = actual, e = expected;
    const std::string_view head = e.substr(0, at), tail = e.substr(at + 3);
    if (a.size() < head.size() + tail.size() || !a.starts_with(head) || !a.ends_with(tail))
        return false;
    std::string_view n = a.substr(head.size(), a.size() - head.size() - tail.size());
    if (!n.empty() && n.front() == '-')
        n.remove_prefix(1);
    return !n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline testing::AssertionResult SameLines(const Lines &actual, const Lines &expected)
{
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = line_matches(actual[i], expected[i]);
    if (same)
        return testing::AssertionSuccess();
    auto show = [](const Lines &l) {
        std::string s;
        for (const auto &x : l)
            s += "    " + x + "\n";
        return s;
    };
    return testing::AssertionFailure() << "\n  actual (" << actual.size() << " lines):\n"
                                       << show(actual) << "  expected (" << expected.size()
                                       << " lines):\n"
                                       << show(expected);
}

// The device events from line n of the whole transcript on.
inline Lines since(size_t n)
{
    Lines t = rig::transcript();
    Lines out;
    for (size_t i = std::min(n, t.size()); i < t.size(); ++i)
        if (t[i].rfind("log ", 0) != 0)
            out.push_back(t[i]);
    return out;
}

// Leaves DTR raised on the UART, as a modem word with a bit besides RTS that
// the exchange must keep; returns where the transcript stands afterwards.
inline size_t raise_dtr()
{
    int fd = open(DEVSIM_TTY, O_RDWR);
    EXPECT_GE(fd, 0);
    int word = TIOCM_DTR;
    ioctl(fd, TIOCMSET, &word);
    close(fd);
    return rig::transcript().size();
}

// Puts the engine's wake line back up after a call that left it low on
// purpose (a failed release), before the rig checks that nothing was left
// behind.
inline void restore_wake_line()
{
    if (devsim_line_level(rig::kWakeLine) == 0) {
        devsim_fail_line_level(rig::kWakeLine, 1, 0);
        tesma_scan_unwake();
    }
}

// For calls that may leave the wake line low on purpose; the table's rows say
// which (their wake_after), and the test checks it.
class WakeRestored : public rig::RigTest {
protected:
    void TearDown() override
    {
        restore_wake_line();
        rig::RigTest::TearDown();
    }
};

// The result of a call whose standard output and error do not matter here.
template <typename F>
auto quiet(F &&f)
{
    return rig::captured(std::forward<F>(f)).first;
}

inline std::string repeat(const std::string &byte, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + byte;
    return s;
}

} // namespace expect
