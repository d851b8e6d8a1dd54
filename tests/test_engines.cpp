// The engines that are not SSI: menu-command, DM30, the software trigger,
// ESC-command, zdw and minjie, as their bytes reach the simulated UART; at
// the end, what each family writes to the log.
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "expect_lines.h"
#include "log_table.h"

namespace {

using namespace expect;
using Bytes = std::vector<std::uint8_t>;

std::string ascii(const std::string &text)
{
    // Turns text into its bytes and renders them with rig::hex, so the result compares directly
    // with the hex in the device transcript, e.g. "16 4d 0d" as written by the menu frame helper
    // below.
    return rig::hex(Bytes(text.begin(), text.end()));
}

// A menu-command frame: the three-byte header 16 4d 0d, then the command text as given, so
// menu("DEFALT.") is the header followed by the hex of the seven characters, the trailing '.'
// included.
std::string menu(const std::string &text) { return "16 4d 0d " + ascii(text); }
// A DM30 frame: the header 02 f0 03, then the command text with no terminator added; any '.' comes
// from the text itself.
std::string dm30(const std::string &text) { return "02 f0 03 " + ascii(text); }
// An ESC-command frame wraps the text between 0x1B and a carriage return (0x0D).
std::string esc(const std::string &text) { return "1b " + ascii(text) + " 0d"; }

// The transcript line the simulated device records for one write to the command tty; a failing
// write gets " -> result" appended by the callers.
std::string write_line(const std::string &bytes) { return "write /dev/ttyHSL1 " + bytes; }

const std::string kCloseTty = "close /dev/ttyHSL1";
// The only event expected when the command tty is absent: the open, failing with -1 and ENOENT.
const std::string kPortMissing = kOpenTty + " -> -1 ENOENT";

// A step text as printed with errno: 5 (EIO) for a failed write, any number
// after a short one.
std::string printed(const std::string &text, bool failed) { return text + (failed ? "5" : "<n>") + "\n"; }

// Passes only when stdout is a single line that matches the expected pattern, where "<n>" from
// printed stands for any number.
testing::AssertionResult PrintedOnce(const std::string &out, const std::string &expected)
{
    // The newline must be both the last character and the first one found, so empty output or a
    // second line fails even if the first line matches.
    if (!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1 &&
        line_matches(out, expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "stdout was \"" << out << "\", expected \"" << expected << "\"";
}

// ---- default sequences ------------------------------------------------------

struct Step {
    // The hex text of one frame as it must reach the tty.
    std::string bytes;
    std::string failure = texts::kWriteUartError; // printed with errno when this write falls short
};

// One default sequence: the function that sends it, whether a 50 ms pause follows the first frame,
// and its frames in the order they must go out.
struct Sequence {
    const char *name;
    std::function<int()> call;
    bool pause_after_first;
    std::vector<Step> steps;
};

// Built once and returned by reference, so StepFailure can name a sequence by its index and
// PrintTo can look the name back up. Menu has 16 frames, DM30 7 and ESC 5.
const std::vector<Sequence> &sequences()
{
    static const std::vector<Sequence> all = {
        {"menu",
         [] { return dohonywareset(); },
         true,
         {{menu("DEFALT.")},
          {menu("PRECA2.")},
          {menu("PREBK299025C80.")},
          {menu("SUFCA2.")},
          {menu("SUFBK2990304.")},
          {menu("TRGSTO10000."), texts::kMenuTimeoutWriteError},
          {menu("UPECKX1.")},
          {menu("UPENSX1.")},
          {menu("C93ENA0.")},
          {menu("ISBENA1.")},
          {menu("RSSENA0.")},
          {menu("RSLENA0.")},
          {menu("RSEENA0.")},
          {menu("CPCENA1.")},
          {menu("TELENA1.")},
          {menu("PLSENA1.")}}},
        {"dm30",
         [] { return resetDM30Scanner(); },
         true,
         {{dm30("0D0100.")},
          {dm30("08040099025C805C8903."), texts::kDm30PrefixWriteError},
          {dm30("0805009904."), texts::kDm30SuffixWriteError},
          {dm30("0E01055000."), texts::kDm30TimeoutWriteError},
          {dm30("0218011."), texts::kDm30ChinaPostalWriteError},
          {dm30("0234011."), texts::kDm30MaxicodeWriteError},
          {dm30("0210011."), texts::kDm30TelepenWriteError}}},
        {"esc",
         [] { return doopticonset(); },
         false,
         {{esc("U2")},
          {esc("RY1B$2$3")},
          {esc("RZ1C")},
          {esc("B0S1Y3B3F0HEB6OGB2D5C0D9R4HNR8G0E1[D4LJS4A4GR1E4E86QR2R3R4R6E6")},
          {esc("Z2")}}},
    };
    return all;
}

// The device events of a sequence up to (not including) step `upto`.
Lines sequence_head(const Sequence &seq, size_t upto)
{
    // Example: for menu with upto 2 this gives the open, frame 1, "usleep 50000", frame 2; with
    // upto 0 only the open, because a failure at the first frame comes before the pause.
    Lines l = {kOpenTty};
    for (size_t i = 0; i < upto; ++i) {
        l.push_back(write_line(seq.steps[i].bytes));
        if (i == 0 && seq.pause_after_first)
            l.push_back("usleep 50000");
    }
    return l;
}

// Lets gtest print a parameter by name rather than dumping the std::function inside it.
void PrintTo(const Sequence &c, std::ostream *os) { *os << c.name; }

class DefaultSequence : public rig::RigTest, public testing::WithParamInterface<Sequence> {};

TEST_P(DefaultSequence, EveryFrameInOrderWithItsOnePause)
{
    const Sequence &seq = GetParam();
    // rig::captured runs the call and returns its result together with what it printed on stdout
    // and stderr.
    auto [rc, out] = rig::captured(seq.call);
    EXPECT_EQ(rc, 0);
    // The full transcript: the open, every frame with the one pause after the first where the
    // sequence has it, then the close.
    EXPECT_TRUE(SameLines(rig::device_events(), cat({sequence_head(seq, seq.steps.size()), {kCloseTty}})));
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    // The total slept time equals that single pause, so no other sleep may creep in, and the ESC
    // sequence may not sleep at all.
    EXPECT_EQ(devsim_slept_us(), seq.pause_after_first ? 50000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DefaultSequence, testing::ValuesIn(sequences()),
                         [](const auto &info) { return std::string(info.param.name); });

// Names a failing step by indices into sequences() rather than holding a copy of the sequence.
struct StepFailure {
    size_t sequence;
    size_t step;  // 0-based
    bool failed;  // -1 from write, else one byte short
};

// The steps whose failure shows something of its own: the first (before the
// pause), every step with a text of its own, the last. The steps between
// differ from these by their index alone.
std::vector<StepFailure> step_failures()
{
    // Each kept step yields two cases, a write returning -1 and a write one byte short.
    std::vector<StepFailure> out;
    for (size_t s = 0; s < sequences().size(); ++s) {
        const std::vector<Step> &steps = sequences()[s].steps;
        for (size_t i = 0; i < steps.size(); ++i) {
            // Skips a middle step that uses the generic write-error text. Menu keeps steps 1, 6
            // and 16, DM30 keeps all seven (steps 2 to 7 have texts of their own), ESC keeps steps
            // 1 and 5: 12 steps, 24 cases.
            if (i != 0 && i + 1 != steps.size() && steps[i].failure == texts::kWriteUartError)
                continue;
            for (bool failed : {true, false})
                out.push_back({s, i, failed});
        }
    }
    return out;
}

// Steps are shown 1-based, matching the test names, e.g. "menu step 6 short".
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
    // Here rig::hex takes the hex text back to bytes, so size() is the frame's byte count; the
    // same use gives 4 for "16 54 0d 2e" in trigger_block.
    const int length = static_cast<int>(rig::hex(bytes).size());
    // A short write reports one byte fewer than the frame holds.
    const int result = f.failed ? -1 : length - 1;
    // The step's 0-based index plus one picks the nth tty write, which returns `result` instead of
    // the full count.
    devsim_fail_tty_write(static_cast<int>(f.step) + 1, result);

    auto [rc, out] = rig::captured(seq.call);
    EXPECT_EQ(rc, -1);
    // The step's own text must be printed once, with 5 after a -1 write and any number after a
    // short one.
    EXPECT_TRUE(PrintedOnce(out.out, printed(seq.steps[f.step].failure, f.failed)));
    // Events up to the failing step, then the failing write annotated with what it returned, then
    // the close: nothing after the failed frame may be sent.
    Lines expected = sequence_head(seq, f.step);
    expected.push_back(write_line(bytes) + " -> " + std::to_string(result));
    expected.push_back(kCloseTty);
    EXPECT_TRUE(SameLines(rig::device_events(), expected));
}

// Names such as "menu_step6_short"; the step is shown 1-based as in PrintTo.
INSTANTIATE_TEST_SUITE_P(Engines, SequenceStepFails, testing::ValuesIn(step_failures()), [](const auto &info) {
    const StepFailure &f = info.param;
    return std::string(sequences()[f.sequence].name) + "_step" + std::to_string(f.step + 1) +
           (f.failed ? "_failed" : "_short");
});

// ---- single settings in a fixed block ---------------------------------------

enum class Block { Menu, Dm30, Option };

// A sentinel meaning "pass the payload's size". INT_MIN is never a length under test, because the
// negative case passes -1.
constexpr int kOwnSize = std::numeric_limits<int>::min();

struct BlockCase {
    std::string name;
    Block kind;
    Bytes payload;
    // Resolved to the payload's size when it holds kOwnSize.
    int len;       // as passed; kOwnSize: the payload's size
    // Together with len, covers both a NULL pointer with zero length and a NULL pointer claiming
    // bytes.
    bool null;     // bytes passed as NULL
    // When false, the call must return -1 before touching the device; when true, it must return 0
    // and send the block.
    bool accepted;
};

// The exact block an accepted setting must send: the header, the payload untouched, a terminator
// (0x0D for option blocks, 0x2E for the others), then zeros up to a fixed size. Example: menu with
// "232010" is 3 + 6 + 1 = 10 bytes followed by 54 zeros, 64 in all.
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
    // The sizes give the payload limits the cases rely on: 3 + 60 + 1 = 64 for menu and DM30, 1 +
    // 255 + 1 = 257 for option blocks. resize would cut a longer block short, but only accepted
    // cases are built through it.
    b.resize(kind == Block::Option ? 257 : 64, 0x00);
    return b;
}

// Sends the same bytes and length to whichever setter the block kind names.
int call_block(Block kind, const unsigned char *bytes, int len)
{
    switch (kind) {
    case Block::Menu: return setHWProperties(bytes, len);
    case Block::Dm30: return setDM30Properties(bytes, len);
    case Block::Option: return setOptionParams(bytes, len);
    }
    // Not reached for the three enum values; it only keeps every path returning a value.
    return 0;
}

// Bytes 0, 1, 2, ... n-1, so a full option payload holds every byte value a terminator or a C
// string end could be confused with.
Bytes counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i); // 0x00 and 0x0D among them
    return b;
}

