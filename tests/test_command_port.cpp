// The handshaked write to the command port: RTS up, wait for CTS, write,
// drain, RTS down, lines read back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "expect_lines.h"
#include "log_table.h"
#include "rig.h"

namespace {

using Lines = std::vector<std::string>;
using rig::RigTest;

const unsigned char kFrame[] = {0x04, 0xD0, 0x04, 0x00, 0xFF, 0x28};
const std::string kFrameHex = "04 d0 04 00 ff 28";
// The event the rig records when the port is opened, with the open flags in hex; every handshake
// transcript below starts with it.
const std::string kOpen = "open /dev/ttyHSL1 flags=0x101002";

// One way the CTS wait can go: cts_after is the number of polls that find CTS low before it rises,
// with -1 meaning it never rises. The rows show the wait stops after 100 low polls: 99 low polls
// are still followed by a high one, but 100 low polls are not.
struct CtsCase {
    const char *name;
    int cts_after; // devsim_set_cts_after
    int sleeps;    // polls that found CTS low, each followed by a 10 ms sleep
    // Whether a poll reads CTS high, seen as 0x24: RTS (0x4) plus CTS (0x20) in the Linux modem
    // bits.
    bool cts_seen;
};
// gtest prints a failing parameter through this, so it shows by its name.
void PrintTo(const CtsCase &c, std::ostream *os) { *os << c.name; }

const CtsCase kCtsCases[] = {
    {"AtOnce", 0, 0, true},
    {"AfterOnePoll", 1, 1, true},
    {"AfterSevenPolls", 7, 7, true},
    {"AtTheLastPoll", 99, 99, true},
    {"OnePollTooLate", 100, 100, false},
    {"Never", -1, 100, false},
};

class CtsWaitTest : public RigTest, public testing::WithParamInterface<CtsCase> {};

TEST_P(CtsWaitTest, PollsThenWritesAnyway)
{
    const CtsCase &c = GetParam();
    devsim_set_cts_after(c.cts_after);
    // captured runs the call and returns its result together with what it printed to stdout and
    // stderr.
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);

    // Open, read the modem word (all low), then set it with RTS (0x4) added before any polling
    // starts.
    Lines expected = {kOpen, "TIOCMGET 0x0", "TIOCMSET 0x4"};
    // Each low poll is followed by a 10 ms sleep, including the last one before the wait gives up.
    // For OnePollTooLate that is 100 reads and 100 sleeps, then no further read.
    for (int i = 0; i < c.sleeps; ++i) {
        expected.push_back("TIOCMGET 0x4");
        expected.push_back("usleep 10000");
    }
    if (c.cts_seen)
        expected.push_back("TIOCMGET 0x24");
    // Whether or not CTS was seen, the frame is written, drained with TCSBRK 1 (the tcdrain
    // request), RTS is dropped by writing back the word first read, and the lines are read once
    // more before close.
    expected.insert(expected.end(), {"write /dev/ttyHSL1 " + kFrameHex, "TCSBRK 1", "TIOCMSET 0x0",
                                     "TIOCMGET 0x0", "close /dev/ttyHSL1"});
    EXPECT_EQ(rig::device_events(), expected);
    // Total sleep time, for example 100 × 10000 = 1,000,000 µs for Never, so the wait costs at
    // most one second.
    EXPECT_EQ(devsim_slept_us(), 10000LL * c.sleeps);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);
    // stderr shows the word read and each word set, in decimal: 0 read, 4 with RTS up, 0 on
    // restore.
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
}

