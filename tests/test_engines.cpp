// The engines that are not SSI: menu-command, DM30, the software trigger,
// ESC-command, zdw and minjie, as their bytes reach the simulated UART.
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "expect_lines.h"

namespace {

using namespace expect;
using Bytes = std::vector<std::uint8_t>;

std::string ascii(const std::string &text)
{
    return rig::hex(Bytes(text.begin(), text.end()));
}

std::string menu(const std::string &text) { return "16 4d 0d " + ascii(text); }
std::string dm30(const std::string &text) { return "02 f0 03 " + ascii(text); }
std::string esc(const std::string &text) { return "1b " + ascii(text) + " 0d"; }

std::string write_line(const std::string &bytes) { return "write /dev/ttyHSL1 " + bytes; }

const std::string kCloseTty = "close /dev/ttyHSL1";
const std::string kPortMissing = kOpenTty + " -> -1 ENOENT";

// What a printf of fmt with errno looks like: errno 5 (EIO) for a failed
// write, any number after a short one.
std::string printed(const std::string &fmt, bool failed)
{
    std::string text = fmt;
    text.replace(text.find("%d"), 2, failed ? "5" : "<n>");
    return text;
}

testing::AssertionResult PrintedOnce(const std::string &out, const std::string &expected)
{
    if (!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1 &&
        line_matches(out, expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "stdout was \"" << out << "\", expected \"" << expected << "\"";
}

// ---- default sequences ------------------------------------------------------

struct Step {
    std::string bytes;
    std::string failure; // printed with errno when this write falls short
};

struct Sequence {
    const char *name;
    std::function<int()> call;
    Lines before_open;
    Lines after_open;
    Lines after_close; // on success only
    bool pause_after_first;
    std::vector<Step> steps;
};

const std::string kUartError = "write uart error %d\n";

const std::vector<Sequence> &sequences()
{
    static const std::vector<Sequence> all = {
        {"menu",
         [] { return dohonywareset(); },
         {},
         {},
         {E("dohonywareset ==========default=")},
         true,
         {{menu("DEFALT."), kUartError},
          {menu("PRECA2."), kUartError},
          {menu("PREBK299025C80."), kUartError},
          {menu("SUFCA2."), kUartError},
          {menu("SUFBK2990304."), kUartError},
          {menu("TRGSTO10000."), "write tiemout error %d\n"},
          {menu("UPECKX1."), kUartError},
          {menu("UPENSX1."), kUartError},
          {menu("C93ENA0."), kUartError},
          {menu("ISBENA1."), kUartError},
          {menu("RSSENA0."), kUartError},
          {menu("RSLENA0."), kUartError},
          {menu("RSEENA0."), kUartError},
          {menu("CPCENA1."), kUartError},
          {menu("TELENA1."), kUartError},
          {menu("PLSENA1."), kUartError}}},
        {"dm30",
         [] { return resetDM30Scanner(); },
         {E("resetDM30Scanner start")},
         {},
         {E("resetDM30Scanner end")},
         true,
         {{dm30("0D0100."), kUartError},
          {dm30("08040099025C805C8903."), "write prefix error %d\n"},
          {dm30("0805009904."), "write suffix error %d\n"},
          {dm30("0E01055000."), "write timeout error %d\n"},
          {dm30("0218011."), "write chinaPostal error %d\n"},
          {dm30("0234011."), "write maxicode error %d\n"},
          {dm30("0210011."), "write telepen error %d\n"}}},
        {"esc",
         [] { return doopticonset(); },
         {},
         {I("-----------doopticonset------------")},
         {},
         false,
         {{esc("U2"), kUartError},
          {esc("RY1B$2$3"), kUartError},
          {esc("RZ1C"), kUartError},
          {esc("B0S1Y3B3F0HEB6OGB2D5C0D9R4HNR8G0E1[D4LJS4A4GR1E4E86QR2R3R4R6E6"), kUartError},
          {esc("Z2"), kUartError}}},
    };
    return all;
}

// The transcript of a sequence up to (not including) step `upto`.
Lines sequence_head(const Sequence &seq, size_t upto)
{
    Lines l = cat({seq.before_open, {kOpenTty}, seq.after_open});
    for (size_t i = 0; i < upto; ++i) {
        l.push_back(write_line(seq.steps[i].bytes));
        if (i == 0 && seq.pause_after_first)
            l.push_back("usleep 50000");
    }
    return l;
}

void PrintTo(const Sequence &c, std::ostream *os) { *os << c.name; }

class DefaultSequence : public rig::RigTest, public testing::WithParamInterface<Sequence> {};

TEST_P(DefaultSequence, EveryFrameInOrderWithItsOnePause)
{
    const Sequence &seq = GetParam();
    auto [rc, out] = rig::captured(seq.call);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(SameLines(rig::transcript(), cat({sequence_head(seq, seq.steps.size()), {kCloseTty}, seq.after_close})));
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(devsim_slept_us(), seq.pause_after_first ? 50000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DefaultSequence, testing::ValuesIn(sequences()),
                         [](const auto &info) { return std::string(info.param.name); });

// The frame lengths the library writes are the ones the engines' manuals give.
using DefaultSequenceLengths = rig::RigTest;

TEST_F(DefaultSequenceLengths, AsTheManualsGiveThem)
{
    const std::string prefix = "write /dev/ttyHSL1 ";
    auto written = [&](const std::function<int()> &call) {
        devsim_reset();
        EXPECT_EQ(quiet(call), 0);
        std::vector<size_t> out;
        for (const std::string &line : rig::transcript({"write"}))
            out.push_back(rig::hex(line.substr(prefix.size())).size());
        return out;
    };
    EXPECT_EQ(written(dohonywareset), (std::vector<size_t>{10, 10, 18, 10, 16, 15, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}));
    EXPECT_EQ(written(resetDM30Scanner), (std::vector<size_t>{10, 24, 14, 14, 11, 11, 11}));
    EXPECT_EQ(written(doopticonset), (std::vector<size_t>{4, 10, 6, 64, 4}));
}

struct StepFailure {
    size_t sequence;
    size_t step;  // 0-based
    bool failed;  // -1 from write, else one byte short
};

std::vector<StepFailure> step_failures()
{
    std::vector<StepFailure> out;
    for (size_t s = 0; s < sequences().size(); ++s)
        for (size_t i = 0; i < sequences()[s].steps.size(); ++i)
            for (bool failed : {true, false})
                out.push_back({s, i, failed});
    return out;
}

void PrintTo(const StepFailure &f, std::ostream *os)
{
    *os << sequences()[f.sequence].name << " step " << f.step + 1 << (f.failed ? " failed" : " short");
}

class SequenceStepFails : public rig::RigTest, public testing::WithParamInterface<StepFailure> {};

TEST_P(SequenceStepFails, PrintsThatStepsTextAndSendsNothingAfterIt)
{
    const StepFailure &f = GetParam();
    const Sequence &seq = sequences()[f.sequence];
    const std::string bytes = seq.steps[f.step].bytes;
    const int length = static_cast<int>(rig::hex(bytes).size());
    const int result = f.failed ? -1 : length - 1;
    devsim_fail_tty_write(static_cast<int>(f.step) + 1, result);

    auto [rc, out] = rig::captured(seq.call);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(PrintedOnce(out.out, printed(seq.steps[f.step].failure, f.failed)));
    Lines expected = sequence_head(seq, f.step);
    expected.push_back(write_line(bytes) + " -> " + std::to_string(result));
    expected.push_back(kCloseTty);
    EXPECT_TRUE(SameLines(rig::transcript(), expected));
}

INSTANTIATE_TEST_SUITE_P(Engines, SequenceStepFails, testing::ValuesIn(step_failures()), [](const auto &info) {
    const StepFailure &f = info.param;
    return std::string(sequences()[f.sequence].name) + "_step" + std::to_string(f.step + 1) +
           (f.failed ? "_failed" : "_short");
});

// ---- single settings in a fixed block ---------------------------------------

enum class Block { Menu, Dm30, Option };

constexpr int kOwnSize = std::numeric_limits<int>::min();

struct BlockCase {
    std::string name;
    Block kind;
    Bytes payload;
    int len;       // as passed; kOwnSize: the payload's size
    bool null;     // bytes passed as NULL
    bool accepted;
};

Bytes block_bytes(Block kind, const Bytes &payload)
{
    Bytes b;
    switch (kind) {
    case Block::Menu: b = {0x16, 0x4D, 0x0D}; break;
    case Block::Dm30: b = {0x02, 0xF0, 0x03}; break;
    case Block::Option: b = {0x1B}; break;
    }
    b.insert(b.end(), payload.begin(), payload.end());
    b.push_back(kind == Block::Option ? 0x0D : 0x2E);
    b.resize(kind == Block::Option ? 257 : 64, 0x00);
    return b;
}

int call_block(Block kind, const unsigned char *bytes, int len)
{
    switch (kind) {
    case Block::Menu: return setHWProperties(bytes, len);
    case Block::Dm30: return setDM30Properties(bytes, len);
    case Block::Option: return setOptionParams(bytes, len);
    }
    return 0;
}

Bytes counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i); // 0x00 and 0x0D among them
    return b;
}

Bytes text(const std::string &t) { return Bytes(t.begin(), t.end()); }

std::vector<BlockCase> block_cases()
{
    const Bytes inner = {0x41, 0x0D, 0x00, 0x42, 0x00};
    std::vector<BlockCase> out;
    for (const auto &[kind, family] : {std::pair{Block::Menu, "menu"}, std::pair{Block::Dm30, "dm30"}}) {
        auto name = [f = family](const char *what) { return std::string(f) + "_" + what; };
        out.push_back({name("empty"), kind, {}, 0, false, true});
        out.push_back({name("text"), kind, text("232010"), kOwnSize, false, true});
        out.push_back({name("full_60"), kind, text(std::string(60, 'Z')), kOwnSize, false, true});
        out.push_back({name("cr_and_nul_inside"), kind, inner, kOwnSize, false, true});
        out.push_back({name("null_len_0"), kind, {}, 0, true, true});
        out.push_back({name("61_refused"), kind, text(std::string(61, 'Z')), kOwnSize, false, false});
        out.push_back({name("len_negative"), kind, text("AB"), -1, false, false});
        out.push_back({name("null_len_4"), kind, {}, 4, true, false});
    }
    out.push_back({"option_empty", Block::Option, {}, 0, false, true});
    out.push_back({"option_text", Block::Option, text("B0S1"), kOwnSize, false, true});
    out.push_back({"option_full_255", Block::Option, counting(255), kOwnSize, false, true});
    out.push_back({"option_cr_and_nul_inside", Block::Option, inner, kOwnSize, false, true});
    out.push_back({"option_256_refused", Block::Option, counting(256), kOwnSize, false, false});
    out.push_back({"option_len_negative", Block::Option, text("AB"), -1, false, false});
    out.push_back({"option_null_len_3", Block::Option, {}, 3, true, false});
    return out;
}

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

class SettingBlock : public rig::RigTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(SettingBlock, WrittenWholeOrRefusedUntouched)
{
    const BlockCase &c = GetParam();
    const int len = c.len == kOwnSize ? static_cast<int>(c.payload.size()) : c.len;
    const unsigned char *bytes = c.null ? nullptr : c.payload.data();
    auto [rc, out] = rig::captured([&] { return call_block(c.kind, bytes, len); });

    if (!c.accepted) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(rig::transcript(), Lines{}) << "nothing opened, written or logged";
        EXPECT_EQ(out.out, "");
        return;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.out, "");
    const Bytes block = block_bytes(c.kind, c.payload);
    Bytes wire = block;
    if (c.kind == Block::Option)
        wire.insert(wire.end(), {0x1B, 0x5A, 0x32, 0x0D}); // Z2 follows every option block
    EXPECT_EQ(rig::hex(rig::tty_bytes()), rig::hex(wire));
    Lines expected;
    switch (c.kind) {
    case Block::Menu:
        expected = {kOpenTty, write_line(rig::hex(block)), E("setHWProperties ret = 64"), kCloseTty};
        break;
    case Block::Dm30:
        expected = {kOpenTty, write_line(rig::hex(block)), E("setDM30Properties ret = 64"), kCloseTty};
        break;
    case Block::Option:
        expected = {kOpenTty,
                    "usleep 50000",
                    D("----------------==---setOptionParams--------size-=" + std::to_string(len)),
                    write_line(rig::hex(block)),
                    write_line("1b 5a 32 0d"),
                    kCloseTty};
        break;
    }
    EXPECT_TRUE(SameLines(rig::transcript(), expected));
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingBlock, testing::ValuesIn(block_cases()),
                         [](const auto &info) { return info.param.name; });

using SettingBlockEdges = rig::RigTest;

// The block edges as the engines see them, independent of the table's builder.
TEST_F(SettingBlockEdges, EmptyAndFullBlocks)
{
    EXPECT_EQ(setHWProperties(nullptr, 0), 0);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), "16 4d 0d 2e " + repeat("00", 60));

    devsim_reset();
    const Bytes sixty(60, 'Q');
    EXPECT_EQ(setDM30Properties(sixty.data(), 60), 0);
    Bytes wire = rig::tty_bytes();
    ASSERT_EQ(wire.size(), 64u);
    EXPECT_EQ(wire[63], 0x2E);
    EXPECT_EQ(wire[62], 'Q');

    devsim_reset();
    const Bytes full(255, 0x0D);
    EXPECT_EQ(setOptionParams(full.data(), 255), 0);
    wire = rig::tty_bytes();
    ASSERT_EQ(wire.size(), 257u + 4u);
    EXPECT_EQ(wire[0], 0x1B);
    EXPECT_EQ(wire[256], 0x0D);
    EXPECT_EQ(Bytes(wire.begin() + 1, wire.begin() + 256), full);
    EXPECT_EQ(rig::hex(Bytes(wire.begin() + 257, wire.end())), "1b 5a 32 0d");
}

