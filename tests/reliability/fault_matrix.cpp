// The fault matrix: every exported operation, with a fault injected at each
// point where it touches a device.
//
// The points come from a dry run: each operation runs once on a healthy
// terminal, and its transcript is cut into device units (one open .. close of
// the UART or the line device). Every open, every UART write (failing, and
// short by one byte) and every modem or line request of the dry run then
// fails in a case of its own, and so do the whole-device faults (UART or line
// device missing, every modem or line request failing, CTS never ready, the
// UART opened as descriptor 0).
//
// What each case must give follows from the roles of the units in the
// operation, as the table below lists them: which unit's failure decides the
// result, which messages a failed unit leaves, which writes still go out, and
// where RTS and the control lines stand afterwards.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "log_texts.h"
#include "rig.h"

namespace {

// ---- the operations ------------------------------------------------------------

// Role of a device unit in its operation, one letter each:
//   L  control-line operation: its result       W  tesma_scan_wake itself
//   w  wake line pulled low, result ignored     u  wake line released: result counts
//   v  wake line released, result ignored       z  wake bytes, handshaked write ignored
//   C  handshaked write whose result counts     F  SSI frame (handshaked write), counts
//   P  plain write (one or more buffers)        A  SSI acknowledgement, handshake in place
//   Z  zdw acknowledgement (RTS, no CTS wait)
bool is_tty(char role) { return std::string("zCFPAZ").find(role) != std::string::npos; }
bool counts(char role) { return std::string("LWuCFPAZ").find(role) != std::string::npos; }
bool handshaked(char role) { return std::string("zCF").find(role) != std::string::npos; }
bool waits_for_cts(char role) { return std::string("zCFA").find(role) != std::string::npos; }
bool dumps_modem_lines(char role) { return std::string("zCFAZ").find(role) != std::string::npos; }
bool wakes(char role) { return role == 'w' || role == 'W'; }

struct Op {
    std::string name;
    std::function<int()> call;
    std::string units;
    std::vector<std::string> step_texts; // plain write: failure text per buffer, up to its "%d"
    std::string ok_line;                 // logged exactly when the result is 0
    std::string frame_fail_line;         // logged exactly when the frame write failed
    std::string release_fail_line;       // logged exactly when only the release failed
    bool logs_cts_polls = false;         // "cts poll:%d\n" for every poll without CTS