INSTANTIATE_TEST_SUITE_P(CommandPort, CtsWaitTest, testing::ValuesIn(kCtsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RigTest, SuccessReportsInOrder)
{
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
    EXPECT_EQ(out.out, "");
}

// The modem word of the read before RTS rose is the one written back: other
// lines keep their level and the CTS seen while polling is not written.
TEST_F(RigTest, HandshakeKeepsTheOtherModemLines)
{
    // raise_dtr returns where the event log stands, so since() compares only the events of this
    // call. The modem word is read as 0x2, RTS makes it 0x6, and the poll sees 0x26.
    const size_t from = expect::raise_dtr();
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(expect::since(from), (Lines{kOpen, "TIOCMGET 0x2", "TIOCMSET 0x6", "TIOCMGET 0x26",
                                          "write /dev/ttyHSL1 " + kFrameHex, "TCSBRK 1", "TIOCMSET 0x2",
                                          "TIOCMGET 0x2", "close /dev/ttyHSL1"}));
    EXPECT_EQ(out.err, "Flags are 2.\nSetting 6.\nSetting 2.\n");
    // Only DTR is still up afterwards: RTS was dropped and the polled CTS bit was not written
    // back.
    EXPECT_EQ(devsim_modem_word(), TIOCM_DTR);
}

struct WriteFault {
    const char *name;
    int result; // what the write returns (devsim_fail_tty_write)
};
void PrintTo(const WriteFault &c, std::ostream *os) { *os << c.name; }

// A short write takes 2 of the 6 bytes; the others take none or fail. Any of the three counts as
// failure.
const WriteFault kWriteFaults[] = {{"Short", 2}, {"NothingTaken", 0}, {"Failed", -1}};

class WriteFaultTest : public RigTest, public testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaultTest, DropsRtsReadsBackThenFails)
{
    const WriteFault &f = GetParam();
    devsim_fail_tty_write(1, f.result);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);

    // cfg builds the full handshake with the write event marked by its result. RTS is still
    // dropped and read back after a failed write.
    EXPECT_EQ(rig::device_events(), expect::cfg(kFrameHex, " -> " + std::to_string(f.result)));
    // stderr is the same as on success, so a failed write shows only in the log and the return
    // code.
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
}

INSTANTIATE_TEST_SUITE_P(CommandPort, WriteFaultTest, testing::ValuesIn(kWriteFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RigTest, EmptyWriteRunsTheWholeHandshake)
{
    // A zero length is accepted whether the pointer is valid or null.
    for (const unsigned char *data : {kFrame, static_cast<const unsigned char *>(nullptr)}) {
        // Clears the event log and the injected state between the two passes.
        devsim_reset();
        auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(data, 0); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(rig::device_events(),
                  (Lines{kOpen, "TIOCMGET 0x0", "TIOCMSET 0x4", "TIOCMGET 0x24", "write /dev/ttyHSL1",
                         "TCSBRK 1", "TIOCMSET 0x0", "TIOCMGET 0x0", "close /dev/ttyHSL1"}));
        EXPECT_TRUE(rig::tty_bytes().empty());
    }
}

struct OpenFault {
    const char *name;
    // A zero errno makes the device absent instead of injecting an errno, so the open fails with
    // ENOENT.
    int open_errno; // 0: device missing (ENOENT)
    const char *event;
};
void PrintTo(const OpenFault &c, std::ostream *os) { *os << c.name; }

const OpenFault kOpenFaults[] = {
    {"Missing", 0, " -> -1 ENOENT"},
    {"NoPermission", EACCES, " -> -1 EACCES"},
    {"Busy", EBUSY, " -> -1 EBUSY"},
};

class OpenFaultTest : public RigTest, public testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, FailsAndTouchesNothing)
{
    const OpenFault &f = GetParam();
    if (f.open_errno)
        devsim_set_open_errno(DEVSIM_TTY, f.open_errno);
    else
        devsim_set_present(DEVSIM_TTY, 0);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);
    // A failed open is the only event: no modem requests, no write, no close, and no sleep.
    EXPECT_EQ(rig::device_events(), Lines{kOpen + f.event});
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(devsim_slept_us(), 0);
}

INSTANTIATE_TEST_SUITE_P(CommandPort, OpenFaultTest, testing::ValuesIn(kOpenFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RigTest, DescriptorZeroCountsAsFailedAndIsClosed)
{
    // Makes the open return descriptor 0. That counts as failure, yet the descriptor is still
    // closed.
    devsim_open_tty_as_fd0();
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(rig::device_events(), (Lines{kOpen + " -> 0", "close /dev/ttyHSL1"}));
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(rig::tty_bytes().empty());
    // F_GETFD returns -1 on a closed descriptor, so this checks that descriptor 0 is open again
    // after the call.
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input not given back";
}

TEST_F(RigTest, BadArgumentsOpenNothing)
{
    struct {
        const unsigned char *data;
        // A negative length, or a null pointer with a positive length, is refused before the port
        // is opened and without any output.
        int len;
    } const cases[] = {{kFrame, -1}, {kFrame, -1000}, {nullptr, 1}, {nullptr, 6}};
    for (auto c : cases) {
        auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(c.data, c.len); });
        EXPECT_EQ(rc, -1) << c.len;
        EXPECT_EQ(out.out + out.err, "");
    }
    EXPECT_EQ(rig::device_events(), Lines{});
}