// ---- software trigger -------------------------------------------------------

struct TriggerCase {
    int engine_type;
    int action;
};

// The command at the start of the block, as each engine family takes it.
std::string trigger_command(int type, int action)
{
    if (type == 3 || type == 6)
        return action == 0 ? "16 54 0d 2e" : "16 55 0d 2e";
    if (type == 5)
        return action == 0 ? "02 f4 03" : "02 f5 03";
    return "";
}

class Trigger : public rig::RigTest, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(Trigger, CommandInAZeroFilledBlock)
{
    const int type = std::get<0>(GetParam());
    const int action = std::get<1>(GetParam());
    auto [rc, out] = rig::captured([&] { return triggerCmd(action, type); });
    EXPECT_EQ(rc, 0);
    const std::string command = trigger_command(type, action);
    const int zeros = 64 - static_cast<int>(rig::hex(command).size());
    const std::string block = command + (command.empty() ? "" : " ") + repeat("00", zeros);
    EXPECT_TRUE(SameLines(rig::transcript(),
                          {kOpenTty,
                           E("triggerCmd action = " + std::to_string(action) + " action = " + std::to_string(type)),
                           write_line(block), E("triggerCmd ret = 64"), kCloseTty}));
    EXPECT_EQ(out.out, "");
}

INSTANTIATE_TEST_SUITE_P(Engines, Trigger,
                         testing::Combine(testing::Values(3, 5, 6, 0, 4, 7), testing::Values(0, 1, -1, 2)),
                         [](const auto &info) {
                             const int action = std::get<1>(info.param);
                             return "type" + std::to_string(std::get<0>(info.param)) + "_action" +
                                    (action < 0 ? "minus" + std::to_string(-action) : std::to_string(action));
                         });

