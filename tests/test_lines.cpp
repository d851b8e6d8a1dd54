// The engine's power, wake and trigger lines on the simulated GPIO device.
#include <climits>
#include <string>
#include <vector>

#include "log_table.h"
#include "rig.h"

namespace {

using Lines = std::vector<std::string>;

// One row of the table each operation is run against: its entry point, the line requests it must
// issue between the open and the close, and the level each of the three lines must have
// afterwards.
struct LineOp {
    const char *name;
    int (*op)();
    Lines requests; // the requests, in order, as the device records them
    std::vector<std::pair<int, int>> levels; // line -> level after the call (-1: untouched)
};
// Lets googletest print a row by its name instead of a byte dump of the struct.
void PrintTo(const LineOp &c, std::ostream *os) { *os << c.name; }

// flags=0x2 is O_RDWR on Linux, and every row of the table expects its operation to open the
// device this way.
const std::string kOpen = "open /dev/ominigp flags=0x2";
const std::string kClose = "close /dev/ominigp";

// The numbers in the requests are the lines that each row's levels pair with rig::kPowerLine (98),
// kWakeLine (66) and kTriggerLine (62). powerOn configures and sets all three lines. Every other
// operation sets a single line and leaves the other two at -1.
const LineOp kOps[] = {
    {"powerOn", tesma_scan_powerOn,
     {"LINE_CONFIGURE 98 0 1 0 0", "LINE_SET_LEVEL 98 1", "LINE_CONFIGURE 66 0 1 0 0",
      "LINE_SET_LEVEL 66 1", "LINE_CONFIGURE 62 0 1 0 0", "LINE_SET_LEVEL 62 0"},
     {{rig::kPowerLine, 1}, {rig::kWakeLine, 1}, {rig::kTriggerLine, 0}}},
    {"powerOff", tesma_scan_powerOff, {"LINE_SET_LEVEL 98 0"},
     {{rig::kPowerLine, 0}, {rig::kWakeLine, -1}, {rig::kTriggerLine, -1}}},
    {"triggerDown", tesma_scan_trigger_down, {"LINE_SET_LEVEL 62 1"},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, -1}, {rig::kTriggerLine, 1}}},
    {"triggerUp", tesma_scan_trigger_up, {"LINE_SET_LEVEL 62 0"},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, -1}, {rig::kTriggerLine, 0}}},
    {"wake", tesma_scan_wake, {"LINE_SET_LEVEL 66 0"},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, 0}, {rig::kTriggerLine, -1}}},
    {"unwake", tesma_scan_unwake, {"LINE_SET_LEVEL 66 1"},
     {{rig::kPowerLine, -1}, {rig::kWakeLine, 1}, {rig::kTriggerLine, -1}}},
};

class LineOpTest : public rig::RigTest, public testing::WithParamInterface<LineOp> {
protected:
    // The reset has to run before RigTest::TearDown, where the comment below places the check. Any
    // row that ends with the wake line at 0 is cleared here.
    void TearDown() override
    {
        // wake leaves the line low on purpose; the fixture checks it was not left so by accident
        if (devsim_line_level(rig::kWakeLine) == 0)
            devsim_reset();
        rig::RigTest::TearDown();
    }
};

// Names each instance after its row, e.g.
// ControlLines/LineOpTest.IssuesItsRequestsOnOneDescriptor/powerOn.
std::string op_name(const testing::TestParamInfo<LineOp> &info) { return info.param.name; }

TEST_P(LineOpTest, IssuesItsRequestsOnOneDescriptor)
{
    const LineOp &op = GetParam();
    auto [rc, out] = rig::captured([&] { return op.op(); });
    EXPECT_EQ(rc, 0);

    // All requests must sit between one open and one close. For powerOff the list is the open,
    // then LINE_SET_LEVEL 98 0, then the close.
    Lines expected = {kOpen};
    expected.insert(expected.end(), op.requests.begin(), op.requests.end());
    expected.push_back(kClose);
    EXPECT_EQ(rig::device_events(), expected);

    // Lines marked -1 must stay untouched, so an operation that drives more than its own lines
    // fails here.
    for (auto [line, level] : op.levels)
        EXPECT_EQ(devsim_line_level(line), level) << "line " << line;
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
}

TEST_P(LineOpTest, MissingDeviceFailsWithoutRequests)
{
    const LineOp &op = GetParam();
    // With the device absent the open fails with ENOENT. The operation must return -1 before any
    // request, and with no close.
    devsim_set_present(DEVSIM_GPIO, 0);
    EXPECT_EQ(op.op(), -1);

    EXPECT_EQ(rig::device_events(), Lines{kOpen + " -> -1 ENOENT"});
    // Every line stays at -1, never set, including the line the operation targets.
    for (auto [line, level] : op.levels)
        EXPECT_EQ(devsim_line_level(line), -1) << "line " << line;
}