Bytes text(const std::string &t) { return Bytes(t.begin(), t.end()); }

// The refused cases double as the log table's "refused" rows, so changing one changes both suites.
std::vector<BlockCase> block_cases()
{
    // A CR and NULs inside the payload must be sent as given, not taken as an end of the data.
    const Bytes inner = {0x41, 0x0D, 0x00, 0x42, 0x00};
    std::vector<BlockCase> out;
    // Menu and DM30 get the same eight cases, each named after its family, e.g. "dm30_full_60".
    for (const auto &[kind, family] : {std::pair{Block::Menu, "menu"}, std::pair{Block::Dm30, "dm30"}}) {
        auto name = [f = family](const char *what) { return std::string(f) + "_" + what; };
        out.push_back({name("empty"), kind, {}, 0, false, true});
        out.push_back({name("text"), kind, text("232010"), kOwnSize, false, true});
        out.push_back({name("full_60"), kind, text(std::string(60, 'Z')), kOwnSize, false, true});
        out.push_back({name("cr_and_nul_inside"), kind, inner, kOwnSize, false, true});
        // NULL with length 0 is accepted and sends the bare header and terminator; NULL with
        // length 4 is refused.
        out.push_back({name("null_len_0"), kind, {}, 0, true, true});
        // One byte past the 60 that fill a 64-byte block.
        out.push_back({name("61_refused"), kind, text(std::string(61, 'Z')), kOwnSize, false, false});
        out.push_back({name("len_negative"), kind, text("AB"), -1, false, false});
        out.push_back({name("null_len_4"), kind, {}, 4, true, false});
    }
    // Option blocks take up to 255 payload bytes; the 256 case is the first refused.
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
    // Resolves the kOwnSize sentinel, so a payload of "AB" with len -1 is still passed as -1.
    const int len = c.len == kOwnSize ? static_cast<int>(c.payload.size()) : c.len;
    const unsigned char *bytes = c.null ? nullptr : c.payload.data();
    auto [rc, out] = rig::captured([&] { return call_block(c.kind, bytes, len); });

    // A refused setting may not even open the port: the transcript must be empty, not just free of
    // writes.
    if (!c.accepted) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(rig::device_events(), Lines{}) << "nothing opened or written";
        EXPECT_EQ(out.out, "");
        return;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.out, "");
    // The whole fixed-size block must be written, zero padding included, not only the payload and
    // terminator.
    const Bytes block = block_bytes(c.kind, c.payload);
    Bytes wire = block;
    if (c.kind == Block::Option)
        wire.insert(wire.end(), {0x1B, 0x5A, 0x32, 0x0D}); // Z2 follows every option block
    // rig::tty_bytes joins every write, so this checks the bytes themselves while SameLines checks
    // how they were split into writes.
    EXPECT_EQ(rig::hex(rig::tty_bytes()), rig::hex(wire));
    // Option blocks pause after the open and before the first write, then send the block and Z2 as
    // two separate writes; menu and DM30 send their block in one write with no pause.
    const Lines expected = c.kind == Block::Option
                               ? Lines{kOpenTty, "usleep 50000", write_line(rig::hex(block)),
                                       write_line("1b 5a 32 0d"), kCloseTty}
                               : Lines{kOpenTty, write_line(rig::hex(block)), kCloseTty};
    EXPECT_TRUE(SameLines(rig::device_events(), expected));
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingBlock, testing::ValuesIn(block_cases()),
                         [](const auto &info) { return info.param.name; });