// ---- failed block writes ----------------------------------------------------

struct BlockWriteFailure {
    const char *name;
    std::function<void()> script;
    std::function<int()> call;
    bool failed; // -1 from the write, else short
    Lines transcript;
};

const Bytes kHw = text("232010");
const std::string kHwBlock = rig::hex(block_bytes(Block::Menu, kHw));
const std::string kDmBlock = rig::hex(block_bytes(Block::Dm30, kHw));
const std::string kOptBlock = rig::hex(block_bytes(Block::Option, kHw));
const std::string kTrigBlock = "16 55 0d 2e " + repeat("00", 60);

std::vector<BlockWriteFailure> block_write_failures()
{
    auto nth = [](int n, int r) { return [=] { devsim_fail_tty_write(n, r); }; };
    auto hw = [] { return setHWProperties(kHw.data(), static_cast<int>(kHw.size())); };
    auto dm = [] { return setDM30Properties(kHw.data(), static_cast<int>(kHw.size())); };
    auto opt = [] { return setOptionParams(kHw.data(), static_cast<int>(kHw.size())); };
    auto trig = [] { return triggerCmd(1, 3); };
    const Lines opt_head = {kOpenTty, "usleep 50000", D("----------------==---setOptionParams--------size-=6")};
    const std::string trig_log = E("triggerCmd action = 1 action = 3");
    return {
        {"menu_failed", nth(1, -1), hw, true,
         {kOpenTty, write_line(kHwBlock) + " -> -1", E("setHWProperties ret = -1"), kCloseTty}},
        {"menu_short", nth(1, 63), hw, false,
         {kOpenTty, write_line(kHwBlock) + " -> 63", E("setHWProperties ret = 63"), kCloseTty}},
        {"dm30_failed", nth(1, -1), dm, true,
         {kOpenTty, write_line(kDmBlock) + " -> -1", E("setDM30Properties ret = -1"), kCloseTty}},
        {"dm30_short", nth(1, 1), dm, false,
         {kOpenTty, write_line(kDmBlock) + " -> 1", E("setDM30Properties ret = 1"), kCloseTty}},
        {"option_block_failed", nth(1, -1), opt, true,
         cat({opt_head, {write_line(kOptBlock) + " -> -1", kCloseTty}})},
        {"option_block_short", nth(1, 256), opt, false,
         cat({opt_head, {write_line(kOptBlock) + " -> 256", kCloseTty}})},
        {"option_z2_failed", nth(2, -1), opt, true,
         cat({opt_head, {write_line(kOptBlock), write_line("1b 5a 32 0d -> -1"), kCloseTty}})},
        {"option_z2_short", nth(2, 3), opt, false,
         cat({opt_head, {write_line(kOptBlock), write_line("1b 5a 32 0d -> 3"), kCloseTty}})},
        {"trigger_failed", nth(1, -1), trig, true,
         {kOpenTty, trig_log, write_line(kTrigBlock) + " -> -1", E("triggerCmd ret = -1"), kCloseTty}},
        {"trigger_short", nth(1, 10), trig, false,
         {kOpenTty, trig_log, write_line(kTrigBlock) + " -> 10", E("triggerCmd ret = 10"), kCloseTty}},
    };
}

