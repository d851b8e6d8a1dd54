// Test fixture around the simulated devices: every test starts from a fresh
// terminal and ends by checking that nothing was left behind (descriptors,
// RTS raised, wake line pulled low).
#pragma once

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devsim.h"
#include "nativeqscanner.h"
#include "test_util.h"

namespace rig {

inline constexpr int kPowerLine = 98;
inline constexpr int kWakeLine = 66;
inline constexpr int kTriggerLine = 62;

using testutil::count_open_fds;

// The transcript as lines (see devsim.h for their form).
std::vector<std::string> transcript();
// Only the lines that start with one of the prefixes, e.g. {"write", "TIOCM"}.
std::vector<std::string> transcript(std::initializer_list<const char *> prefixes);
// Device events only: everything but log lines.
std::vector<std::string> device_events();
// Log lines only, without the "log " prefix: "E/tesma_scan: text".
std::vector<std::string> log_lines();

// Every byte the command port took.
std::vector<std::uint8_t> tty_bytes();

// "04 d0 04 00" -> bytes.
std::vector<std::uint8_t> hex(const std::string &text);
using testutil::hex; // bytes -> "04 d0 04 00"

// Standard output and standard error of a call, captured at the descriptor
// level (stdio is flushed on both sides).
struct Output {
    std::string out;
    std::string err;
};

class StdCapture {
public:
    StdCapture();
    ~StdCapture();
    Output finish();

private:
    int saved_[2] = {-1, -1};
    int files_[2] = {-1, -1};
    bool done_ = false;
};

template <typename F>
auto captured(F &&f) -> std::pair<decltype(f()), Output>
{
    StdCapture cap;
    auto result = f();
    return {result, cap.finish()};
}

// Splits captured text into lines (without their '\n').
std::vector<std::string> lines(const std::string &text);

// A pseudo-terminal standing in for the data port: the library opens slave,
// the test plays the engine on master.
struct Pty {
    int master = -1;
    std::string slave;

    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
    bool ok() const { return master >= 0 && !slave.empty(); }
};

// ---- the wait of a data port reader ----------------------------------------
//
// A reader of a data port channel, once it holds the channel, waits in poll()
// on the port and the channel's wake socket. Test programs that link the rig
// take poll() ahead of libc: the library's two-descriptor waits pass through
// the probes below, everything else goes straight through. This is how a test
// acts at the moment a reader is inside, without anything in the library.

// What a thread is told about its own waits.
struct WaitProbe {
    std::function<void(pollfd *fds)> before;         // the channel is taken, the wait is next
    std::function<void(int ready, pollfd *fds)> after; // the wait returned ready
};

// Probe for the calling thread's waits (nullptr: none).
void set_thread_wait_probe(WaitProbe *probe);

// Runs f once, on whichever thread next starts a wait, before the wait.
void on_next_wait(std::function<void(pollfd *fds)> f);

// Waits of the library since the program started.
int library_waits();

class RigTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int fds_before_ = 0;
};

} // namespace rig