// ---- software trigger -------------------------------------------------------

struct TriggerCase {
    // engine_type and action, in the order the case table lists them; triggerCmd itself takes
    // action first.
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

// The whole block: the command, zeros up to 64 bytes.
std::string trigger_block(int type, int action)
{
    const std::string command = trigger_command(type, action);
    // Example: "16 54 0d 2e" is 4 bytes, leaving 60 zeros; with no command the block is 64 zeros.
    const int zeros = 64 - static_cast<int>(rig::hex(command).size());
    // The joining space is left out when there is no command, so the all-zero block does not start
    // with a space.
    return command + (command.empty() ? "" : " ") + repeat("00", zeros);
}

class Trigger : public rig::RigTest, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(Trigger, CommandInAZeroFilledBlock)
{
    const int type = std::get<0>(GetParam());
    const int action = std::get<1>(GetParam());
    // The arguments go in swapped order relative to the parameter tuple: action first, then type.
    auto [rc, out] = rig::captured([&] { return triggerCmd(action, type); });
    EXPECT_EQ(rc, 0);
    // Every type, even one without a command, produces exactly one 64-byte write between open and
    // close.
    EXPECT_TRUE(SameLines(rig::device_events(), {kOpenTty, write_line(trigger_block(type, action)), kCloseTty}));
    EXPECT_EQ(out.out, "");
}

// Six types by four actions gives 24 cases, covering both command families, the types with no
// command and out-of-range actions.
INSTANTIATE_TEST_SUITE_P(Engines, Trigger,
                         testing::Combine(testing::Values(3, 5, 6, 0, 4, 7), testing::Values(0, 1, -1, 2)),
                         [](const auto &info) {
                             // A negative action becomes "minus1", since gtest test names may hold
                             // only letters, digits and underscores.
                             const int action = std::get<1>(info.param);
                             return "type" + std::to_string(std::get<0>(info.param)) + "_action" +
                                    (action < 0 ? "minus" + std::to_string(-action) : std::to_string(action));
                         });

// ---- failed block writes ----------------------------------------------------

struct BlockWriteFailure {
    // Each case arms one failing write, runs one setter or the trigger, and lists the exact
    // transcript expected.
    const char *name;
    // Run inside the test body rather than when the table is built at instantiation, so the
    // failure is armed for that test only.
    std::function<void()> script;
    std::function<int()> call;
    bool failed; // -1 from the write, else short
    Lines transcript;
};

// A six-byte payload; its menu and DM30 blocks are 64 bytes and its option block 257, the counts
// the short cases stay under.
const Bytes kHw = text("232010");
const std::string kHwBlock = rig::hex(block_bytes(Block::Menu, kHw));
const std::string kDmBlock = rig::hex(block_bytes(Block::Dm30, kHw));
const std::string kOptBlock = rig::hex(block_bytes(Block::Option, kHw));
// The block triggerCmd(1, 3) sends: action 1 on type 3 selects 16 55 0d 2e, then 60 zeros.
const std::string kTrigBlock = "16 55 0d 2e " + repeat("00", 60);

std::vector<BlockWriteFailure> block_write_failures()
{
    // Wraps the failure setup in a closure so it can be run later, inside the test.
    auto nth = [](int n, int r) { return [=] { devsim_fail_tty_write(n, r); }; };
    auto hw = [] { return setHWProperties(kHw.data(), static_cast<int>(kHw.size())); };
    auto dm = [] { return setDM30Properties(kHw.data(), static_cast<int>(kHw.size())); };
    auto opt = [] { return setOptionParams(kHw.data(), static_cast<int>(kHw.size())); };
    auto trig = [] { return triggerCmd(1, 3); };
    // Option blocks pause before their first write, so every option transcript starts with the
    // open and the pause.
    const Lines opt_head = {kOpenTty, "usleep 50000"};
    // Option cases fail either the block (write 1) or the Z2 that follows it (write 2); when the
    // Z2 fails, the block before it has gone out whole. Short counts such as 63, 1, 256, 3 and 10
    // are all below the write's full size.
    return {
        {"menu_failed", nth(1, -1), hw, true, {kOpenTty, write_line(kHwBlock) + " -> -1", kCloseTty}},
        {"menu_short", nth(1, 63), hw, false, {kOpenTty, write_line(kHwBlock) + " -> 63", kCloseTty}},
        {"dm30_failed", nth(1, -1), dm, true, {kOpenTty, write_line(kDmBlock) + " -> -1", kCloseTty}},
        {"dm30_short", nth(1, 1), dm, false, {kOpenTty, write_line(kDmBlock) + " -> 1", kCloseTty}},
        {"option_block_failed", nth(1, -1), opt, true,
         cat({opt_head, {write_line(kOptBlock) + " -> -1", kCloseTty}})},
        {"option_block_short", nth(1, 256), opt, false,
         cat({opt_head, {write_line(kOptBlock) + " -> 256", kCloseTty}})},
        {"option_z2_failed", nth(2, -1), opt, true,
         cat({opt_head, {write_line(kOptBlock), write_line("1b 5a 32 0d -> -1"), kCloseTty}})},
        {"option_z2_short", nth(2, 3), opt, false,
         cat({opt_head, {write_line(kOptBlock), write_line("1b 5a 32 0d -> 3"), kCloseTty}})},
        {"trigger_failed", nth(1, -1), trig, true, {kOpenTty, write_line(kTrigBlock) + " -> -1", kCloseTty}},
        {"trigger_short", nth(1, 10), trig, false, {kOpenTty, write_line(kTrigBlock) + " -> 10", kCloseTty}},
    };
}

void PrintTo(const BlockWriteFailure &c, std::ostream *os) { *os << c.name; }

class BlockWriteFails : public rig::RigTest, public testing::WithParamInterface<BlockWriteFailure> {};

TEST_P(BlockWriteFails, ErrorPrintedAndNothingMoreSent)
{
    const BlockWriteFailure &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, -1);
    // Every block write here, trigger included, prints the generic write-error text rather than a
    // step-specific one.
    EXPECT_TRUE(PrintedOnce(out.out, printed(texts::kWriteUartError, c.failed)));
    EXPECT_TRUE(SameLines(rig::device_events(), c.transcript));
}

