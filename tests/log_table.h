// Log compatibility. The lines each operation writes to the Android log are
// what technicians search logcat for and what older field tools parse, so
// their texts are pinned word for word and in order, in one table per
// family (the texts themselves in log_texts.h). A row compares the log lines
// alone: where the frames, line changes and pauses fall is for the device
// tables, and every test but these leaves the log alone.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "expect_lines.h"
#include "log_texts.h"

namespace logtable {

using expect::Lines;
using texts::D;
using texts::E;
using texts::I;

struct Row {
    std::string name;
    std::function<void()> script; // faults set up before the call; may be empty
    std::function<int()> call;
    Lines expected;               // the log lines, in order
    bool leaves_wake_low = false; // the call fails to release the wake line on purpose
};

inline void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }
inline std::string row_name(const testing::TestParamInfo<Row> &info) { return info.param.name; }

// Runs the row (standard output and error are not looked at here) and
// compares what it logged with what the row pins. "<ret>" in an expected line
// stands for what the call returned (a row that opens a port can return its
// descriptor, which the log names); "<n>" for any integer. Lines that start
// with skip (when it is not empty) are left out of the comparison.
inline testing::AssertionResult Logs(const Row &row, const std::string &skip = "")
{
    if (row.script)
        row.script();
    const std::string ret = std::to_string(rig::captured(row.call).first);
    Lines expected = row.expected;
    for (std::string &line : expected)
        for (auto at = line.find("<ret>"); at != std::string::npos; at = line.find("<ret>", at))
            line.replace(at, 5, ret);
    Lines logged;
    for (const std::string &line : rig::log_lines())
        if (skip.empty() || line.rfind(skip, 0) != 0)
            logged.push_back(line);
    return expect::SameLines(logged, expected);
}

// A table's fixture. The rig checks after every row that the wake line was
// not left low; a row that leaves it low on purpose says so, and the line is
// put back for it alone.
class Table : public rig::RigTest, public testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        if (GetParam().leaves_wake_low)
            expect::restore_wake_line();
        rig::RigTest::TearDown();
    }
};

// What one handshaked write to the command port logs: the modem word read
// back, then the outcome.
inline Lines handshake(bool written = true)
{
    return {E("flags 0.\\n"), written ? E(texts::kCfgWritten) : E(texts::kWriteUartError + "<n>\\n")};
}

// A handshaked write whose command port is missing.
inline Lines handshake_missing() { return {E(texts::kOpenUartError + "2\\n")}; }

} // namespace logtable
