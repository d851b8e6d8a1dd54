// The handshaked write to the command port: RTS up, wait for CTS, write,
// drain, RTS down, lines read back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "rig.h"

namespace {

using Lines = std::vector<std::string>;
using rig::RigTest;

const unsigned char kFrame[] = {0x04, 0xD0, 0x04, 0x00, 0xFF, 0x28};
const std::string kFrameHex = "04 d0 04 00 ff 28";
const std::string kOpen = "open /dev/ttyHSL1 flags=0x101002";

struct CtsCase {
    const char *name;
    int cts_after; // devsim_set_cts_after
    int sleeps;    // polls that found CTS low, each followed by a 10 ms sleep
    bool cts_seen;
};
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
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);

    Lines expected = {kOpen, "TIOCMGET 0x0", "TIOCMSET 0x4"};
    for (int i = 0; i < c.sleeps; ++i) {
        expected.push_back("TIOCMGET 0x4");
        expected.push_back("usleep 10000");
    }
    if (c.cts_seen)
        expected.push_back("TIOCMGET 0x24");
    expected.insert(expected.end(), {"write /dev/ttyHSL1 " + kFrameHex, "TCSBRK 1", "TIOCMSET 0x0",
                                     "TIOCMGET 0x0", "close /dev/ttyHSL1"});
    EXPECT_EQ(rig::device_events(), expected);
    EXPECT_EQ(devsim_slept_us(), 10000LL * c.sleeps);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);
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
    // the log lines come after the RTS drop and the read-back, before the close
    EXPECT_EQ(rig::transcript({"TIOCMSET 0x0", "TIOCMGET 0x0", "log", "close"}),
              (Lines{"TIOCMGET 0x0", "TIOCMSET 0x0", "TIOCMGET 0x0", "log E/tesma_scan: flags 0.\\n",
                     "log E/tesma_scan: ---ret--11-------------", "close /dev/ttyHSL1"}));
}

// The modem word of the read before RTS rose is the one written back: other
// lines keep their level and the CTS seen while polling is not written.
TEST_F(RigTest, HandshakeKeepsTheOtherModemLines)
{
    // DTR raised beforehand, through a descriptor of our own
    int fd = open(DEVSIM_TTY, O_RDWR);
    ASSERT_GE(fd, 0);
    int dtr = TIOCM_DTR;
    ASSERT_EQ(ioctl(fd, TIOCMSET, &dtr), 0);
    close(fd);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rig::transcript({"TIOCM"}), (Lines{"TIOCMSET 0x2", "TIOCMGET 0x2", "TIOCMSET 0x6",
                                                 "TIOCMGET 0x26", "TIOCMSET 0x2", "TIOCMGET 0x2"}));
    EXPECT_EQ(out.err, "Flags are 2.\nSetting 6.\nSetting 2.\n");
    EXPECT_EQ(devsim_modem_word(), TIOCM_DTR);
}

struct WriteFault {
    const char *name;
    int result;         // what the write returns (devsim_fail_tty_write)
    const char *errlog; // regex for the error line
};
void PrintTo(const WriteFault &c, std::ostream *os) { *os << c.name; }

const WriteFault kWriteFaults[] = {
    {"Short", 2, "E/tesma_scan: write uart error -?[0-9]+\\\\n"},
    {"NothingTaken", 0, "E/tesma_scan: write uart error -?[0-9]+\\\\n"},
    {"Failed", -1, "E/tesma_scan: write uart error 5\\\\n"},
};

class WriteFaultTest : public RigTest, public testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaultTest, DropsRtsReadsBackThenFails)
{
    const WriteFault &f = GetParam();
    devsim_fail_tty_write(1, f.result);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);

    Lines events = rig::transcript();
    ASSERT_EQ(events.size(), 11u) << testing::PrintToString(events);
    EXPECT_EQ(events[4], "write /dev/ttyHSL1 " + kFrameHex + " -> " + std::to_string(f.result));
    EXPECT_EQ(Lines(events.begin() + 5, events.begin() + 8),
              (Lines{"TCSBRK 1", "TIOCMSET 0x0", "TIOCMGET 0x0"}));
    EXPECT_EQ(events[8], "log E/tesma_scan: flags 0.\\n");
    EXPECT_TRUE(std::regex_match(events[9].substr(4), std::regex(f.errlog))) << events[9];
    EXPECT_EQ(events[10], "close /dev/ttyHSL1");
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
}