INSTANTIATE_TEST_SUITE_P(Engines, BlockWriteFails, testing::ValuesIn(block_write_failures()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the command port missing -----------------------------------------------

struct MissingPortCase {
    const char *name;
    std::function<int()> call;
    std::string out;
    Lines transcript;
};

// The four minjie commands in the order they must be sent.
const std::vector<std::string> kMinjie = {"32 76 01", "21 51 43 01", "21 51 c1 00 01 02", "21 51 c2 00 01 04"};
// The bytes of the zdw version request, as the handshaked write sends them.
const std::string kZdwVersion = "ff 4d 0d 38 33 31 30 31 33 33 2e";

void PrintTo(const MissingPortCase &c, std::ostream *os) { *os << c.name; }

class PortMissing : public rig::RigTest, public testing::WithParamInterface<MissingPortCase> {};

TEST_P(PortMissing, FailsWithoutSendingAnything)
{
    const MissingPortCase &c = GetParam();
    // With the tty marked absent, every open of it fails with ENOENT.
    devsim_set_present(DEVSIM_TTY, 0);
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, -1);
    // Functions that open the port themselves print the open error; the handshaked ones print
    // nothing and leave the failure to the log.
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(SameLines(rig::device_events(), c.transcript));
    // Not one byte may reach the tty when its open has failed.
    EXPECT_EQ(rig::tty_bytes().size(), 0u);
}

// The open-error text followed by errno 2, the ENOENT the absent tty yields.
const std::string kOpenError = texts::kOpenUartError + "2\n";
// A valid two-byte payload, so the setters get past their argument checks and fail only at the
// open.
const unsigned char kSetting[] = {'A', 'B'};

// The handshaked cases show each of their writes attempting its own open: one around the zdw
// version request (still between its two sleeps), four for minjie.
INSTANTIATE_TEST_SUITE_P(
    Engines, PortMissing,
    testing::Values(
        MissingPortCase{"dohonywareset", [] { return dohonywareset(); }, kOpenError, {kPortMissing}},
        MissingPortCase{"setHWProperties", [] { return setHWProperties(kSetting, 2); }, kOpenError, {kPortMissing}},
        MissingPortCase{"resetDM30Scanner", [] { return resetDM30Scanner(); }, kOpenError, {kPortMissing}},
        MissingPortCase{"setDM30Properties", [] { return setDM30Properties(kSetting, 2); }, kOpenError,
                        {kPortMissing}},
        MissingPortCase{"triggerCmd", [] { return triggerCmd(0, 3); }, kOpenError, {kPortMissing}},
        MissingPortCase{"doopticonset", [] { return doopticonset(); }, kOpenError, {kPortMissing}},
        MissingPortCase{"setOptionParams", [] { return setOptionParams(kSetting, 2); }, kOpenError,
                        {kPortMissing}},
        MissingPortCase{"doack_zdw", [] { return doack_zdw(); }, kOpenError, {kPortMissing}},
        // the handshaked writes print nothing: they report their failed opens in the log
        MissingPortCase{"dogetzdwversion", [] { return dogetzdwversion(); }, "",
                        cat({{"sleep 1"}, cfg_missing(), {"sleep 1"}})},
        MissingPortCase{"dominjiedefaultset", [] { return dominjiedefaultset(); }, "",
                        cat({cfg_missing(), cfg_missing(), cfg_missing(), cfg_missing()})}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- zdw --------------------------------------------------------------------

using Zdw = rig::RigTest;

// The byte follows the rise of RTS at once, CTS or not; the second dump shows
// the word with RTS cleared and every other bit kept.
TEST_F(Zdw, AckSentWithRtsRaisedWithoutWaitingForCts)
{
    devsim_set_cts_after(-1);
    // Raising DTR first makes the modem word read back as 0x2; adding RTS (0x4) gives 0x6 and
    // clearing it restores 0x2, so only RTS may change. `from` skips the events of raising DTR.
    size_t from = raise_dtr();
    auto [rc, out] = rig::captured([] { return doack_zdw(); });
    EXPECT_EQ(rc, 0);
    // The byte is written right after RTS rises, then TCSBRK 1 (the drain request behind tcdrain)
    // waits for it to leave before RTS is cleared.
    EXPECT_TRUE(SameLines(since(from), {kOpenTty, "TIOCMGET 0x2", "TIOCMSET 0x6", write_line("04"), "TCSBRK 1",
                                        "TIOCMSET 0x2", kCloseTty}));
    // stderr mirrors the modem word read and the two words set.
    EXPECT_EQ(out.err, "Flags are 2.\nSetting 6.\nSetting 2.\n");
    EXPECT_EQ(out.out, "");
    // The ack does not sleep while waiting on the line.
    EXPECT_EQ(devsim_slept_us(), 0);
}

TEST_F(Zdw, AckWriteFailureIsReported)
{
    devsim_fail_tty_write(1, -1);
    auto [rc, out] = rig::captured([] { return doack_zdw(); });
    EXPECT_EQ(rc, -1);
    // A failed write is still followed by the drain, the RTS clear and the close; only the result
    // becomes -1.
    EXPECT_TRUE(SameLines(rig::device_events(), {kOpenTty, "TIOCMGET 0x0", "TIOCMSET 0x4", write_line("04 -> -1"),
                                                 "TCSBRK 1", "TIOCMSET 0x0", kCloseTty}));
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
    // Unlike the block writers, the ack prints no write error on stdout.
    EXPECT_EQ(out.out, "");
}

// Failed modem-line requests are not looked at.
TEST_F(Zdw, AckIgnoresModemLineFailures)
{
    // Modem-line requests fail from here on, yet the byte goes out, the result stays 0, and stderr
    // matches an ack with no DTR raised.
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
    // The version request toggles RTS the same way the ack does.
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
    // The handshaked write sits between two one-second sleeps.
    EXPECT_TRUE(SameLines(rig::device_events(), cat({{"sleep 1"}, cfg(kZdwVersion), {"sleep 1"}})));
    // Two seconds in all, the two sleeps and nothing else.
    EXPECT_EQ(devsim_slept_us(), 2000000);
}

TEST_F(Zdw, VersionRequestFailureKeepsBothPauses)
{
    // The first write returns 5 of the 11 bytes.
    devsim_fail_tty_write(1, 5);
    auto [rc, out] = rig::captured([] { return dogetzdwversion(); });
    EXPECT_EQ(rc, -1);
    // A short request still keeps the second sleep; only the write's line is annotated.
    EXPECT_TRUE(SameLines(rig::device_events(), cat({{"sleep 1"}, cfg(kZdwVersion, " -> 5"), {"sleep 1"}})));
    EXPECT_EQ(devsim_slept_us(), 2000000);
}

// ---- minjie -----------------------------------------------------------------

class Minjie : public rig::RigTest, public testing::WithParamInterface<int> {};

// Parameter: the command whose write fails (0: none).
TEST_P(Minjie, FourHandshakedWritesWhateverFails)
{
    // 1 to 4 pick which of the four commands fails; 0 lets all four through.
    const int failing = GetParam();
    if (failing)
        devsim_fail_tty_write(failing, -1);
    auto [rc, out] = rig::captured([] { return dominjiedefaultset(); });
    EXPECT_EQ(rc, failing ? -1 : 0);
    EXPECT_EQ(out.out, "");
    Lines expected;
    for (int i = 0; i < 4; ++i)
        expected = cat({expected, cfg(kMinjie[static_cast<size_t>(i)], i + 1 == failing ? " -> -1" : "")});
    EXPECT_TRUE(SameLines(rig::device_events(), expected));
    // Unlike the zdw version request, minjie does not sleep.
    EXPECT_EQ(devsim_slept_us(), 0);
}

// Five cases: none failing, then each command failing in turn.
INSTANTIATE_TEST_SUITE_P(Engines, Minjie, testing::Values(0, 1, 2, 3, 4), [](const auto &info) {
    return info.param ? "command" + std::to_string(info.param) + "_fails" : std::string("all_sent");
});

// ---- log compatibility ------------------------------------------------------

using logtable::D;
using logtable::E;
using logtable::I;
using logtable::Row;
using namespace texts;

// The same deferred failure setup as `nth`, for the log rows.
std::function<void()> fail_write(int nth, int result)
{
    return [=] { devsim_fail_tty_write(nth, result); };
}

// Marks the tty absent when the row's setup runs, so every open fails with ENOENT.
std::function<void()> port_missing()
{
    return [] { devsim_set_present(DEVSIM_TTY, 0); };
}

// The settings a family refuses before opening anything, from the block
// table: none of them logs.
std::vector<Row> refused_rows(Block kind)
{
    // Reuses the refused cases from the block table; each expects an empty log.
    std::vector<Row> out;
    for (const BlockCase &c : block_cases()) {
        if (c.kind != kind || c.accepted)
            continue;
        // Captures the case by value because block_cases() returns a temporary vector that is gone
        // before the row runs.
        out.push_back({c.name, {}, [c] {
                           const int len = c.len == kOwnSize ? static_cast<int>(c.payload.size()) : c.len;
                           return call_block(c.kind, c.null ? nullptr : c.payload.data(), len);
                       },
                       {}});
    }
    return out;
}

// Takes rows by value, appends `more` and returns the result, so the caller's lists stay
// unchanged.
std::vector<Row> with(std::vector<Row> rows, const std::vector<Row> &more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The same 64-byte menu block as kHwBlock, so a full write logs 64.
auto hw_setting = [] { return setHWProperties(kHw.data(), static_cast<int>(kHw.size())); };
auto dm30_setting = [] { return setDM30Properties(kHw.data(), static_cast<int>(kHw.size())); };

// menu-command: the default sequence logs once, at the end, and only when
// every frame went out; a setting logs the count its write returned.
std::vector<Row> menu_log_rows()
{
    // The count is appended as text after the setting-count text, e.g. "64", "-1" or "63".
    auto ret = [](const std::string &n) { return E(kMenuSettingCount + n); };
    // A failure at the sixth frame logs nothing, showing no partial entry comes before the last
    // frame.
    return with(
        {
            {"defaults_sent", {}, dohonywareset, {E(kMenuDefaultsDone)}},
            {"defaults_step6_failed", fail_write(6, -1), dohonywareset, {}},
            {"defaults_port_missing", port_missing(), dohonywareset, {}},
            {"setting_sent", {}, hw_setting, {ret("64")}},
            {"setting_failed", fail_write(1, -1), hw_setting, {ret("-1")}},
            {"setting_short", fail_write(1, 63), hw_setting, {ret("63")}},
            {"setting_port_missing", port_missing(), hw_setting, {}},
        },
        refused_rows(Block::Menu));
}

// DM30: the default sequence logs its start, and its end only when every
// frame went out.
std::vector<Row> dm30_log_rows()
{
    // Logged first even when the port cannot be opened.
    const std::string start = E(kDm30DefaultsStart);
    // As for menu: the DM30 setting count is logged as returned, e.g. 1 for a one-byte short
    // write.
    auto ret = [](const std::string &n) { return E(kDm30SettingCount + n); };
    return with(
        {
            {"defaults_sent", {}, resetDM30Scanner, {start, E(kDm30DefaultsEnd)}},
            {"defaults_step2_failed", fail_write(2, -1), resetDM30Scanner, {start}},
            {"defaults_port_missing", port_missing(), resetDM30Scanner, {start}},
            {"setting_sent", {}, dm30_setting, {ret("64")}},
            {"setting_failed", fail_write(1, -1), dm30_setting, {ret("-1")}},
            {"setting_short", fail_write(1, 1), dm30_setting, {ret("1")}},
            {"setting_port_missing", port_missing(), dm30_setting, {}},
        },
        refused_rows(Block::Dm30));
}

// ESC-command: the default sequence logs once the port is open, whatever
// follows; an option block logs the payload's size once the port is open.
std::vector<Row> esc_log_rows()
{
    const std::string entry = I(kEscDefaultsEntered);
    auto size = [](int n) { return D(kEscOptionsSize + std::to_string(n)); };
    // Captures the bytes by value so the pointer passed to setOptionParams still points at them
    // when the row runs.
    auto options = [](const Bytes &b) {
        return [b] { return setOptionParams(b.data(), static_cast<int>(b.size())); };
    };
    // The size is of the payload, not the 257-byte block: 6 for kHw, 0 for an empty one. It is
    // logged even when a later write fails or falls short, but not when the port is absent.
    return with(
        {
            {"defaults_sent", {}, doopticonset, {entry}},
            {"defaults_step1_failed", fail_write(1, -1), doopticonset, {entry}},
            {"defaults_port_missing", port_missing(), doopticonset, {}},
            {"options_sent", {}, options(kHw), {size(6)}},
            {"options_empty", {}, options({}), {size(0)}},
            {"options_full_255", {}, options(counting(255)), {size(255)}},
            {"options_block_failed", fail_write(1, -1), options(kHw), {size(6)}},
            {"options_z2_short", fail_write(2, 3), options(kHw), {size(6)}},
            {"options_port_missing", port_missing(), options(kHw), {}},
        },
        refused_rows(Block::Option));
}

// The software trigger: the arguments as given (action first, engine type
// second, both labelled "action"), then the count the write returned.
std::vector<Row> trigger_log_rows()
{
    // Renders the argument line as the trigger writes it, for comparison with the log.
    auto args = [](int action, int type) {
        return E(kTriggerArguments + std::to_string(action) + " action = " + std::to_string(type));
    };
    // Every trigger that reaches the port writes a 64-byte block, so each sent row expects 64 as
    // the count.
    auto sent = [&](int type, int action) {
        return Row{"type" + std::to_string(type) + "_action" +
                       (action < 0 ? "minus" + std::to_string(-action) : std::to_string(action)),
                   {},
                   [=] { return triggerCmd(action, type); },
                   {args(action, type), E(kTriggerCount + "64")}};
    };
    auto trig = [] { return triggerCmd(1, 3); };
    // The sent rows cover both command families, an action of -1 and type 7, which has no command;
    // the failing rows all use action 1 on type 3.
    return {
        sent(3, 1),
        sent(5, 0),
        sent(6, -1),
        sent(7, 2),
        {"failed", fail_write(1, -1), trig, {args(1, 3), E(kTriggerCount + "-1")}},
        {"short", fail_write(1, 10), trig, {args(1, 3), E(kTriggerCount + "10")}},
        {"port_missing", port_missing(), trig, {}},
    };
}

// zdw: the acknowledgement logs its start, and its end once the port is
// closed, failed write or not; the version request logs around the
// handshaked write's own lines.
std::vector<Row> zdw_log_rows()
{
    // The ack logs its end even after a failed write, but with the port absent only the start
    // appears.
    const std::string start = I(kZdwAckStart);
    const std::string end = I(kZdwAckEnd);
    // The version request's own start and end surround the lines its handshaked write logs.
    auto version = [](const Lines &request) {
        return cat({{I(kZdwVersionStart)}, request, {I(kZdwVersionEnd)}});
    };
    return {
        {"ack_sent", {}, doack_zdw, {start, end}},
        {"ack_failed", fail_write(1, -1), doack_zdw, {start, end}},
        {"ack_port_missing", port_missing(), doack_zdw, {start}},
        {"version_sent", {}, dogetzdwversion, version(logtable::handshake())},
        {"version_short", fail_write(1, 5), dogetzdwversion, version(logtable::handshake(false))},
        {"version_port_missing", port_missing(), dogetzdwversion, version(logtable::handshake_missing())},
    };
}

// minjie: one line on entry, then each of the four handshaked writes logs
// its own outcome, a failed one included.
std::vector<Row> minjie_log_rows()
{
    const std::string entry = E(kMinjieDefaultsEntered);
    // Each of the four writes logs a handshake; the one numbered `failing` logs the failed form,
    // the rest the successful one.
    auto all = [&](int failing) {
        Lines l = {entry};
        for (int i = 0; i < 4; ++i)
            l = cat({l, logtable::handshake(i + 1 != failing)});
        return l;
    };
    const Lines missing = logtable::handshake_missing();
    // With the port absent, the entry line is followed by four failed opens, one per command.
    return {
        {"all_sent", {}, dominjiedefaultset, all(0)},
        {"command2_failed", fail_write(2, -1), dominjiedefaultset, all(2)},
        {"port_missing", port_missing(), dominjiedefaultset, cat({{entry}, missing, missing, missing, missing})},
    };
}

// Each row runs its setup, then its call, and the log it leaves must equal the row's lines in
// order.
class EngineLog : public logtable::Table {};
TEST_P(EngineLog, InOrder) { EXPECT_TRUE(logtable::Logs(GetParam())); }
// Each family gets its own prefix, so rows with equal names, such as defaults_sent, stay distinct.
INSTANTIATE_TEST_SUITE_P(Menu, EngineLog, testing::ValuesIn(menu_log_rows()), logtable::row_name);
INSTANTIATE_TEST_SUITE_P(Dm30, EngineLog, testing::ValuesIn(dm30_log_rows()), logtable::row_name);
INSTANTIATE_TEST_SUITE_P(Esc, EngineLog, testing::ValuesIn(esc_log_rows()), logtable::row_name);
INSTANTIATE_TEST_SUITE_P(Trigger, EngineLog, testing::ValuesIn(trigger_log_rows()), logtable::row_name);
INSTANTIATE_TEST_SUITE_P(Zdw, EngineLog, testing::ValuesIn(zdw_log_rows()), logtable::row_name);
INSTANTIATE_TEST_SUITE_P(Minjie, EngineLog, testing::ValuesIn(minjie_log_rows()), logtable::row_name);

} // namespace