void PrintTo(const BlockWriteFailure &c, std::ostream *os) { *os << c.name; }

class BlockWriteFails : public rig::RigTest, public testing::WithParamInterface<BlockWriteFailure> {};

TEST_P(BlockWriteFails, CountLoggedThenErrorPrinted)
{
    const BlockWriteFailure &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(PrintedOnce(out.out, printed(kUartError, c.failed)));
    EXPECT_TRUE(SameLines(rig::transcript(), c.transcript));
}

INSTANTIATE_TEST_SUITE_P(Engines, BlockWriteFails, testing::ValuesIn(block_write_failures()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the command port missing -----------------------------------------------

struct MissingPortCase {
    const char *name;
    std::function<int()> call;
    const char *out;
    Lines transcript;
};

const std::vector<std::string> kMinjie = {"32 76 01", "21 51 43 01", "21 51 c1 00 01 02", "21 51 c2 00 01 04"};
const std::string kZdwVersion = "ff 4d 0d 38 33 31 30 31 33 33 2e";
const std::string kZdwStart = I("----------------==---doack_zdw  start------------");
const std::string kZdwEnd = I("----------------==---doack_zdw  end------------");
const std::string kVersionStart = I("----------------==---dogetzdwversion start------------");
const std::string kVersionEnd = I("----------------==---dogetzdwversion end------------");
const std::string kMinjieEntry = E("[dominjiedefaultset......");

void PrintTo(const MissingPortCase &c, std::ostream *os) { *os << c.name; }

class PortMissing : public rig::RigTest, public testing::WithParamInterface<MissingPortCase> {};

TEST_P(PortMissing, FailsWithoutSendingAnything)
{
    const MissingPortCase &c = GetParam();
    devsim_set_present(DEVSIM_TTY, 0);
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(SameLines(rig::transcript(), c.transcript));
    EXPECT_EQ(rig::tty_bytes().size(), 0u);
}

const char *const kOpenError = "open uart error 2\n";
const unsigned char kSetting[] = {'A', 'B'};

INSTANTIATE_TEST_SUITE_P(
    Engines, PortMissing,
    testing::Values(
        MissingPortCase{"dohonywareset", [] { return dohonywareset(); }, kOpenError, {kPortMissing}},
        MissingPortCase{"setHWProperties", [] { return setHWProperties(kSetting, 2); }, kOpenError, {kPortMissing}},
        MissingPortCase{"resetDM30Scanner", [] { return resetDM30Scanner(); }, kOpenError,
                        {E("resetDM30Scanner start"), kPortMissing}},
        MissingPortCase{"setDM30Properties", [] { return setDM30Properties(kSetting, 2); }, kOpenError,
                        {kPortMissing}},
        MissingPortCase{"triggerCmd", [] { return triggerCmd(0, 3); }, kOpenError, {kPortMissing}},
        MissingPortCase{"doopticonset", [] { return doopticonset(); }, kOpenError, {kPortMissing}},
        MissingPortCase{"setOptionParams", [] { return setOptionParams(kSetting, 2); }, kOpenError,
                        {kPortMissing}},
        MissingPortCase{"doack_zdw", [] { return doack_zdw(); }, kOpenError, {kZdwStart, kPortMissing}},
        // the handshaked writes report their failed opens in the log
        MissingPortCase{"dogetzdwversion", [] { return dogetzdwversion(); }, "",
                        cat({{kVersionStart, "sleep 1"}, cfg_missing(), {"sleep 1", kVersionEnd}})},
        MissingPortCase{"dominjiedefaultset", [] { return dominjiedefaultset(); }, "",
                        cat({{kMinjieEntry}, cfg_missing(), cfg_missing(), cfg_missing(), cfg_missing()})}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- zdw --------------------------------------------------------------------

using Zdw = rig::RigTest;

// The byte follows the rise of RTS at once, CTS or not; the second dump shows
// the word with RTS cleared and every other bit kept.
TEST_F(Zdw, AckSentWithRtsRaisedWithoutWaitingForCts)
{
    devsim_set_cts_after(-1);
    size_t from = raise_dtr();
    auto [rc, out] = rig::captured([] { return doack_zdw(); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(SameLines(since(from), {kZdwStart, kOpenTty, "TIOCMGET 0x2", "TIOCMSET 0x6", write_line("04"),
                                        "TCSBRK 1", "TIOCMSET 0x2", kCloseTty, kZdwEnd}));
    EXPECT_EQ(out.err, "Flags are 2.\nSetting 6.\nSetting 2.\n");
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(devsim_slept_us(), 0);
}

TEST_F(Zdw, AckWriteFailureIsReported)
{
    devsim_fail_tty_write(1, -1);
    auto [rc, out] = rig::captured([] { return doack_zdw(); });
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(SameLines(rig::transcript(), {kZdwStart, kOpenTty, "TIOCMGET 0x0", "TIOCMSET 0x4",
                                              write_line("04 -> -1"), "TCSBRK 1", "TIOCMSET 0x0", kCloseTty,
                                              kZdwEnd}));
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
    EXPECT_EQ(out.out, "");
}

// Failed modem-line requests are not looked at.
TEST_F(Zdw, AckIgnoresModemLineFailures)
{
    devsim_fail_modem(1);
    auto [rc, out] = rig::captured([] { return doack_zdw(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rig::tty_bytes(), Bytes{0x04});
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
}

TEST_F(Zdw, VersionRequestBetweenTheTwoPauses)
{
    auto [rc, out] = rig::captured([] { return dogetzdwversion(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
    EXPECT_TRUE(SameLines(rig::transcript(), cat({{kVersionStart, "sleep 1"}, cfg(kZdwVersion), {"sleep 1", kVersionEnd}})));
    EXPECT_EQ(devsim_slept_us(), 2000000);
}

TEST_F(Zdw, VersionRequestFailureKeepsBothPauses)
{
    devsim_fail_tty_write(1, 5);
    auto [rc, out] = rig::captured([] { return dogetzdwversion(); });
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(SameLines(rig::transcript(),
                          cat({{kVersionStart, "sleep 1"}, cfg(kZdwVersion, " -> 5"), {"sleep 1", kVersionEnd}})));
    EXPECT_EQ(devsim_slept_us(), 2000000);
}

// ---- minjie -----------------------------------------------------------------

class Minjie : public rig::RigTest, public testing::WithParamInterface<int> {};

// Parameter: the command whose write fails (0: none).
TEST_P(Minjie, FourHandshakedWritesWhateverFails)
{
    const int failing = GetParam();
    if (failing)
        devsim_fail_tty_write(failing, -1);
    auto [rc, out] = rig::captured([] { return dominjiedefaultset(); });
    EXPECT_EQ(rc, failing ? -1 : 0);
    EXPECT_EQ(out.out, "");
    Lines expected = {kMinjieEntry};
    for (int i = 0; i < 4; ++i)
        expected = cat({expected, cfg(kMinjie[static_cast<size_t>(i)], i + 1 == failing ? " -> -1" : "")});
    EXPECT_TRUE(SameLines(rig::transcript(), expected));
    EXPECT_EQ(devsim_slept_us(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Minjie, testing::Values(0, 1, 2, 3, 4), [](const auto &info) {
    return info.param ? "command" + std::to_string(info.param) + "_fails" : std::string("all_sent");
});

} // namespace