INSTANTIATE_TEST_SUITE_P(CommandPort, WriteFaultTest, testing::ValuesIn(kWriteFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RigTest, EmptyWriteRunsTheWholeHandshake)
{
    for (const unsigned char *data : {kFrame, static_cast<const unsigned char *>(nullptr)}) {
        devsim_reset();
        auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(data, 0); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(rig::device_events(),
                  (Lines{kOpen, "TIOCMGET 0x0", "TIOCMSET 0x4", "TIOCMGET 0x24", "write /dev/ttyHSL1",
                         "TCSBRK 1", "TIOCMSET 0x0", "TIOCMGET 0x0", "close /dev/ttyHSL1"}));
        EXPECT_EQ(rig::log_lines().back(), "E/tesma_scan: ---ret--11-------------");
        EXPECT_TRUE(rig::tty_bytes().empty());
    }
}

struct OpenFault {
    const char *name;
    int open_errno; // 0: device missing (ENOENT)
    const char *event;
    int logged_errno;
};
void PrintTo(const OpenFault &c, std::ostream *os) { *os << c.name; }

const OpenFault kOpenFaults[] = {
    {"Missing", 0, " -> -1 ENOENT", ENOENT},
    {"NoPermission", EACCES, " -> -1 EACCES", EACCES},
    {"Busy", EBUSY, " -> -1 EBUSY", EBUSY},
};

class OpenFaultTest : public RigTest, public testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, LogsAndTouchesNothing)
{
    const OpenFault &f = GetParam();
    if (f.open_errno)
        devsim_set_open_errno(DEVSIM_TTY, f.open_errno);
    else
        devsim_set_present(DEVSIM_TTY, 0);
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(rig::transcript(),
              (Lines{kOpen + f.event,
                     "log E/tesma_scan: open uart error " + std::to_string(f.logged_errno) + "\\n"}));
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(devsim_slept_us(), 0);
}

INSTANTIATE_TEST_SUITE_P(CommandPort, OpenFaultTest, testing::ValuesIn(kOpenFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RigTest, DescriptorZeroCountsAsFailedAndIsClosed)
{
    devsim_open_tty_as_fd0();
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(kFrame, sizeof kFrame); });
    EXPECT_EQ(rc, -1);
    Lines events = rig::transcript();
    ASSERT_EQ(events.size(), 3u) << testing::PrintToString(events);
    EXPECT_EQ(events[0], kOpen + " -> 0");
    EXPECT_EQ(events[1], "close /dev/ttyHSL1");
    EXPECT_TRUE(std::regex_match(events[2], std::regex("log E/tesma_scan: open uart error -?[0-9]+\\\\n")))
        << events[2];
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(rig::tty_bytes().empty());
    EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input not given back";
}

TEST_F(RigTest, BadArgumentsOpenNothing)
{
    struct {
        const unsigned char *data;
        int len;
    } const cases[] = {{kFrame, -1}, {kFrame, -1000}, {nullptr, 1}, {nullptr, 6}};
    for (auto c : cases) {
        auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(c.data, c.len); });
        EXPECT_EQ(rc, -1) << c.len;
        EXPECT_EQ(out.out + out.err, "");
    }
    EXPECT_EQ(rig::transcript(), Lines{});
}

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
    EXPECT_EQ(rig::log_lines(),
              (Lines{"E/tesma_scan: flags 0.\\n", "E/tesma_scan: ---ret--11-------------"}));
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);

    devsim_reset();
    devsim_fail_modem(1);
    devsim_fail_tty_write(1, -1);
    EXPECT_EQ(tesma_scan_cfg(kFrame, sizeof kFrame), -1); // the write alone decides
}

TEST_F(RigTest, EachWriteOpensItsOwnPort)
{
    EXPECT_EQ(tesma_scan_cfg(kFrame, 3), 0);
    EXPECT_EQ(tesma_scan_cfg(kFrame + 3, 3), 0);
    EXPECT_EQ(rig::transcript({"open", "close", "write"}),
              (Lines{kOpen, "write /dev/ttyHSL1 04 d0 04", "close /dev/ttyHSL1", kOpen,
                     "write /dev/ttyHSL1 00 ff 28", "close /dev/ttyHSL1"}));
    EXPECT_EQ(rig::hex(rig::tty_bytes()), kFrameHex);
}

} // namespace