// Modem requests that fail neither stop the write nor change its result. CTS is never read, so the
// wait uses all 100 polls. The first set still writes 0x4, as if the failed read had given 0.
TEST_F(RigTest, FailingModemRequestsAreIgnored)
{
    devsim_fail_modem(1);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);
    Lines expected = {kOpen, "TIOCMGET -> -1", "TIOCMSET 0x4 -> -1"};
    for (int i = 0; i < 100; ++i)
        expected.insert(expected.end(), {"TIOCMGET -> -1", "usleep 10000"});
    expected.insert(expected.end(), {"write /dev/ttyHSL1 " + kFrameHex, "TCSBRK 1 -> -1",
                                     "TIOCMSET 0x0 -> -1", "TIOCMGET -> -1", "close /dev/ttyHSL1"});
    EXPECT_EQ(rig::device_events(), expected);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);

    devsim_reset();
    devsim_fail_modem(1);
    devsim_fail_tty_write(1, -1);
    // With the modem failing too, a failed write still returns -1.
    EXPECT_EQ(tesma_scan_cfg(kFrame, sizeof kFrame), -1); // the write alone decides
}

// Each call opens and closes the port by itself; transcript keeps only the event kinds it is
// given. The bytes of both calls add up to the whole frame.
TEST_F(RigTest, EachWriteOpensItsOwnPort)
{
    EXPECT_EQ(tesma_scan_cfg(kFrame, 3), 0);
    EXPECT_EQ(tesma_scan_cfg(kFrame + 3, 3), 0);
    EXPECT_EQ(rig::transcript({"open", "close", "write"}),
              (Lines{kOpen, "write /dev/ttyHSL1 04 d0 04", "close /dev/ttyHSL1", kOpen,
                     "write /dev/ttyHSL1 00 ff 28", "close /dev/ttyHSL1"}));
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);
}

// ---- log compatibility ------------------------------------------------------------
//
// The write logs nothing until RTS is down again and the lines are read back:
// then the modem word, and the outcome.

using logtable::E;
using namespace texts;

const Lines kWritten = {E("flags 0.\\n"), E(kCfgWritten)};

// The expected log for a failed write: the modem word, then the write error with its suffix. The
// rows pass "<n>" for the short and empty writes and "5" for a write that returns -1.
Lines write_error(const std::string &err) { return {E("flags 0.\\n"), E(kWriteUartError + err + "\\n")}; }

int write_frame() { return tesma_scan_cfg(kFrame, sizeof kFrame); }

// Each row has a name, a setup run before the call, the call itself and the log lines it must
// produce. Open failures log their errno number: 2, 13 and 16 for ENOENT, EACCES and EBUSY.
std::vector<logtable::Row> command_port_log_rows()
{
    // These return setup closures, so each row gets its own injected fault.
    auto write_fails = [](int result) { return [result] { devsim_fail_tty_write(1, result); }; };
    auto open_fails = [](int err) { return [err] { devsim_set_open_errno(DEVSIM_TTY, err); }; };
    return {
        {"Written", {}, write_frame, kWritten},
        {"OtherModemLinesKept", [] { expect::raise_dtr(); }, write_frame, {E("flags 2.\\n"), E(kCfgWritten)}},
        {"EmptyWrite", {}, [] { return tesma_scan_cfg(kFrame, 0); }, kWritten},
        {"EmptyWriteOfNull", {}, [] { return tesma_scan_cfg(nullptr, 0); }, kWritten},
        {"ShortWrite", write_fails(2), write_frame, write_error("<n>")},
        {"NothingTaken", write_fails(0), write_frame, write_error("<n>")},
        {"WriteFailed", write_fails(-1), write_frame, write_error("5")},
        {"ModemRequestsFail", [] { devsim_fail_modem(1); }, write_frame, kWritten},
        {"PortMissing", [] { devsim_set_present(DEVSIM_TTY, 0); }, write_frame, {E(kOpenUartError + "2\\n")}},
        {"NoPermission", open_fails(EACCES), write_frame, {E(kOpenUartError + "13\\n")}},
        {"PortBusy", open_fails(EBUSY), write_frame, {E(kOpenUartError + "16\\n")}},
        {"DescriptorZero", [] { devsim_open_tty_as_fd0(); }, write_frame, {E(kOpenUartError + "<n>\\n")}},
        {"BadArguments", {}, [] { return tesma_scan_cfg(kFrame, -1) + tesma_scan_cfg(nullptr, 1); }, {}},
    };
}

class CommandPortLog : public logtable::Table {};

TEST_P(CommandPortLog, InOrder) { EXPECT_TRUE(logtable::Logs(GetParam())); }

// row_name gives each instance the name of its row.
INSTANTIATE_TEST_SUITE_P(CommandPort, CommandPortLog, testing::ValuesIn(command_port_log_rows()),
                         logtable::row_name);

} // namespace