    Op(std::string n, std::function<int()> c, std::string u, std::vector<std::string> texts = {},
       std::string ok = "", std::string frame_fail = "", std::string release_fail = "")
        : name(std::move(n)), call(std::move(c)), units(std::move(u)), step_texts(std::move(texts)),
          ok_line(std::move(ok)), frame_fail_line(std::move(frame_fail)), release_fail_line(std::move(release_fail))
    {
    }
};

using namespace texts;

const unsigned char kAckFrame[] = {0x04, 0xD0, 0x04, 0x00, 0xFF, 0x28};
const unsigned char kParams[] = {0x8A, 0x00};
const unsigned char kText[] = {'A', 'B', 'C', '0', '1'};

std::vector<std::string> repeated(const std::string &text, int n, std::map<int, std::string> except = {})
{
    std::vector<std::string> out(static_cast<size_t>(n), text);
    for (auto &[i, t] : except)
        out[static_cast<size_t>(i)] = t;
    return out;
}

const std::vector<Op> &operations()
{
    static const std::vector<Op> ops = [] {
        const std::string uart = kWriteUartError;
        std::vector<Op> v;
        v.push_back({"getBaudrate", [] { return getBaudrate(9600) == 0xD ? 0 : -1; }, ""});
        v.push_back({"tesma_scan_cfg", [] { return tesma_scan_cfg(kAckFrame, sizeof kAckFrame); }, "C"});
        v.push_back({"tesma_scan_powerOn", tesma_scan_powerOn, "L"});
        v.push_back({"tesma_scan_powerOff", tesma_scan_powerOff, "L"});
        v.push_back({"tesma_scan_trigger_up", tesma_scan_trigger_up, "L"});
        v.push_back({"tesma_scan_trigger_down", tesma_scan_trigger_down, "L"});
        v.push_back({"tesma_scan_wake", tesma_scan_wake, "W"});
        v.push_back({"tesma_scan_unwake", tesma_scan_unwake, "L"});
        v.push_back({"tesma_scan_set_indicator_red", [] { return tesma_scan_set_indicator_red(1); }, ""});
        v.push_back({"tesma_scan_set_indicator_blue", [] { return tesma_scan_set_indicator_blue(0); }, ""});
        v.push_back({"checksum",
                     [] {
                         unsigned char b[6] = {0x04, 0xD0, 0x04, 0x00, 0, 0};
                         checksum(b, 4);
                         return b[4] == 0xFF && b[5] == 0x28 ? 0 : -1;
                     },
                     ""});
        Op doack_op{"doack", doack, "A"};
        doack_op.logs_cts_polls = true;
        v.push_back(doack_op);
        v.push_back({"donack", [] { return donack(1); }, "A"});
        v.push_back({"tesma_scan_unlock", tesma_scan_unlock, "wzFu", {}, "",
                     E(kUnlockWriteFailed), E(kUnlockReleaseFailed)});
        v.push_back({"tesma_scan_lock", tesma_scan_lock, "wzFu", {}, "",
                     E(kLockWriteFailed), ""});
        v.push_back({"dodefaultset", dodefaultset, "wCCv"});
        v.push_back({"getProperties", [] { return getProperties(kParams, sizeof kParams); }, "wzFu", {},
                     I(kGetPropertiesDone), E(kGetPropertiesWriteFailed), E(kGetPropertiesReleaseFailed)});
        v.push_back({"setProperties", [] { return setProperties(kParams, sizeof kParams); }, "wFu", {},
                     I(kSetPropertiesDone), E(kSetPropertiesWriteFailed), E(kSetPropertiesReleaseFailed)});
        v.push_back({"setTriggerMode", [] { return setTriggerMode(8); }, "wFu", {}, "",
                     E(kTriggerModeWriteFailed), E(kTriggerModeReleaseFailed)});
        v.push_back({"dohonywareset", dohonywareset, "P", repeated(uart, 16, {{5, kMenuTimeoutWriteError}}),
                     E(kMenuDefaultsDone)});
        v.push_back({"setHWProperties", [] { return setHWProperties(kText, sizeof kText); }, "P", {uart}});
        v.push_back({"resetDM30Scanner", resetDM30Scanner, "P",
                     {uart, kDm30PrefixWriteError, kDm30SuffixWriteError, kDm30TimeoutWriteError,
                      kDm30ChinaPostalWriteError, kDm30MaxicodeWriteError, kDm30TelepenWriteError},
                     E(kDm30DefaultsEnd)});
        v.push_back({"setDM30Properties", [] { return setDM30Properties(kText, sizeof kText); }, "P", {uart}});
        v.push_back({"triggerCmd_menu", [] { return triggerCmd(0, 3); }, "P", {uart}});
        v.push_back({"triggerCmd_dm30", [] { return triggerCmd(1, 5); }, "P", {uart}});
        v.push_back({"triggerCmd_other", [] { return triggerCmd(0, 7); }, "P", {uart}});
        v.push_back({"doopticonset", doopticonset, "P", repeated(uart, 5)});
        v.push_back({"setOptionParams", [] { return setOptionParams(kText, sizeof kText); }, "P",
                     repeated(uart, 2)});
        v.push_back({"doack_zdw", doack_zdw, "Z"});
        v.push_back({"dogetzdwversion", dogetzdwversion, "C"});
        v.push_back({"dominjiedefaultset", dominjiedefaultset, "CCCC"});
        return v;
    }();
    return ops;
}

// ---- the dry run, cut into units ------------------------------------------------

bool starts(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

bool is_request(const std::string &line)
{
    return starts(line, "TIOCMGET") || starts(line, "TIOCMSET") || starts(line, "TCSBRK") ||
           starts(line, "LINE_CONFIGURE") || starts(line, "LINE_SET_LEVEL");
}

struct Event {
    enum Type { Open, Close, Write, Request } type;
    std::string line;
    int unit;
    int index;       // among the events of its type (1-based)
    int in_unit;     // among the writes of its unit (0-based), writes only
    size_t length;   // bytes asked, writes only
};

struct DryRun {
    std::vector<Event> events;
    std::vector<bool> unit_is_tty;
    int opens = 0, writes = 0, requests = 0;
};

DryRun cut(const std::vector<std::string> &transcript)
{
    DryRun d;
    int unit = -1;
    int writes_in_unit = 0;
    for (const std::string &line : transcript) {
        if (starts(line, "open ")) {
            unit = static_cast<int>(d.unit_is_tty.size());
            d.unit_is_tty.push_back(line.find(DEVSIM_TTY) != std::string::npos);
            writes_in_unit = 0;
            d.events.push_back({Event::Open, line, unit, ++d.opens, 0, 0});
        } else if (starts(line, "close ")) {
            d.events.push_back({Event::Close, line, unit, 0, 0, 0});
        } else if (starts(line, "write ")) {
            size_t bytes = (line.size() - std::string("write " DEVSIM_TTY).size() + 1) / 3;
            d.events.push_back({Event::Write, line, unit, ++d.writes, writes_in_unit++, bytes});
        } else if (is_request(line)) {
            d.events.push_back({Event::Request, line, unit, ++d.requests, 0, 0});
        }
    }
    return d;
}

// ---- faults -----------------------------------------------------------------------

struct Fault {
    enum Type { OpenFails, WriteFails, WriteShort, RequestFails, TtyMissing, GpioMissing, ModemFails, GpioFails, CtsNever, TtyAsFd0 } type;
    int index = 0; // OpenFails, WriteFails, WriteShort, RequestFails
    std::string describe() const;
};

std::string Fault::describe() const
{
    static const char *names[] = {"open #%d fails",      "write #%d fails", "write #%d short by one",
                                  "request #%d fails",   "UART missing",    "line device missing",
                                  "modem requests fail", "line requests fail", "CTS never ready",
                                  "UART opened as descriptor 0"};
    char buf[64];
    snprintf(buf, sizeof buf, names[type], index);
    return buf;
}

std::vector<Fault> faults_for(const DryRun &d)
{
    std::vector<Fault> out;
    for (int i = 1; i <= d.opens; ++i)
        out.push_back({Fault::OpenFails, i});
    for (int i = 1; i <= d.writes; ++i) {
        out.push_back({Fault::WriteFails, i});
        out.push_back({Fault::WriteShort, i});
    }
    for (int i = 1; i <= d.requests; ++i)
        out.push_back({Fault::RequestFails, i});
    for (auto t : {Fault::TtyMissing, Fault::GpioMissing, Fault::ModemFails, Fault::GpioFails, Fault::CtsNever,
                   Fault::TtyAsFd0})
        out.push_back({t, 0});
    return out;
}

void inject(const Fault &f, const DryRun &d)
{
    switch (f.type) {
    case Fault::OpenFails: devsim_fail_nth_open(f.index, EACCES); break;
    case Fault::WriteFails: devsim_fail_tty_write(f.index, -1); break;
    case Fault::WriteShort:
        for (const Event &e : d.events)
            if (e.type == Event::Write && e.index == f.index)
                devsim_fail_tty_write(f.index, static_cast<int>(e.length) - 1);
        break;
    case Fault::RequestFails: devsim_fail_nth_request(f.index); break;
    case Fault::TtyMissing: devsim_set_present(DEVSIM_TTY, 0); break;
    case Fault::GpioMissing: devsim_set_present(DEVSIM_GPIO, 0); break;
    case Fault::ModemFails: devsim_fail_modem(1); break;
    case Fault::GpioFails: devsim_fail_gpio(1); break;
    case Fault::CtsNever: devsim_set_cts_after(-1); break;
    case Fault::TtyAsFd0: devsim_open_tty_as_fd0(); break;
    }
}

// ---- what a case must give ----------------------------------------------------------

struct UnitFate {
    bool failed = false;
    bool open_failed = false;
    int open_errno = 0;     // 0: not known
    int failed_write = -1;  // among the unit's writes
    bool write_errno_known = false;
    bool request_failed = false;
};

struct Expected {
    int result = 0;
    std::vector<UnitFate> units;
    std::vector<std::string> writes; // the write lines' bytes, in order
    int rts = 0;
    std::map<int, int> levels; // line -> level (-1 none)
};

std::string write_bytes(const std::string &line)
{
    std::string s = line.substr(std::string("write " DEVSIM_TTY).size());
    size_t arrow = s.find(" ->");
    return arrow == std::string::npos ? s : s.substr(0, arrow);
}

Expected expect(const Op &op, const DryRun &d, const Fault &f)
{
    Expected x;
    x.units.resize(d.unit_is_tty.size());
    bool first_tty_seen = false;
    for (size_t u = 0; u < d.unit_is_tty.size(); ++u) {
        UnitFate &fate = x.units[u];
        bool tty = d.unit_is_tty[u];
        if ((f.type == Fault::TtyMissing && tty) || (f.type == Fault::GpioMissing && !tty)) {
            fate.failed = fate.open_failed = true;
            fate.open_errno = ENOENT;
        }
        if (f.type == Fault::TtyAsFd0 && tty && !first_tty_seen) {
            fate.failed = fate.open_failed = true;
        }
        if (f.type == Fault::GpioFails && !tty)
            fate.failed = fate.request_failed = true;
        first_tty_seen = first_tty_seen || tty;
    }
    for (const Event &e : d.events) {
        UnitFate &fate = x.units[static_cast<size_t>(e.unit)];
        if (e.type == Event::Open && f.type == Fault::OpenFails && e.index == f.index) {
            fate.failed = fate.open_failed = true;
            fate.open_errno = EACCES;
        }
        if (e.type == Event::Write && (f.type == Fault::WriteFails || f.type == Fault::WriteShort) &&
            e.index == f.index) {
            fate.failed = true;
            fate.failed_write = e.in_unit;
            fate.write_errno_known = f.type == Fault::WriteFails;
        }
        if (e.type == Event::Request && f.type == Fault::RequestFails && e.index == f.index &&
            !d.unit_is_tty[static_cast<size_t>(e.unit)])
            fate.failed = fate.request_failed = true;
    }
    for (size_t u = 0; u < x.units.size(); ++u)
        if (x.units[u].failed && counts(op.units[u]))
            x.result = -1;

    // replay the dry run without what the fault takes away
    for (int line : {rig::kPowerLine, rig::kWakeLine, rig::kTriggerLine})
        x.levels[line] = -1;
    for (const Event &e : d.events) {
        const UnitFate &fate = x.units[static_cast<size_t>(e.unit)];
        char role = op.units[static_cast<size_t>(e.unit)];
        if (fate.open_failed)
            continue;
        if (e.type == Event::Write) {
            if (role == 'P' && fate.failed_write >= 0 && e.in_unit > fate.failed_write)
                continue; // a plain write stops at its first failed buffer
            x.writes.push_back(write_bytes(e.line));
        }
        if (e.type != Event::Request)
            continue;
        bool fails = (f.type == Fault::RequestFails && e.index == f.index) ||
                     (f.type == Fault::ModemFails && d.unit_is_tty[static_cast<size_t>(e.unit)]) ||
                     (f.type == Fault::GpioFails && !d.unit_is_tty[static_cast<size_t>(e.unit)]);
        if (fails)
            continue;
        int a = 0, b = 0;
        if (sscanf(e.line.c_str(), "TIOCMSET 0x%x", &a) == 1)
            x.rts = a & TIOCM_RTS;
        else if (sscanf(e.line.c_str(), "LINE_SET_LEVEL %d %d", &a, &b) == 2)
            x.levels[a] = b;
    }
    return x;
}

int count_lines(const std::vector<std::string> &lines, const std::string &prefix)
{
    int n = 0;
    for (const std::string &l : lines)
        n += starts(l, prefix);
    return n;
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One case as it ran: the result, what was printed, the device transcript
// and the log, beside what the operation must give under the fault.
struct CaseRun {
    int result = 0;
    rig::Output out;
    std::vector<std::string> transcript;
    std::vector<std::string> logs;
    Expected x;
    int fds_before = 0;
    int fds_after = 0;
    int devices_open = 0;
};

CaseRun run_case(const Op &op, const DryRun &d, const Fault &f)
{
    CaseRun run;
    devsim_reset();
    run.fds_before = rig::count_open_fds();
    inject(f, d);
    std::tie(run.result, run.out) = rig::captured([&] { return op.call(); });
    run.fds_after = rig::count_open_fds();
    run.devices_open = devsim_open_fds();
    run.transcript = rig::device_events();
    run.logs = rig::log_lines();
    run.x = expect(op, d, f);
    return run;
}

// The result, the devices, the wire and the prints of one case.
void check_results(const Op &op, const Fault &f, const CaseRun &run)
{
    const Expected &x = run.x;
    const rig::Output &out = run.out;
    EXPECT_EQ(run.result, x.result);
    EXPECT_EQ(run.devices_open, 0) << "a device left open";
    EXPECT_EQ(run.fds_after, run.fds_before) << "descriptors leaked";
    EXPECT_EQ(devsim_modem_word() & TIOCM_RTS, x.rts) << "RTS afterwards";
    for (auto [line, level] : x.levels)
        EXPECT_EQ(devsim_line_level(line), level) << "level of line " << line << " afterwards";

    std::vector<std::string> writes;
    for (const std::string &l : run.transcript)
        if (starts(l, "write "))
            writes.push_back(write_bytes(l));
    EXPECT_EQ(writes, x.writes) << "what went out on the UART";

    // standard output: only the plain writes and acknowledgements print, one line per failed unit
    std::vector<std::string> printed = rig::lines(out.out);
    std::vector<std::string> want_printed;
    int handshakes_opened = 0, cts_waits = 0;
    for (size_t u = 0; u < x.units.size(); ++u) {
        const UnitFate &fate = x.units[u];
        char role = op.units[u];
        if (!fate.open_failed) {
            handshakes_opened += dumps_modem_lines(role);
            cts_waits += waits_for_cts(role);
        }
        if ((role == 'P' || role == 'A' || role == 'Z') && fate.open_failed)
            want_printed.push_back(kOpenUartError + (fate.open_errno ? std::to_string(fate.open_errno) : ""));
        if (role == 'P' && fate.failed_write >= 0) {
            const std::string &text = op.step_texts.at(static_cast<size_t>(fate.failed_write));
            want_printed.push_back(text + (fate.write_errno_known ? "5" : ""));
        }
    }
    ASSERT_EQ(printed.size(), want_printed.size()) << "standard output:\n" << out.out;
    for (size_t i = 0; i < printed.size(); ++i)
        EXPECT_TRUE(starts(printed[i], want_printed[i])) << printed[i] << " vs " << want_printed[i];

    std::vector<std::string> err = rig::lines(out.err);
    EXPECT_EQ(count_lines(err, "Flags are "), handshakes_opened) << out.err;
    if (f.type == Fault::CtsNever) {
        EXPECT_EQ(count_lines(run.transcript, "usleep 10000"), 100 * cts_waits);
    }
}

// What one case reports in the log: the SSI commands and the handshaked
// writes say there, and only there, which step failed.
void check_log(const Op &op, const Fault &f, const CaseRun &run)
{
    const Expected &x = run.x;
    const std::vector<std::string> &logs = run.logs;
    std::map<std::string, int> want_logged; // failures of handshaked writes: line prefix -> count
    int cfg_ok = 0, wakes_opened = 0;
    for (size_t u = 0; u < x.units.size(); ++u) {
        const UnitFate &fate = x.units[u];
        char role = op.units[u];
        if (!fate.open_failed)
            wakes_opened += wakes(role);
        cfg_ok += handshaked(role) && !fate.failed;
        if (handshaked(role) && fate.open_failed)
            ++want_logged[E(kOpenUartError + (fate.open_errno ? std::to_string(fate.open_errno) : ""))];
        if (handshaked(role) && fate.failed_write >= 0)
            ++want_logged[E(kWriteUartError) + (fate.write_errno_known ? "5\\n" : "")];
        if (wakes(role) && !fate.open_failed) {
            std::string ret = E(kWakeResult) + (fate.request_failed ? "-1\\n" : "0\\n");
            EXPECT_TRUE(contains(logs, ret)) << ret;
        }
    }
    for (auto &[prefix, n] : want_logged)
        EXPECT_EQ(count_lines(logs, prefix), n) << prefix;
    EXPECT_EQ(count_lines(logs, E(kCfgWritten)), cfg_ok);
    EXPECT_EQ(count_lines(logs, E(kWakeResult)), wakes_opened);

    if (f.type == Fault::CtsNever) {
        EXPECT_EQ(count_lines(logs, E(kAckCtsLow)), op.logs_cts_polls ? 100 : 0);
    }
    if (!op.ok_line.empty()) {
        EXPECT_EQ(contains(logs, op.ok_line), x.result == 0) << op.ok_line;
    }
    size_t frame = op.units.find('F');
    size_t release = op.units.find('u');
    if (!op.frame_fail_line.empty()) {
        EXPECT_EQ(contains(logs, op.frame_fail_line), x.units[frame].failed) << op.frame_fail_line;
    }
    if (!op.release_fail_line.empty()) {
        EXPECT_EQ(contains(logs, op.release_fail_line), !x.units[frame].failed && x.units[release].failed)
            << op.release_fail_line;
    }
}

int g_cases = 0;

// The operation's dry run, checked against the shape the table gives it.
testing::AssertionResult dry_run(const Op &op, DryRun &d)
{
    devsim_reset();
    int fds_before = rig::count_open_fds();
    int result = rig::captured([&] { return op.call(); }).first;
    if (result != 0)
        return testing::AssertionFailure() << "dry run of " << op.name << " returned " << result;
    if (rig::count_open_fds() != fds_before)
        return testing::AssertionFailure() << "dry run of " << op.name << " leaked a descriptor";
    d = cut(rig::transcript());
    if (d.unit_is_tty.size() != op.units.size())
        return testing::AssertionFailure() << "units of " << op.name << ":\n" << devsim_transcript();
    for (size_t u = 0; u < op.units.size(); ++u)
        if (d.unit_is_tty[u] != is_tty(op.units[u]))
            return testing::AssertionFailure() << "unit " << u << " of " << op.name;
    if (!op.step_texts.empty()) {
        size_t writes = 0;
        for (const Event &e : d.events)
            writes += e.type == Event::Write;
        if (writes != op.step_texts.size())
            return testing::AssertionFailure() << "buffers of " << op.name;
    }
    return testing::AssertionSuccess();
}

class FaultMatrix : public testing::TestWithParam<size_t> {};

// Every fault at every point of contact: the result, what is left on the
// devices, what went out on the UART and what was printed.
TEST_P(FaultMatrix, EveryPointOfContact)
{
    const Op &op = operations()[GetParam()];
    DryRun d;
    ASSERT_TRUE(dry_run(op, d));
    std::vector<Fault> faults = faults_for(d);
    for (const Fault &f : faults) {
        SCOPED_TRACE(op.name + ", " + f.describe());
        check_results(op, f, run_case(op, d, f));
    }
    g_cases += static_cast<int>(faults.size());
    printf("[ matrix   ] %-30s %3zu cases (%d opens, %d writes, %d requests)\n", op.name.c_str(), faults.size(),
           d.opens, d.writes, d.requests);
}

// The same faults, for what the log says of each.
TEST_P(FaultMatrix, EveryPointOfContactInTheLog)
{
    const Op &op = operations()[GetParam()];
    DryRun d;
    ASSERT_TRUE(dry_run(op, d));
    for (const Fault &f : faults_for(d)) {
        SCOPED_TRACE(op.name + ", " + f.describe());
        check_log(op, f, run_case(op, d, f));
    }
}

INSTANTIATE_TEST_SUITE_P(Ops, FaultMatrix, testing::Range<size_t>(0, operations().size()),
                         [](const testing::TestParamInfo<size_t> &info) { return operations()[info.param].name; });

// ---- the data port channel: its own points of contact -------------------------------------

struct ChannelFault {
    const char *name;
    std::function<void()> inject;
    bool bad_path = false;
    int baud = 9600;
};

class ChannelFaults : public rig::RigTest {};

TEST_F(ChannelFaults, OpenFailsCleanlyAtEachStep)
{
    const ChannelFault cases[] = {
        {"no fault", [] {}, false, 9600},
        {"unsupported rate", [] {}, false, 100},
        {"port missing", [] {}, true, 9600},
        {"tcgetattr fails", [] { devsim_fail_termios(1, 0); }, false, 9600},
        {"tcsetattr fails", [] { devsim_fail_termios(0, 1); }, false, 9600},
        {"socketpair fails", [] { devsim_fail_socketpair(1); }, false, 9600},
    };
    for (const ChannelFault &c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);
        devsim_reset();
        int fds_before = rig::count_open_fds();
        c.inject();
        auto [channel, out] = rig::captured([&] {
            return tesma_scan_open_fd(c.bad_path ? "/dev/nonexistent-data-port" : name, c.baud, 0);
        });
        devsim_reset();
        bool ok = std::string(c.name) == "no fault";
        EXPECT_EQ(channel != nullptr, ok);
        if (channel) {
            const unsigned char data[] = {'o', 'k'};
            ASSERT_EQ(write(master, data, sizeof data), 2);
            unsigned char buf[8];
            int n = tesma_scan_read(channel, buf, sizeof buf);
            EXPECT_GT(n, 0);
            EXPECT_EQ(tesma_scan_close_fd(channel), 0);
        }
        EXPECT_EQ(rig::count_open_fds(), fds_before) << "descriptors leaked";
        close(master);
        ++g_cases;
    }
}

// ---- the load hook --------------------------------------------------------------------------

struct LoadCase {
    const char *name;
    fakejni::Script script;
    int result;
    std::vector<std::string> log; // on a device, the only account of which step failed
};

const LoadCase kLoadCases[] = {
    {"no fault", {}, JNI_VERSION_1_4, {kLoadEntered, kLoadClassFound}},
    {"GetEnv fails", {.get_env_fails = true}, -1, {kLoadEntered, kLoadGetEnvFailed}},
    {"FindClass fails", {.find_class_fails = true}, -1, {kLoadEntered, kLoadClassMissing, kLoadFailed}},
    {"RegisterNatives fails", {.register_fails = true}, -1,
     {kLoadEntered, kLoadClassFound, kLoadRegisterFailed, kLoadFailed}},
};

TEST_F(ChannelFaults, LoadHookFailsCleanlyAtEachStep)
{
    for (const LoadCase &c : kLoadCases) {
        SCOPED_TRACE(c.name);
        devsim_reset();
        int fds_before = rig::count_open_fds();
        fakejni::Vm vm;
        vm.script = c.script;
        EXPECT_EQ(JNI_OnLoad(vm.vm(), nullptr), c.result);
        EXPECT_EQ(vm.natives.size(), c.result == -1 ? 0u : 27u);
        EXPECT_EQ(rig::device_events().size(), 0u) << "the load hook touches no device";
        EXPECT_EQ(rig::count_open_fds(), fds_before);
        ++g_cases;
    }
}

// The load hook's log table.
TEST_F(ChannelFaults, LoadHookLogSaysWhichStepFailed)
{
    for (const LoadCase &c : kLoadCases) {
        SCOPED_TRACE(c.name);
        devsim_reset();
        fakejni::Vm vm;
        vm.script = c.script;
        JNI_OnLoad(vm.vm(), nullptr);
        EXPECT_EQ(rig::log_lines(), c.log);
    }
}

class CaseCount : public testing::Environment {
public:
    void TearDown() override { printf("fault matrix: %d cases\n", g_cases); }
};

const auto *const g_count = testing::AddGlobalTestEnvironment(new CaseCount);

} // namespace
