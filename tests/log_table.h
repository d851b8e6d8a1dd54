// Log compatibility. The lines each operation writes to the Android log are
// what technicians search logcat for and what older field tools parse, so
// their texts are pinned word for word, in one table per family. A row shows
// its lines among a few device events, the table's anchors (the frames
// written, the line changes, the opens), so it also pins where each line
// falls: before the frame goes out, after the release. Every other test
// compares device events, wire bytes, line levels and results, and leaves
// the log alone.
#pragma once

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

#include "expect_lines.h"

namespace logtable {

using expect::Lines;

// A log line as the transcript shows it, by priority.
inline std::string E(const std::string &text) { return "log E/tesma_scan: " + text; }
inline std::string I(const std::string &text) { return "log I/tesma_scan: " + text; }
inline std::string D(const std::string &text) { return "log D/tesma_scan: " + text; }

struct Row {
    std::string name;
    std::function<void()> script; // faults set up before the call; may be empty
    std::function<int()> call;
    Lines expected; // the log lines and the anchor events, in order
};

inline void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }
inline std::string row_name(const testing::TestParamInfo<Row> &info) { return info.param.name; }

// The log lines of the transcript, with the events that start with one of
// the anchors among them.
inline Lines logged(std::initializer_list<const char *> anchors)
{
    Lines out;
    for (const std::string &line : rig::transcript()) {
        bool keep = line.rfind("log ", 0) == 0;
        for (const char *a : anchors)
            keep = keep || line.rfind(a, 0) == 0;
        if (keep)
            out.push_back(line);
    }
    return out;
}

// Runs the row (standard output and error are not looked at here) and
// compares what it logged, among the anchors, with what the row pins. "<ret>"
// in an expected line stands for what the call returned (a row that opens a
// port can return its descriptor, which the log names).
inline testing::AssertionResult Logs(const Row &row, std::initializer_list<const char *> anchors)
{
    if (row.script)
        row.script();
    const std::string ret = std::to_string(rig::captured(row.call).first);
    Lines expected = row.expected;
    for (std::string &line : expected)
        for (auto at = line.find("<ret>"); at != std::string::npos; at = line.find("<ret>", at))
            line.replace(at, 5, ret);
    return expect::SameLines(logged(anchors), expected);
}

// A table's fixture (a row may leave the wake line low on purpose).
class Table : public expect::WakeRestored, public testing::WithParamInterface<Row> {};

// What one handshaked write to the command port logs, after its frame
// (anchor "write"): the modem word read back, then the outcome.
inline Lines handshake(const std::string &bytes, const std::string &fault = "")
{
    return {expect::tty_write(bytes, fault), E("flags 0.\\n"),
            fault.empty() ? E("---ret--11-------------") : E("write uart error <n>\\n")};
}

// A handshaked write whose command port is missing.
inline Lines handshake_missing() { return {E("open uart error 2\\n")}; }

} // namespace logtable
