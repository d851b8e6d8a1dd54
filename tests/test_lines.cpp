// The engine's power, wake and trigger lines on the simulated GPIO device.
#include <climits>
#include <string>
#include <vector>

#include "rig.h"

namespace {

using Lines = std::vector<std::string>;

struct LineOp {
    const char *name;
    int (*op)();
    Lines entry;    // log lines written before the device is opened
    Lines requests; // the requests, in order, as the device records them
    Lines exit;     // log lines written after the device is closed (ret=%d filled in by the test)
    std::vector<std::pair<int, int>> levels; // line -> level after the call (-1: untouched)
};
void PrintTo(const LineOp &c, std::ostream *os) { *os << c.name; }

const std::string kOpen = "open /dev/ominigp flags=0x2";
const std::string kClose = "close /dev/ominigp";

const LineOp kOps[] = {
    {"powerOn", tesma_scan_powerOn,
     {"log E/tesma_scan: -------------------tesma_scan_powerOn------------"},
     {"LINE_CONFIGURE 98 0 1 0 0", "LINE_SET_LEVEL 98 1", "LINE_CONFIGURE 66 0 1 0 0",
      "LINE_SET_LEVEL 66 1", "LINE_CONFIGURE 62 0 1 0 0", "LINE_SET_LEVEL 62 0"},
     {},
     {{rig::kPowerLine, 1}, {rig::kWakeLine, 1}, {rig::kTriggerLine, 0}}},
    {"powerOff", tesma_scan_powerOff,
     {"log E/tesma_scan: -------------------tesma_scan_powerOff------------"},
     {"LINE_SET_LEVEL 98 0"},
     {},
     {{rig::kPowerLine, 0}, {rig::kWakeLine, -1}, {rig::kTriggerLine, -1}}},
    {"triggerDown", tesma_scan_trigger_down, {}, {"LINE_SET_LEVEL 62 1"}, {},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, -1}, {rig::kTriggerLine, 1}}},
    {"triggerUp", tesma_scan_trigger_up, {}, {"LINE_SET_LEVEL 62 0"}, {},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, -1}, {rig::kTriggerLine, 0}}},
    {"wake", tesma_scan_wake,
     {"log E/tesma_scan: ++tesma_scan_wake: enter.\\n"},
     {"LINE_SET_LEVEL 66 0"},
     {"log E/tesma_scan: ++tesma_scan_wake: enter.ret=%d\\n"},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, 0}, {rig::kTriggerLine, -1}}},
    {"unwake", tesma_scan_unwake,
     {"log E/tesma_scan: ++tesma_scan_unwake: enter.\\n"},
     {"LINE_SET_LEVEL 66 1"},
     {},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, 1}, {rig::kTriggerLine, -1}}},
};

std::string with_ret(std::string line, int ret)
{
    auto at = line.find("%d");
    if (at != std::string::npos)
        line.replace(at, 2, std::to_string(ret));
    return line;
}

class LineOpTest : public rig::RigTest, public testing::WithParamInterface<LineOp> {
protected:
    void TearDown() override
    {
        // wake leaves the line low on purpose; the fixture checks it was not left so by accident
        if (devsim_line_level(rig::kWakeLine) == 0)
            devsim_reset();
        rig::RigTest::TearDown();
    }
};

std::string op_name(const testing::TestParamInfo<LineOp> &info) { return info.param.name; }

TEST_P(LineOpTest, IssuesItsRequestsOnOneDescriptor)
{
    const LineOp &op = GetParam();
    auto [rc, out] = rig::captured([&] { return op.op(); });
    EXPECT_EQ(rc, 0);

    Lines expected = op.entry;
    expected.push_back(kOpen);
    expected.insert(expected.end(), op.requests.begin(), op.requests.end());
    expected.push_back(kClose);
    for (const std::string &line : op.exit)
        expected.push_back(with_ret(line, 0));
    EXPECT_EQ(rig::transcript(), expected);

    for (auto [line, level] : op.levels)
        EXPECT_EQ(devsim_line_level(line), level) << "line " << line;
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
}

TEST_P(LineOpTest, MissingDeviceFailsAfterTheEntryMessage)
{
    const LineOp &op = GetParam();
    devsim_set_present(DEVSIM_GPIO, 0);
    EXPECT_EQ(op.op(), -1);

    Lines expected = op.entry;
    expected.push_back(kOpen + " -> -1 ENOENT");
    EXPECT_EQ(rig::transcript(), expected); // wake logs only its entry
    for (auto [line, level] : op.levels)
        EXPECT_EQ(devsim_line_level(line), -1) << "line " << line;
}

TEST_P(LineOpTest, FailingRequestsAreAllIssuedAndReported)
{
    const LineOp &op = GetParam();
    devsim_fail_gpio(1);
    EXPECT_EQ(op.op(), -1);

    Lines expected = op.entry;
    expected.push_back(kOpen);
    for (const std::string &request : op.requests)
        expected.push_back(request + " -> -1");
    expected.push_back(kClose);
    for (const std::string &line : op.exit)
        expected.push_back(with_ret(line, -1));
    EXPECT_EQ(rig::transcript(), expected);
}

INSTANTIATE_TEST_SUITE_P(ControlLines, LineOpTest, testing::ValuesIn(kOps), op_name);

using rig::RigTest;

TEST_F(RigTest, TriggerPressAndReleaseRepeat)
{
    EXPECT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(devsim_line_level(rig::kTriggerLine), 1);
    EXPECT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(devsim_line_level(rig::kTriggerLine), 1);
    EXPECT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_EQ(devsim_line_level(rig::kTriggerLine), 0);
    EXPECT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_EQ(devsim_line_level(rig::kTriggerLine), 0);
    EXPECT_EQ(rig::transcript({"LINE_"}), (Lines{"LINE_SET_LEVEL 62 1", "LINE_SET_LEVEL 62 1",
                                                 "LINE_SET_LEVEL 62 0", "LINE_SET_LEVEL 62 0"}));
}

TEST_F(RigTest, PowerOffLeavesWakeAndTriggerAlone)
{
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(tesma_scan_powerOff(), 0);
    EXPECT_EQ(devsim_line_level(rig::kPowerLine), 0);
    EXPECT_EQ(devsim_line_level(rig::kWakeLine), 1);
    EXPECT_EQ(devsim_line_level(rig::kTriggerLine), 1);
    EXPECT_EQ(tesma_scan_trigger_up(), 0);
}

TEST_F(RigTest, IndicatorDoesNothingUnderBothNames)
{
    for (int (*indicator)(int) : {tesma_scan_set_indicator_red, tesma_scan_set_indicator_blue})
        for (int arg : {0, 1, 2, -1, INT_MAX, INT_MIN}) {
            auto [rc, out] = rig::captured([&] { return indicator(arg); });
            EXPECT_EQ(rc, 0) << arg;
            EXPECT_EQ(out.out + out.err, "") << arg;
        }
    devsim_set_present(DEVSIM_GPIO, 0); // no device needed either
    EXPECT_EQ(tesma_scan_set_indicator_red(1), 0);
    EXPECT_EQ(tesma_scan_set_indicator_blue(1), 0);
    EXPECT_EQ(rig::transcript(), Lines{});
}

} // namespace
