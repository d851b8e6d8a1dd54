// SSI engines: the checksum, the host's acknowledgements and the six engine
// commands, as they reach the simulated UART and wake line.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "expect_lines.h"

namespace {

using namespace expect;

// tesma_scan_wake with the control-line device present.
Lines wake()
{
    return {E("++tesma_scan_wake: enter.\\n"), kOpenGpio, "LINE_SET_LEVEL 66 0", "close /dev/ominigp",
            E("++tesma_scan_wake: enter.ret=0\\n")};
}

Lines unwake(bool ok = true)
{
    return {E("++tesma_scan_unwake: enter.\\n"), kOpenGpio,
            ok ? "LINE_SET_LEVEL 66 1" : "LINE_SET_LEVEL 66 1 -> -1", "close /dev/ominigp"};
}

// ---- checksum ---------------------------------------------------------------

struct ChecksumCase {
    const char *name;
    std::vector<std::uint8_t> covered;
    const char *expected; // the two bytes written after them
};

void PrintTo(const ChecksumCase &c, std::ostream *os) { *os << c.name; }

class Checksum : public testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, WritesTwoBytesHighFirstAndNothingElse)
{
    const ChecksumCase &c = GetParam();
    std::vector<std::uint8_t> buf = c.covered;
    buf.resize(c.covered.size() + 4, 0xAA); // two checksum bytes, two guard bytes
    checksum(buf.data(), static_cast<int>(c.covered.size()));