TEST_P(LineOpTest, FailingRequestsAreAllIssuedAndReported)
{
    const LineOp &op = GetParam();
    // Every line request now returns -1. The operation must still issue all of them (all six for
    // powerOn), close the descriptor, and then report -1.
    devsim_fail_gpio(1);
    EXPECT_EQ(op.op(), -1);

    Lines expected = {kOpen};
    for (const std::string &request : op.requests)
        expected.push_back(request + " -> -1");
    expected.push_back(kClose);
    EXPECT_EQ(rig::device_events(), expected);
}

INSTANTIATE_TEST_SUITE_P(ControlLines, LineOpTest, testing::ValuesIn(kOps), op_name);

using rig::RigTest;

// A repeated press or release is not skipped. Each call issues its request again, and the level is
// the same after the repeat.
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

// powerOff drives only the power line. Wake and trigger keep the levels that powerOn and
// trigger_down gave them.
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
    // Both indicator calls return 0 and print nothing for every argument, the int extremes
    // included.
    for (int (*indicator)(int) : {tesma_scan_set_indicator_red, tesma_scan_set_indicator_blue})
        for (int arg : {0, 1, 2, -1, INT_MAX, INT_MIN}) {
            auto [rc, out] = rig::captured([&] { return indicator(arg); });
            EXPECT_EQ(rc, 0) << arg;
            EXPECT_EQ(out.out + out.err, "") << arg;
        }
    // Even with the control-line device absent both calls succeed and open nothing, so not one
    // device event is recorded.
    devsim_set_present(DEVSIM_GPIO, 0); // no device needed either
    EXPECT_EQ(tesma_scan_set_indicator_red(1), 0);
    EXPECT_EQ(tesma_scan_set_indicator_blue(1), 0);
    EXPECT_EQ(rig::device_events(), Lines{});
}

// ---- log compatibility ------------------------------------------------------------
//
// Power, wake and unwake log on entry, whether or not the device opens; wake
// also logs the result of its request, unless the device never opened. The
// trigger and the indicator log nothing.

using logtable::E;
using namespace texts;

// The expected log of one operation. Entry lines are logged on every path; exit lines only once
// the device opened.
struct LoggedOp {
    const char *name;
    int (*op)();
    Lines entry;
    Lines exit; // once the device was open; "%d": the request's result
};

const LoggedOp kLoggedOps[] = {
    {"powerOn", tesma_scan_powerOn, {E(kPowerOn)}, {}},
    {"powerOff", tesma_scan_powerOff, {E(kPowerOff)}, {}},
    {"triggerDown", tesma_scan_trigger_down, {}, {}},
    {"triggerUp", tesma_scan_trigger_up, {}, {}},
    {"wake", tesma_scan_wake, {E(kWakeEntered)}, {E(kWakeResult + "%d\\n")}},
    {"unwake", tesma_scan_unwake, {E(kUnwakeEntered)}, {}},
};

// Replaces the first %d of each line with ret. For example, with ret -1 the wake exit line ends in
// -1 and the escaped newline. Lines without %d are copied unchanged.
Lines with_ret(const Lines &lines, int ret)
{
    Lines out = lines;
    for (std::string &line : out)
        if (auto at = line.find("%d"); at != std::string::npos)
            line.replace(at, 2, std::to_string(ret));
    return out;
}

// Each operation as it goes, with the device missing, and with its requests failing.
std::vector<logtable::Row> line_log_rows()
{
    std::vector<logtable::Row> rows;
    // There are three rows per operation. The normal run expects entry then exit with 0, a missing
    // device only the entry, and failing requests entry then exit with -1.
    for (const LoggedOp &op : kLoggedOps) {
        std::string name = op.name;
        // wake leaves the line low: that is what it is for
        rows.push_back({name, {}, op.op, expect::cat({op.entry, with_ret(op.exit, 0)}), op.op == tesma_scan_wake});
        rows.push_back({name + "DeviceMissing", [] { devsim_set_present(DEVSIM_GPIO, 0); }, op.op, op.entry});
        rows.push_back({name + "RequestsFail",
                        [] { devsim_fail_gpio(1); },
                        op.op,
                        expect::cat({op.entry, with_ret(op.exit, -1)})});
    }
    // Calls both indicators and expects no log line from either of them.
    rows.push_back({"indicator",
                    {},
                    [] { return tesma_scan_set_indicator_red(1) + tesma_scan_set_indicator_blue(0); },
                    {}});
    return rows;
}

class LineLog : public logtable::Table {};

TEST_P(LineLog, InOrder) { EXPECT_TRUE(logtable::Logs(GetParam())); }

INSTANTIATE_TEST_SUITE_P(ControlLines, LineLog, testing::ValuesIn(line_log_rows()), logtable::row_name);

} // namespace