    std::vector<std::uint8_t> expected = c.covered;
    for (std::uint8_t b : rig::hex(c.expected))
        expected.push_back(b);
    expected.push_back(0xAA);
    expected.push_back(0xAA);
    EXPECT_EQ(rig::hex(buf), rig::hex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Checksum,
    testing::Values(
        ChecksumCase{"cmd_ack", rig::hex("04 d0 04 00"), "ff 28"},
        ChecksumCase{"cmd_nak_01", rig::hex("05 d1 04 00 01"), "ff 25"},
        ChecksumCase{"cmd_nak_ff", rig::hex("05 d1 04 00 ff"), "fe 27"},
        ChecksumCase{"scan_enable", rig::hex("04 e9 04 00"), "ff 0f"},
        ChecksumCase{"scan_disable", rig::hex("04 ea 04 00"), "ff 0e"},
        ChecksumCase{"param_defaults", rig::hex("04 c8 04 00"), "ff 30"},
        ChecksumCase{"default_params",
                     rig::hex("2c c6 04 08 ff 8a 08 ee 01 88 30 14 02 15 32 16 02 17 32 07 01 1a 02 1b 14 12 "
                              "01 13 14 f0 98 01 10 00 f2 b0 01 f2 b1 4a 38 01 8c 08"),
                     "f4 89"},
        ChecksumCase{"single_byte_0x80_counts_128", rig::hex("80"), "ff 80"},
        ChecksumCase{"high_bytes_unsigned", rig::hex("ff ff ff ff"), "fc 04"},
        // 300 * 0xFF = 0x12AD4: the sum wraps at 16 bits
        ChecksumCase{"sum_wraps_at_16_bits", std::vector<std::uint8_t>(300, 0xFF), "d5 2c"},
        ChecksumCase{"len_0", {}, "00 00"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChecksumArgs, NegativeLengthOrNullWritesNothing)
{
    std::vector<std::uint8_t> buf(8, 0xAA);
    checksum(buf.data() + 4, -1);
    checksum(buf.data() + 4, -2);
    EXPECT_EQ(rig::hex(buf), "aa aa aa aa aa aa aa aa");
    checksum(nullptr, 4); // must not touch anything
}

// ---- acknowledgements -------------------------------------------------------

struct AckFrameCase {
    const char *name;
    std::function<int()> call;
    const char *frame;
};

void PrintTo(const AckFrameCase &c, std::ostream *os) { *os << c.name; }

class AckFrame : public rig::RigTest, public testing::WithParamInterface<AckFrameCase> {};

TEST_P(AckFrame, OneFrameOnTheWire)
{
    const AckFrameCase &c = GetParam();
    EXPECT_EQ(quiet(c.call), 0);
    EXPECT_EQ(rig::transcript({"write"}), Lines{"write /dev/ttyHSL1 " + std::string(c.frame)});
    EXPECT_EQ(rig::hex(rig::tty_bytes()), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AckFrame,
    testing::Values(AckFrameCase{"doack", [] { return doack(); }, "04 d0 04 00 ff 28"},
                    AckFrameCase{"donack_1", [] { return donack(1); }, "05 d1 04 00 01 ff 25"},
                    AckFrameCase{"donack_0x101", [] { return donack(0x101); }, "05 d1 04 00 01 ff 25"},
                    AckFrameCase{"donack_minus1", [] { return donack(-1); }, "05 d1 04 00 ff fe 27"}),
    [](const auto &info) { return std::string(info.param.name); });

using Acknowledge = rig::RigTest;

// doack and donack make the same RTS/CTS exchange; doack also tells about it
// in the log (every CTS poll that finds CTS low, the write's count, the drain,
// the RTS drop and a read-back of the lines), donack drops RTS quietly on
// standard error.
struct AckKind {
    const char *name;
    std::function<int()> call;
    std::string entry;
    std::string frame;
    bool tells;
};

void PrintTo(const AckKind &k, std::ostream *os) { *os << k.name; }

const AckKind kDoack{"doack", [] { return doack(); }, E("----------------==---doack------------"),
                     "04 d0 04 00 ff 28", true};
const AckKind kDonack{"donack", [] { return donack(1); }, E("----------------==---donack------------"),
                      "05 d1 04 00 01 ff 25", false};

std::string dec(int n) { return std::to_string(n); }
std::string word(int w)
{
    char b[16];
    snprintf(b, sizeof b, "0x%x", w);
    return b;
}

// The transcript of an exchange on a present port whose device holds the
// modem bits held (DTR: 2); CTS at once, or never (100 polls). The write's
// tail and count are the rig's for a scripted fault.
Lines exchange(const AckKind &k, int held, bool cts_never, const std::string &tail = "", const std::string &count = "")
{
    Lines l = {k.entry, kOpenTty, "TIOCMGET " + word(held), "TIOCMSET " + word(held | 4)};
    if (cts_never) {
        for (int poll = 0; poll < 100; ++poll) {
            l.push_back("TIOCMGET " + word(held | 4));
            if (k.tells)
                l.push_back(E("cts poll:" + std::to_string(poll) + "\\n"));
            l.push_back("usleep 10000");
        }
    } else {
        l.push_back("TIOCMGET " + word(held | 0x24));
    }
    l.push_back("write /dev/ttyHSL1 " + k.frame + tail);
    if (k.tells)
        l.push_back(E("w ret =" + (count.empty() ? dec(static_cast<int>(rig::hex(k.frame).size())) : count) + ".\\n"));
    l.push_back("TCSBRK 1");
    if (k.tells)
        l.push_back(E("tcdrain ret =0.\\n"));
    l.push_back("TIOCMSET " + word(held));
    if (k.tells)
        l.insert(l.end(), {E("Setting " + dec(held) + ".\\n"), "TIOCMGET " + word(held), E("after Setting " + dec(held) + ".\\n")});
    l.push_back("close /dev/ttyHSL1");
    return l;
}

std::string exchange_err(const AckKind &k, int held)
{
    std::string err = "Flags are " + dec(held) + ".\nSetting " + dec(held | 4) + ".\n";
    return k.tells ? err : err + "Setting " + dec(held) + ".\n";
}

class AckExchange : public rig::RigTest, public testing::WithParamInterface<std::tuple<AckKind, bool>> {};

// DTR held by the device survives the exchange; CTS at once or never.
TEST_P(AckExchange, ExchangeAndMessages)
{
    const auto &[kind, cts_never] = GetParam();
    if (cts_never)
        devsim_set_cts_after(-1);
    size_t from = raise_dtr();
    auto [rc, out] = rig::captured(kind.call);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(SameLines(since(from), exchange(kind, 2, cts_never)));
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, exchange_err(kind, 2));
    EXPECT_EQ(devsim_slept_us(), cts_never ? 100 * 10000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AckExchange, testing::Combine(testing::Values(kDoack, kDonack), testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_cts_never" : "_cts_at_once");
                         });

TEST_F(Acknowledge, CtsAfterSomePollsStopsPolling)
{
    devsim_set_cts_after(3);
    EXPECT_EQ(quiet(doack), 0);
    EXPECT_EQ(rig::transcript({"log E/tesma_scan: cts"}),
              (Lines{E("cts poll:0\\n"), E("cts poll:1\\n"), E("cts poll:2\\n")}));
    EXPECT_EQ(devsim_slept_us(), 3 * 10000);
}

struct AckFailureCase {
    const char *name;
    const AckKind &kind;
    std::function<void()> script;
    const char *out;  // standard output
    bool exchanged;   // the port opened and the exchange ran
    std::string tail; // of the write line
    std::string count; // doack's "w ret"
};

void PrintTo(const AckFailureCase &c, std::ostream *os) { *os << c.name; }

class AckFailure : public rig::RigTest, public testing::WithParamInterface<AckFailureCase> {};

TEST_P(AckFailure, ResultMessagesAndLines)
{
    const AckFailureCase &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.kind.call);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(out.err, c.exchanged ? exchange_err(c.kind, 0) : "");
    EXPECT_TRUE(SameLines(rig::transcript(), c.exchanged ? exchange(c.kind, 0, false, c.tail, c.count)
                                                         : Lines{c.kind.entry, kOpenTty + c.tail}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AckFailure,
    testing::Values(
        AckFailureCase{"doack_port_missing", kDoack, [] { devsim_set_present(DEVSIM_TTY, 0); }, "open uart error 2\n",
                       false, " -> -1 ENOENT", ""},
        AckFailureCase{"donack_port_missing", kDonack, [] { devsim_set_present(DEVSIM_TTY, 0); },
                       "open uart error 2\n", false, " -> -1 ENOENT", ""},
        AckFailureCase{"doack_port_refused", kDoack, [] { devsim_set_open_errno(DEVSIM_TTY, EACCES); },
                       "open uart error 13\n", false, " -> -1 EACCES", ""},
        AckFailureCase{"doack_write_failed", kDoack, [] { devsim_fail_tty_write(1, -1); }, "", true, " -> -1",
                       "ffffffff"},
        AckFailureCase{"doack_write_short", kDoack, [] { devsim_fail_tty_write(1, 4); }, "", true, " -> 4", "4"},
        AckFailureCase{"doack_write_nothing", kDoack, [] { devsim_fail_tty_write(1, 0); }, "", true, " -> 0", "0"},
        AckFailureCase{"donack_write_failed", kDonack, [] { devsim_fail_tty_write(1, -1); }, "", true, " -> -1", ""},
        AckFailureCase{"donack_write_short", kDonack, [] { devsim_fail_tty_write(1, 6); }, "", true, " -> 6", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The descriptor-0 open counts as failed, whatever the rig handed out.
TEST_F(Acknowledge, DescriptorZeroCountsAsFailedOpen)
{
    devsim_open_tty_as_fd0();
    auto [rc, out] = rig::captured([] { return doack(); });
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(out.out.rfind("open uart error ", 0) == 0) << out.out;
    EXPECT_EQ(rig::transcript({"write", "TIOCM"}), Lines{});
}

// ---- SSI engine commands ----------------------------------------------------

const std::string kEnable = "04 e9 04 00 ff 0f";
const std::string kDisable = "04 ea 04 00 ff 0e";
const std::string kDefaults = "04 c8 04 00 ff 30";
const std::string kDefaultParams =
    "2c c6 04 08 ff 8a 08 ee 01 88 30 14 02 15 32 16 02 17 32 07 01 1a 02 1b 14 12 01 13 14 f0 98 01 10 00 f2 "
    "b0 01 f2 b1 4a 38 01 8c 08 f4 89";

const std::string kUnlockEntry = E("-------------------unlock------------");
const std::string kLockEntry = E("-------------------lock------------");
const std::string kDefaultEntry = E("----------------==---dodefaultset------------");
const std::string kGetEntry = I("----------------==---getProperties enter--");
const std::string kGetEnd = I("----------------==---getProperties end--");
const std::string kSetEntry = E("----------------==---setProperties------------");
const std::string kSetEnd = I("----------------==---setProperties end---------");

const std::string kUnlockCfgError = E("-------------------unlock tesma_scan_cfg--------error-");
const std::string kUnlockWakeError = E("-------------------unlock tesma_scan_unwake--------error-");
const std::string kLockCfgError = E("-------------------lock tesma_scan_cfg--------error-");
const std::string kGetCfgError = E("----------------==---getProperties tesma_scan_cfg--------error-");
const std::string kGetWakeError = E("----------------==---getProperties tesma_scan_unwake--------error-");
const std::string kSetCfgError = E("----------------==---setProperties tesma_scan_cfg--------error-");
const std::string kSetWakeError = E("----------------==---setProperties tesma_scan_unwake--------error-");
const std::string kModeCfgError = E("----------------==---setTriggerMode tesma_scan_cfg--------error-");
const std::string kModeWakeError = E("----------------==---setTriggerMode tesma_scan_unwake--------error-");

const Lines kPause = {"usleep 50000"};

const unsigned char kParam8A[] = {0x8A};
const unsigned char kParam8A00[] = {0x8A, 0x00};
const std::vector<unsigned char> k251(251, 0x01);

Lines set_8a_00_lines()
{
    Lines l;
    for (const char *b : {"7", "c6", "4", "8", "ff", "8a", "0"})
        l.push_back(D(std::string("doSetParams szBuf[] = ") + b));
    l.push_back(D("checksum[] fd 9e\\n"));
    l.push_back(D("checksum[] fd 158\\n"));
    return l;
}

struct CommandCase {
    const char *name;
    std::function<void()> script;
    std::function<int()> call;
    int result;
    Lines transcript;
    int wake_after; // level of the wake line afterwards (-1: never set)
};

void no_faults() {}
void missing_port() { devsim_set_present(DEVSIM_TTY, 0); }
void release_fails() { devsim_fail_line_level(rig::kWakeLine, 1, 1); }
auto nth_write(int nth, int result) { return [=] { devsim_fail_tty_write(nth, result); }; }

std::vector<CommandCase> command_cases()
{
    const std::string set_frame = "07 c6 04 08 ff 8a 00 fd 9e";
    const std::string get_frame = "05 c7 04 00 8a fe a6";
    const Lines unlock_head = cat({{kUnlockEntry}, wake(), cfg("00 00"), kPause, {E("checksum[] ff f\\n")}});
    const Lines lock_head = cat({{kLockEntry}, wake(), cfg("00 00"), kPause, {E("checksum[] ff e\\n")}});
    const Lines get_head = cat({{kGetEntry}, wake(), cfg("00"), kPause, {D("checksum[] fe a6\\n")}});
    const Lines set_head = cat({{kSetEntry}, wake(), kPause, set_8a_00_lines()});
    const Lines mode_head = cat({wake(), {D("checksum[] fd 9e\\n")}});
    const std::string mode_frame = "07 c6 04 00 ff 8a 08 fd 9e";
    const Lines default_head = cat({{kDefaultEntry}, wake(), kPause, {E("checksum[] ff 30\\n")}});
    const Lines get_bad = cat({{kGetEntry}, wake(), cfg("00"), kPause, {E("getProperties params error-")}, unwake()});
    const Lines set_bad =
        cat({{kSetEntry}, wake(), kPause, {E("----------------==---setProperties params error------")}, unwake()});

    auto unlock = [] { return tesma_scan_unlock(); };
    auto lock = [] { return tesma_scan_lock(); };
    auto defaults = [] { return dodefaultset(); };
    auto get = [] { return getProperties(kParam8A, 1); };
    auto set = [] { return setProperties(kParam8A00, 2); };
    auto mode8 = [] { return setTriggerMode(8); };

    return {
        // the good paths
        {"unlock", no_faults, unlock, 0, cat({unlock_head, cfg(kEnable), unwake()}), 1},
        {"lock", no_faults, lock, 0, cat({lock_head, cfg(kDisable), unwake()}), 1},
        {"dodefaultset", no_faults, defaults, 0,
         cat({default_head, cfg(kDefaults), {"sleep 1", E("checksum[] f4 89\\n")}, cfg(kDefaultParams), unwake()}), 1},
        {"getProperties", no_faults, get, 0, cat({get_head, cfg(get_frame), unwake(), {kGetEnd}}), 1},
        {"getProperties_three_params", no_faults,
         [] {
             const unsigned char p[] = {0x8A, 0xF0, 0x98};
             return getProperties(p, 3);
         },
         0,
         cat({{kGetEntry}, wake(), cfg("00"), kPause, {D("checksum[] fd 1c\\n")}, cfg("07 c7 04 00 8a f0 98 fd 1c"),
              unwake(), {kGetEnd}}),
         1},
        {"setProperties_8a_00", no_faults, set, 0, cat({set_head, cfg(set_frame), unwake(), {kSetEnd}}), 1},
        {"setTriggerMode_8", no_faults, mode8, 0, cat({mode_head, cfg(mode_frame), unwake()}), 1},
        {"setTriggerMode_0", no_faults, [] { return setTriggerMode(0); }, 0,
         cat({wake(), {D("checksum[] fd a6\\n")}, cfg("07 c6 04 00 ff 8a 00 fd a6"), unwake()}), 1},
        {"setTriggerMode_0x108", no_faults, [] { return setTriggerMode(0x108); }, 0,
         cat({mode_head, cfg(mode_frame), unwake()}), 1},

        // arguments refused after the wake (and getProperties' wake byte)
        {"getProperties_len_0", no_faults, [] { return getProperties(kParam8A, 0); }, -1, get_bad, 1},
        {"getProperties_len_251", no_faults, [] { return getProperties(k251.data(), 251); }, -1, get_bad, 1},
        {"getProperties_len_negative", no_faults, [] { return getProperties(kParam8A, -1); }, -1, get_bad, 1},
        {"getProperties_null", no_faults, [] { return getProperties(nullptr, 2); }, -1, get_bad, 1},
        {"setProperties_len_0", no_faults, [] { return setProperties(kParam8A00, 0); }, -1, set_bad, 1},
        {"setProperties_len_251", no_faults, [] { return setProperties(k251.data(), 251); }, -1, set_bad, 1},
        {"setProperties_len_negative", no_faults, [] { return setProperties(kParam8A00, -5); }, -1, set_bad, 1},
        {"setProperties_null", no_faults, [] { return setProperties(nullptr, 2); }, -1, set_bad, 1},

        // the frame write fails: write-failure message, release, -1
        {"unlock_frame_write_failed", nth_write(2, -1), unlock, -1,
         cat({unlock_head, cfg(kEnable, " -> -1"), {kUnlockCfgError}, unwake()}), 1},
        {"lock_frame_write_failed", nth_write(2, -1), lock, -1,
         cat({lock_head, cfg(kDisable, " -> -1"), {kLockCfgError}, unwake()}), 1},
        {"getProperties_frame_write_failed", nth_write(2, -1), get, -1,
         cat({get_head, cfg(get_frame, " -> -1"), {kGetCfgError}, unwake()}), 1},
        {"setProperties_frame_write_failed", nth_write(1, -1), set, -1,
         cat({set_head, cfg(set_frame, " -> -1"), {kSetCfgError}, unwake()}), 1},
        {"setProperties_frame_write_short", nth_write(1, 3), set, -1,
         cat({set_head, cfg(set_frame, " -> 3"), {kSetCfgError}, unwake()}), 1},
        {"setTriggerMode_frame_write_failed", nth_write(1, -1), mode8, -1,
         cat({mode_head, cfg(mode_frame, " -> -1"), {kModeCfgError}, unwake()}), 1},
        // a failed wake-byte write is not looked at
        {"unlock_wake_bytes_failed", nth_write(1, -1), unlock, 0,
         cat({{kUnlockEntry}, wake(), cfg("00 00", " -> -1"), kPause, {E("checksum[] ff f\\n")}, cfg(kEnable),
              unwake()}),
         1},

        // the release fails after a good frame write
        {"unlock_release_failed", release_fails, unlock, -1,
         cat({unlock_head, cfg(kEnable), unwake(false), {kUnlockWakeError}}), 0},
        {"lock_release_failed", release_fails, lock, -1, cat({lock_head, cfg(kDisable), unwake(false)}), 0},
        {"getProperties_release_failed", release_fails, get, -1,
         cat({get_head, cfg(get_frame), unwake(false), {kGetWakeError}}), 0},
        {"setProperties_release_failed", release_fails, set, -1,
         cat({set_head, cfg(set_frame), unwake(false), {kSetWakeError}}), 0},
        {"setTriggerMode_release_failed", release_fails, mode8, -1,
         cat({mode_head, cfg(mode_frame), unwake(false), {kModeWakeError}}), 0},
        {"dodefaultset_release_not_looked_at", release_fails, defaults, 0,
         cat({default_head, cfg(kDefaults), {"sleep 1", E("checksum[] f4 89\\n")}, cfg(kDefaultParams),
              unwake(false)}),
         0},
        // both fail: only the write-failure message
        {"unlock_frame_and_release_failed",
         [] {
             devsim_fail_tty_write(2, -1);
             release_fails();
         },
         unlock, -1, cat({unlock_head, cfg(kEnable, " -> -1"), {kUnlockCfgError}, unwake(false)}), 0},

        // the control-line device missing: the command goes on, the release fails
        {"unlock_without_line_device", [] { devsim_set_present(DEVSIM_GPIO, 0); }, unlock, -1,
         cat({{kUnlockEntry, E("++tesma_scan_wake: enter.\\n"), "open /dev/ominigp flags=0x2 -> -1 ENOENT"},
              cfg("00 00"), kPause, {E("checksum[] ff f\\n")}, cfg(kEnable),
              {E("++tesma_scan_unwake: enter.\\n"), "open /dev/ominigp flags=0x2 -> -1 ENOENT", kUnlockWakeError}}),
         -1},

        // the command port missing
        {"unlock_port_missing", missing_port, unlock, -1,
         cat({{kUnlockEntry}, wake(), cfg_missing(), kPause, {E("checksum[] ff f\\n")}, cfg_missing(),
              {kUnlockCfgError}, unwake()}),
         1},
        {"dodefaultset_port_missing", missing_port, defaults, -1,
         cat({default_head, cfg_missing(), {"sleep 1", E("checksum[] f4 89\\n")}, cfg_missing(), unwake()}), 1},
        {"dodefaultset_first_frame_failed", nth_write(1, -1), defaults, -1,
         cat({default_head, cfg(kDefaults, " -> -1"), {"sleep 1", E("checksum[] f4 89\\n")}, cfg(kDefaultParams),
              unwake()}),
         1},
        {"dodefaultset_second_frame_short", nth_write(2, 45), defaults, -1,
         cat({default_head, cfg(kDefaults), {"sleep 1", E("checksum[] f4 89\\n")}, cfg(kDefaultParams, " -> 45"),
              unwake()}),
         1},
    };
}

void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class SsiCommand : public rig::RigTest, public testing::WithParamInterface<CommandCase> {
protected:
    void TearDown() override
    {
        // A failed release leaves the engine's wake line low: put it back
        // before the fixture checks it.
        if (devsim_line_level(rig::kWakeLine) == 0) {
            devsim_fail_line_level(rig::kWakeLine, 1, 0);
            tesma_scan_unwake();
        }
        RigTest::TearDown();
    }
};

TEST_P(SsiCommand, Transcript)
{
    const CommandCase &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, c.result);
    EXPECT_TRUE(SameLines(rig::transcript(), c.transcript));
    EXPECT_EQ(devsim_line_level(rig::kWakeLine), c.wake_after);
    EXPECT_EQ(out.out, ""); // SSI commands report through the log only
}

INSTANTIATE_TEST_SUITE_P(Paths, SsiCommand, testing::ValuesIn(command_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The wake line is low for the whole exchange and released after it.
using WakeLine = rig::RigTest;

TEST_F(WakeLine, LowWhileTheFramesGoOut)
{
    struct Probe {
        std::vector<int> levels_at_writes;
    } probe;
    devsim_engine engine{};
    engine.ctx = &probe;
    engine.on_tty_write = [](void *ctx, const unsigned char *, size_t) {
        static_cast<Probe *>(ctx)->levels_at_writes.push_back(devsim_line_level(rig::kWakeLine));
    };
    devsim_set_engine(&engine);
    EXPECT_EQ(quiet(tesma_scan_unlock), 0);
    EXPECT_EQ(quiet(dodefaultset), 0);
    devsim_set_engine(nullptr);
    EXPECT_EQ(probe.levels_at_writes, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(devsim_line_level(rig::kWakeLine), 1);
}

using SsiLimits = rig::RigTest;

TEST_F(SsiLimits, GetPropertiesLen250Is256BytesOnTheWire)
{
    const std::vector<unsigned char> params(250, 0x01);
    EXPECT_EQ(quiet([&] { return getProperties(params.data(), 250); }), 0);
    Lines writes = rig::transcript({"write"});
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "write /dev/ttyHSL1 00");
    EXPECT_EQ(writes[1], "write /dev/ttyHSL1 fe c7 04 00 " + repeat("01", 250) + " fd 3d");
    EXPECT_EQ(rig::tty_bytes().size(), 1u + 256u);
}

TEST_F(SsiLimits, SetPropertiesLen250Is257BytesOnTheWire)
{
    std::vector<unsigned char> params(250, 0x01);
    EXPECT_EQ(quiet([&] { return setProperties(params.data(), 250); }), 0);
    Lines writes = rig::transcript({"write"});
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "write /dev/ttyHSL1 ff c6 04 08 ff " + repeat("01", 250) + " fc 36");
    EXPECT_EQ(rig::tty_bytes().size(), 257u);

    Lines expected = {D("doSetParams szBuf[] = ff"), D("doSetParams szBuf[] = c6"), D("doSetParams szBuf[] = 4"),
                      D("doSetParams szBuf[] = 8"), D("doSetParams szBuf[] = ff")};
    expected.insert(expected.end(), 250, D("doSetParams szBuf[] = 1"));
    EXPECT_EQ(rig::transcript({"log D/tesma_scan: doSetParams"}), expected);
    EXPECT_EQ(rig::transcript({"log D/tesma_scan: checksum"}),
              (Lines{D("checksum[] fc 36\\n"), D("checksum[] fc 54\\n")}));
}

// The caller's bytes are copied as they are, a zero or a 0xFF included.
TEST_F(SsiLimits, SetPropertiesCopiesBytesUnchanged)
{
    const unsigned char params[] = {0x00, 0xFF, 0x0D, 0x00};
    EXPECT_EQ(quiet([&] { return setProperties(params, 4); }), 0);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), "09 c6 04 08 ff 00 ff 0d 00 fd 1a");
}

} // namespace
