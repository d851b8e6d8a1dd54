// SSI engines: the checksum, the host's acknowledgements and the six engine
// commands, as they reach the simulated UART and wake line.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "expect_lines.h"
#include "log_table.h"

namespace {

using namespace expect;

// tesma_scan_wake with the control-line device present.
Lines wake() { return {kOpenGpio, "LINE_SET_LEVEL 66 0", "close /dev/ominigp"}; }

// With ok false the release request is still issued and marked "-> -1", and the open and close
// around it are still expected, so the descriptor is closed even when the request fails.
Lines unwake(bool ok = true)
{
    return {kOpenGpio, ok ? "LINE_SET_LEVEL 66 1" : "LINE_SET_LEVEL 66 1 -> -1", "close /dev/ominigp"};
}

// ---- checksum ---------------------------------------------------------------

struct ChecksumCase {
    const char *name;
    std::vector<std::uint8_t> covered;
    // In hex text, high byte first, as rig::hex renders them.
    const char *expected; // the two bytes written after them
};

// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const ChecksumCase &c, std::ostream *os) { *os << c.name; }

class Checksum : public testing::TestWithParam<ChecksumCase> {};

// The checksum is the 16-bit two's complement of the unsigned byte sum, high byte first. For
// cmd_ack: 0x04+0xd0+0x04+0x00 = 0xd8, and 0x10000-0xd8 = 0xff28, written as "ff 28".
TEST_P(Checksum, WritesTwoBytesHighFirstAndNothingElse)
{
    const ChecksumCase &c = GetParam();
    std::vector<std::uint8_t> buf = c.covered;
    // Four 0xAA bytes follow the covered bytes. The first two must be overwritten and the last two
    // must survive, which proves exactly two bytes are written past len.
    buf.resize(c.covered.size() + 4, 0xAA); // two checksum bytes, two guard bytes
    // checksum is given only the covered length and writes at buf[len] and buf[len+1].
    checksum(buf.data(), static_cast<int>(c.covered.size()));

    std::vector<std::uint8_t> expected = c.covered;
    for (std::uint8_t b : rig::hex(c.expected))
        expected.push_back(b);
    expected.push_back(0xAA);
    expected.push_back(0xAA);
    EXPECT_EQ(rig::hex(buf), rig::hex(expected));
}

// high_bytes_unsigned shows that bytes are summed unsigned: 4*0xFF = 0x3FC gives fc 04, where
// signed bytes would sum to -4 and give 00 04. len_0 negates a zero sum and gives 00 00.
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

// A negative length must leave all eight bytes as they were, the ones at and after the pointer
// included.
TEST(ChecksumArgs, NegativeLengthOrNullWritesNothing)
{
    std::vector<std::uint8_t> buf(8, 0xAA);
    checksum(buf.data() + 4, -1);
    checksum(buf.data() + 4, -2);
    EXPECT_EQ(rig::hex(buf), "aa aa aa aa aa aa aa aa");
    // There is no expectation after this call: the case passes as long as it returns without
    // crashing.
    checksum(nullptr, 4); // must not touch anything
}

// ---- acknowledgements -------------------------------------------------------

struct AckFrameCase {
    const char *name;
    std::function<int()> call;
    // The whole frame the call must put on the wire, checksum included.
    const char *frame;
};

void PrintTo(const AckFrameCase &c, std::ostream *os) { *os << c.name; }

class AckFrame : public rig::RigTest, public testing::WithParamInterface<AckFrameCase> {};

// Exactly one write event whose bytes are the whole frame, so the frame must go out in a single
// write call.
TEST_P(AckFrame, OneFrameOnTheWire)
{
    const AckFrameCase &c = GetParam();
    EXPECT_EQ(quiet(c.call), 0);
    EXPECT_EQ(rig::transcript({"write"}), Lines{"write /dev/ttyHSL1 " + std::string(c.frame)});
    EXPECT_EQ(rig::hex(rig::tty_bytes()), c.frame);
}

// donack sends only the low byte of its argument: 0x101 becomes 01 and -1 becomes ff. With ff the
// sum 05+d1+04+00+ff = 0x1d9 gives the checksum fe27.
INSTANTIATE_TEST_SUITE_P(
    Frames, AckFrame,
    testing::Values(AckFrameCase{"doack", [] { return doack(); }, "04 d0 04 00 ff 28"},
                    AckFrameCase{"donack_1", [] { return donack(1); }, "05 d1 04 00 01 ff 25"},
                    AckFrameCase{"donack_0x101", [] { return donack(0x101); }, "05 d1 04 00 01 ff 25"},
                    AckFrameCase{"donack_minus1", [] { return donack(-1); }, "05 d1 04 00 ff fe 27"}),
    [](const auto &info) { return std::string(info.param.name); });

using Acknowledge = rig::RigTest;

// doack and donack make the same RTS/CTS exchange; doack reads the lines
// back after dropping RTS and tells about the exchange (in the log, see the
// log table), donack drops RTS quietly on standard error.
struct AckKind {
    const char *name;
    std::function<int()> call;
    std::string frame;
    // True when the call reads the modem word back after dropping RTS. That adds a final TIOCMGET
    // event and leaves out the last "Setting" message on standard error.
    bool tells;
};

void PrintTo(const AckKind &k, std::ostream *os) { *os << k.name; }

const AckKind kDoack{"doack", [] { return doack(); }, "04 d0 04 00 ff 28", true};
const AckKind kDonack{"donack", [] { return donack(1); }, "05 d1 04 00 01 ff 25", false};

// dec renders decimal for the standard-error messages and word renders hex with 0x for device
// events, e.g. dec(6) is "6" and word(6) is "0x6".
std::string dec(int n) { return std::to_string(n); }
std::string word(int w)
{
    // 16 chars hold "0x", eight hex digits of any int and the terminator.
    char b[16];
    snprintf(b, sizeof b, "0x%x", w);
    return b;
}

// The device events of an exchange on a present port whose device holds the
// modem bits held (DTR: 2); CTS at once, or never (100 polls). The write's
// tail is the rig's for a scripted fault.
Lines exchange(const AckKind &k, int held, bool cts_never, const std::string &tail = "")
{
    // The held bits are read, then RTS (4) is set on top of them. For held 2 that gives TIOCMGET
    // 0x2, then TIOCMSET 0x6.
    Lines l = {kOpenTty, "TIOCMGET " + word(held), "TIOCMSET " + word(held | 4)};
    if (cts_never) {
        // CTS never rising: 100 polls, each reading held|4 and sleeping 10000 µs. The write still
        // follows afterwards.
        for (int poll = 0; poll < 100; ++poll)
            l.insert(l.end(), {"TIOCMGET " + word(held | 4), "usleep 10000"});
    } else {
        // CTS at once: the single poll shows 0x20 on top, e.g. 0x26 for held 2.
        l.push_back("TIOCMGET " + word(held | 0x24));
    }
    // After the write the output is drained (TCSBRK 1) and the held word is restored, which drops
    // RTS but keeps the held bits.
    l.insert(l.end(), {tty_write(k.frame, tail), "TCSBRK 1", "TIOCMSET " + word(held)});
    if (k.tells)
        l.push_back("TIOCMGET " + word(held));
    // The close is expected on every path here, a failed or short write included.
    l.push_back("close /dev/ttyHSL1");
    return l;
}

std::string exchange_err(const AckKind &k, int held)
{
    // For held 2: "Flags are 2.\nSetting 6.\n", and donack adds "Setting 2.\n".
    std::string err = "Flags are " + dec(held) + ".\nSetting " + dec(held | 4) + ".\n";
    return k.tells ? err : err + "Setting " + dec(held) + ".\n";
}

class AckExchange : public rig::RigTest, public testing::WithParamInterface<std::tuple<AckKind, bool>> {};

// DTR held by the device survives the exchange; CTS at once or never.
TEST_P(AckExchange, ExchangeAndMessages)
{
    // Four instances: each kind with CTS at once and with CTS never.
    const auto &[kind, cts_never] = GetParam();
    // -1 keeps CTS from ever rising.
    if (cts_never)
        devsim_set_cts_after(-1);
    // from marks where the call's own events begin, so raise_dtr's events are left out of the
    // comparison.
    size_t from = raise_dtr();
    auto [rc, out] = rig::captured(kind.call);
    EXPECT_EQ(rc, 0);
    // With DTR held, the final TIOCMSET must restore 0x2, not 0, so DTR survives the exchange.
    EXPECT_TRUE(SameLines(since(from), exchange(kind, 2, cts_never)));
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, exchange_err(kind, 2));
    // 100 polls of 10000 µs add up to 1,000,000 µs.
    EXPECT_EQ(devsim_slept_us(), cts_never ? 100 * 10000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AckExchange, testing::Combine(testing::Values(kDoack, kDonack), testing::Bool()),
                         [](const auto &info) {
                             // Gives names such as doack_cts_never and donack_cts_at_once.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_cts_never" : "_cts_at_once");
                         });

// CTS rises on the fourth poll. The first TIOCMGET is the initial read, three polls at 0x4 each
// sleep, 0x24 ends the wait, and the last read is doack's read-back. In total 3 × 10000 µs are
// slept.
TEST_F(Acknowledge, CtsAfterSomePollsStopsPolling)
{
    devsim_set_cts_after(3);
    EXPECT_EQ(quiet(doack), 0);
    EXPECT_EQ(rig::transcript({"TIOCMGET", "usleep", "write"}),
              (Lines{"TIOCMGET 0x0", "TIOCMGET 0x4", "usleep 10000", "TIOCMGET 0x4", "usleep 10000", "TIOCMGET 0x4",
                     "usleep 10000", "TIOCMGET 0x24", tty_write(kDoack.frame), "TIOCMGET 0x0"}));
    EXPECT_EQ(devsim_slept_us(), 3 * 10000);
}

struct AckFailureCase {
    const char *name;
    const AckKind &kind;
    std::function<void()> script;
    const char *out;  // standard output
    bool exchanged;   // the port opened and the exchange ran
    // The tail goes on the write line when exchanged is true, and on the only event, the open,
    // when it is false.
    std::string tail; // of the write line, or of the open when it failed
};

void PrintTo(const AckFailureCase &c, std::ostream *os) { *os << c.name; }

class AckFailure : public rig::RigTest, public testing::WithParamInterface<AckFailureCase> {};

// Every path returns -1. Standard output carries "open uart error" with the errno only when the
// open fails. The standard-error messages appear only when the exchange ran, with modem word 0
// since nothing raised DTR.
TEST_P(AckFailure, ResultMessagesAndLines)
{
    const AckFailureCase &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.kind.call);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(out.err, c.exchanged ? exchange_err(c.kind, 0) : "");
    EXPECT_TRUE(SameLines(rig::device_events(),
                          c.exchanged ? exchange(c.kind, 0, false, c.tail) : Lines{kOpenTty + c.tail}));
}

// A short write counts as a failure: doack writes 4 of its 6 bytes and donack 6 of its 7. The open
// errors print errno 2 (ENOENT) and 13 (EACCES).
INSTANTIATE_TEST_SUITE_P(
    Paths, AckFailure,
    testing::Values(
        AckFailureCase{"doack_port_missing", kDoack, [] { devsim_set_present(DEVSIM_TTY, 0); }, "open uart error 2\n",
                       false, " -> -1 ENOENT"},
        AckFailureCase{"donack_port_missing", kDonack, [] { devsim_set_present(DEVSIM_TTY, 0); },
                       "open uart error 2\n", false, " -> -1 ENOENT"},
        AckFailureCase{"doack_port_refused", kDoack, [] { devsim_set_open_errno(DEVSIM_TTY, EACCES); },
                       "open uart error 13\n", false, " -> -1 EACCES"},
        AckFailureCase{"doack_write_failed", kDoack, [] { devsim_fail_tty_write(1, -1); }, "", true, " -> -1"},
        AckFailureCase{"doack_write_short", kDoack, [] { devsim_fail_tty_write(1, 4); }, "", true, " -> 4"},
        AckFailureCase{"doack_write_nothing", kDoack, [] { devsim_fail_tty_write(1, 0); }, "", true, " -> 0"},
        AckFailureCase{"donack_write_failed", kDonack, [] { devsim_fail_tty_write(1, -1); }, "", true, " -> -1"},
        AckFailureCase{"donack_write_short", kDonack, [] { devsim_fail_tty_write(1, 6); }, "", true, " -> 6"}),
    [](const auto &info) { return std::string(info.param.name); });

// The descriptor-0 open counts as failed, whatever the rig handed out.
TEST_F(Acknowledge, DescriptorZeroCountsAsFailedOpen)
{
    // The port is handed out as descriptor 0, which doack must treat as a failed open: no write
    // and no modem-line request. Only the message prefix is checked, since the errno printed is
    // not fixed.
    devsim_open_tty_as_fd0();
    auto [rc, out] = rig::captured([] { return doack(); });
    EXPECT_EQ(rc, -1);
    // rfind at position 0 equal to 0 is a starts-with test.
    EXPECT_TRUE(out.out.rfind("open uart error ", 0) == 0) << out.out;
    EXPECT_EQ(rig::transcript({"write", "TIOCM"}), Lines{});
}

// ---- SSI engine commands ----------------------------------------------------

const std::string kEnable = "04 e9 04 00 ff 0f";
// Whole frames with their checksums. kSetFrame and kModeFrame differ only in the third and seventh
// bytes, both sum to 610 = 0x262, so both end in fd 9e.
const std::string kDisable = "04 ea 04 00 ff 0e";
const std::string kDefaults = "04 c8 04 00 ff 30";
const std::string kDefaultParams =
    "2c c6 04 08 ff 8a 08 ee 01 88 30 14 02 15 32 16 02 17 32 07 01 1a 02 1b 14 12 01 13 14 f0 98 01 10 00 f2 "
    "b0 01 f2 b1 4a 38 01 8c 08 f4 89";
const std::string kSetFrame = "07 c6 04 08 ff 8a 00 fd 9e";
const std::string kGetFrame = "05 c7 04 00 8a fe a6";
const std::string kModeFrame = "07 c6 04 00 ff 8a 08 fd 9e";

// The 50000 µs pause that follows the wake bytes.
const Lines kPause = {"usleep 50000"};

const unsigned char kParam8A[] = {0x8A};
const unsigned char kParam8A00[] = {0x8A, 0x00};
const unsigned char kParam8AF098[] = {0x8A, 0xF0, 0x98};
// One longer than the largest length accepted, 250, which the SsiLimits tests send.
const std::vector<unsigned char> k251(251, 0x01);

// Argument-free wrappers, so the same call can serve both as a case's call and in the log rows.
int unlock() { return tesma_scan_unlock(); }
int lock() { return tesma_scan_lock(); }
int defaults() { return dodefaultset(); }
int get_8a() { return getProperties(kParam8A, 1); }
int set_8a_00() { return setProperties(kParam8A00, 2); }
int mode_8() { return setTriggerMode(8); }

// Scripts run before the call to set up faults on the simulated devices.
void no_faults() {}
void missing_port() { devsim_set_present(DEVSIM_TTY, 0); }
void missing_lines() { devsim_set_present(DEVSIM_GPIO, 0); }
// Makes the release of the wake line fail, which shows as "LINE_SET_LEVEL 66 1 -> -1".
void release_fails() { devsim_fail_line_level(rig::kWakeLine, 1, 1); }
// Makes the nth port write return result, counting from 1. In unlock the wake bytes are write 1
// and the frame is write 2.
auto nth_write(int nth, int result)
{
    return [=] { devsim_fail_tty_write(nth, result); };
}

struct CommandCase {
    const char *name;
    std::function<void()> script;
    std::function<int()> call;
    int result;
    Lines transcript; // device events
    int wake_after;   // level of the wake line afterwards (-1: never set)
};

// Each transcript is pieced together from shared parts. For example, unlock is the wake, the two
// wake bytes, the pause, the enable frame, and then the release.
std::vector<CommandCase> command_cases()
{
    // unlock and lock wake the engine with two bytes on the command port, getProperties with one
    const Lines unlock_head = cat({wake(), cfg("00 00"), kPause});
    // getProperties wakes the engine with a single 00 byte. setProperties and dodefaultset send no
    // wake bytes, only the pause, and setTriggerMode has no pause at all.
    const Lines get_head = cat({wake(), cfg("00"), kPause});
    const Lines set_head = cat({wake(), kPause});
    // dodefaultset sends two frames with a one-second sleep between them.
    const Lines default_body = cat({cfg(kDefaults), {"sleep 1"}, cfg(kDefaultParams)});
    // Refused arguments still wake and release, but send no frame.
    const Lines get_bad = cat({get_head, unwake()});
    const Lines set_bad = cat({set_head, unwake()});

    // A failed release leaves wake at 0 and makes the result -1, except in dodefaultset, which
    // returns 0. A failed first frame in dodefaultset does not stop the second frame.
    return {
        // the good paths
        {"unlock", no_faults, unlock, 0, cat({unlock_head, cfg(kEnable), unwake()}), 1},
        {"lock", no_faults, lock, 0, cat({unlock_head, cfg(kDisable), unwake()}), 1},
        {"dodefaultset", no_faults, defaults, 0, cat({set_head, default_body, unwake()}), 1},
        {"getProperties", no_faults, get_8a, 0, cat({get_head, cfg(kGetFrame), unwake()}), 1},
        {"getProperties_three_params", no_faults, [] { return getProperties(kParam8AF098, 3); }, 0,
         cat({get_head, cfg("07 c7 04 00 8a f0 98 fd 1c"), unwake()}), 1},
        {"setProperties_8a_00", no_faults, set_8a_00, 0, cat({set_head, cfg(kSetFrame), unwake()}), 1},
        {"setTriggerMode_8", no_faults, mode_8, 0, cat({wake(), cfg(kModeFrame), unwake()}), 1},
        {"setTriggerMode_0", no_faults, [] { return setTriggerMode(0); }, 0,
         cat({wake(), cfg("07 c6 04 00 ff 8a 00 fd a6"), unwake()}), 1},
        {"setTriggerMode_0x108", no_faults, [] { return setTriggerMode(0x108); }, 0,
         cat({wake(), cfg(kModeFrame), unwake()}), 1},

        // arguments refused after the wake (and getProperties' wake byte)
        {"getProperties_len_0", no_faults, [] { return getProperties(kParam8A, 0); }, -1, get_bad, 1},
        {"getProperties_len_251", no_faults, [] { return getProperties(k251.data(), 251); }, -1, get_bad, 1},
        {"getProperties_len_negative", no_faults, [] { return getProperties(kParam8A, -1); }, -1, get_bad, 1},
        {"getProperties_null", no_faults, [] { return getProperties(nullptr, 2); }, -1, get_bad, 1},
        {"setProperties_len_0", no_faults, [] { return setProperties(kParam8A00, 0); }, -1, set_bad, 1},
        {"setProperties_len_251", no_faults, [] { return setProperties(k251.data(), 251); }, -1, set_bad, 1},
        {"setProperties_len_negative", no_faults, [] { return setProperties(kParam8A00, -5); }, -1, set_bad, 1},
        {"setProperties_null", no_faults, [] { return setProperties(nullptr, 2); }, -1, set_bad, 1},

        // the frame write fails: release, -1
        {"unlock_frame_write_failed", nth_write(2, -1), unlock, -1,
         cat({unlock_head, cfg(kEnable, " -> -1"), unwake()}), 1},
        {"lock_frame_write_failed", nth_write(2, -1), lock, -1, cat({unlock_head, cfg(kDisable, " -> -1"), unwake()}),
         1},
        {"getProperties_frame_write_failed", nth_write(2, -1), get_8a, -1,
         cat({get_head, cfg(kGetFrame, " -> -1"), unwake()}), 1},
        {"setProperties_frame_write_failed", nth_write(1, -1), set_8a_00, -1,
         cat({set_head, cfg(kSetFrame, " -> -1"), unwake()}), 1},
        {"setProperties_frame_write_short", nth_write(1, 3), set_8a_00, -1,
         cat({set_head, cfg(kSetFrame, " -> 3"), unwake()}), 1},
        {"setTriggerMode_frame_write_failed", nth_write(1, -1), mode_8, -1,
         cat({wake(), cfg(kModeFrame, " -> -1"), unwake()}), 1},
        // a failed wake-byte write is not looked at
        {"unlock_wake_bytes_failed", nth_write(1, -1), unlock, 0,
         cat({wake(), cfg("00 00", " -> -1"), kPause, cfg(kEnable), unwake()}), 1},

        // the release fails after a good frame write
        {"unlock_release_failed", release_fails, unlock, -1, cat({unlock_head, cfg(kEnable), unwake(false)}), 0},
        {"lock_release_failed", release_fails, lock, -1, cat({unlock_head, cfg(kDisable), unwake(false)}), 0},
        {"getProperties_release_failed", release_fails, get_8a, -1, cat({get_head, cfg(kGetFrame), unwake(false)}),
         0},
        {"setProperties_release_failed", release_fails, set_8a_00, -1, cat({set_head, cfg(kSetFrame), unwake(false)}),
         0},
        {"setTriggerMode_release_failed", release_fails, mode_8, -1, cat({wake(), cfg(kModeFrame), unwake(false)}),
         0},
        {"dodefaultset_release_not_looked_at", release_fails, defaults, 0,
         cat({set_head, default_body, unwake(false)}), 0},
        // both fail
        {"unlock_frame_and_release_failed",
         [] {
             // Both the frame write and the release fail. The result is -1 and wake is left at 0.
             devsim_fail_tty_write(2, -1);
             release_fails();
         },
         unlock, -1, cat({unlock_head, cfg(kEnable, " -> -1"), unwake(false)}), 0},

        // the control-line device missing: the command goes on, the release fails
        {"unlock_without_line_device", missing_lines, unlock, -1,
         cat({{"open /dev/ominigp flags=0x2 -> -1 ENOENT"}, cfg("00 00"), kPause, cfg(kEnable),
              {"open /dev/ominigp flags=0x2 -> -1 ENOENT"}}),
         -1},

        // the command port missing
        {"unlock_port_missing", missing_port, unlock, -1,
         cat({wake(), cfg_missing(), kPause, cfg_missing(), unwake()}), 1},
        {"dodefaultset_port_missing", missing_port, defaults, -1,
         cat({set_head, cfg_missing(), {"sleep 1"}, cfg_missing(), unwake()}), 1},
        {"dodefaultset_first_frame_failed", nth_write(1, -1), defaults, -1,
         cat({set_head, cfg(kDefaults, " -> -1"), {"sleep 1"}, cfg(kDefaultParams), unwake()}), 1},
        {"dodefaultset_second_frame_short", nth_write(2, 45), defaults, -1,
         cat({set_head, cfg(kDefaults), {"sleep 1"}, cfg(kDefaultParams, " -> 45"), unwake()}), 1},
    };
}

void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

class SsiCommand : public WakeRestored, public testing::WithParamInterface<CommandCase> {};

// The result, the device events in order and the final wake level must all match the row.
TEST_P(SsiCommand, Transcript)
{
    const CommandCase &c = GetParam();
    c.script();
    auto [rc, out] = rig::captured(c.call);
    EXPECT_EQ(rc, c.result);
    EXPECT_TRUE(SameLines(rig::device_events(), c.transcript));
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
    // Value-initialised, so every callback left unset is null.
    devsim_engine engine{};
    engine.ctx = &probe;
    // A captureless lambda converts to the callback's function pointer type, and ctx carries the
    // probe to it.
    engine.on_tty_write = [](void *ctx, const unsigned char *, size_t) {
        static_cast<Probe *>(ctx)->levels_at_writes.push_back(devsim_line_level(rig::kWakeLine));
    };
    devsim_set_engine(&engine);
    EXPECT_EQ(quiet(tesma_scan_unlock), 0);
    EXPECT_EQ(quiet(dodefaultset), 0);
    // Unregistered before the probe on the stack goes out of scope.
    devsim_set_engine(nullptr);
    // unlock makes two writes (the wake bytes and the frame), and dodefaultset makes two frames.
    // All four must see the wake line at 0.
    EXPECT_EQ(probe.levels_at_writes, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(devsim_line_level(rig::kWakeLine), 1);
}

using SsiLimits = rig::RigTest;

// The length byte is 0xfe, four header bytes plus 250. Add two checksum bytes for 256, and 1 more
// for the wake byte. The checksum: 0xfe+0xc7+0x04+250 = 0x2c3, and 0x10000-0x2c3 = 0xfd3d.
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

// setProperties has no wake byte, so its single write is five header bytes, 250 parameters and the
// checksum. The header and parameters sum to 0x3ca, giving fc 36.
TEST_F(SsiLimits, SetPropertiesLen250Is257BytesOnTheWire)
{
    std::vector<unsigned char> params(250, 0x01);
    EXPECT_EQ(quiet([&] { return setProperties(params.data(), 250); }), 0);
    Lines writes = rig::transcript({"write"});
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], "write /dev/ttyHSL1 ff c6 04 08 ff " + repeat("01", 250) + " fc 36");
    EXPECT_EQ(rig::tty_bytes().size(), 257u);
}

// The caller's bytes are copied as they are, a zero or a 0xFF included.
TEST_F(SsiLimits, SetPropertiesCopiesBytesUnchanged)
{
    // The length is 9, five header bytes plus four parameters. The sum 0x2e6 gives the checksum fd
    // 1a.
    const unsigned char params[] = {0x00, 0xFF, 0x0D, 0x00};
    EXPECT_EQ(quiet([&] { return setProperties(params, 4); }), 0);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), "09 c6 04 08 ff 00 ff 0d 00 fd 1a");
}

// ---- log compatibility ------------------------------------------------------
//
// What the SSI operations write to the log, in order.

namespace ssi_log {

using logtable::D;
using logtable::E;
using logtable::handshake;
using logtable::handshake_missing;
using logtable::I;
using namespace texts;

// Wake logs its entry and its result, 0 here. Unwake logs only its entry.
const Lines kWake = {E(kWakeEntered), E(kWakeResult + "0\\n")};
const Lines kUnwake = {E(kUnwakeEntered)};

// doack's account of one exchange with the modem word 0, after its frame.
Lines doack_after(const std::string &count)
{
    // count is the write's result as the log prints it, in hex: "6" for a full frame, "ffffffff"
    // for -1, "4" for a short write.
    return {E("w ret =" + count + ".\\n"), E("tcdrain ret =0.\\n"), E("Setting 0.\\n"), E("after Setting 0.\\n")};
}

std::vector<logtable::Row> rows()
{
    // The log prints checksum bytes in hex without leading zeros, so ff 0f appears as "ff f".
    const Lines enable_sum = {E("checksum[] ff f\\n")};
    const Lines unlock_head = cat({{E(kUnlockEntered)}, kWake, handshake(), enable_sum});
    const Lines lock_head = cat({{E(kLockEntered)}, kWake, handshake(), {E("checksum[] ff e\\n")}});
    // Unlike setProperties and setTriggerMode, getProperties has a handshake before its checksum,
    // for its wake byte.
    const Lines get_head = cat({{I(kGetPropertiesEntered)}, kWake, handshake(), {D("checksum[] fe a6\\n")}});
    // setProperties works out the checksum twice (the second with the low byte
    // in decimal), after its dump of the frame (SetPropertiesLog.DumpsEveryFrameByte)
    const Lines set_head =
        cat({{E(kSetPropertiesEntered)}, kWake, {D("checksum[] fd 9e\\n"), D("checksum[] fd 158\\n")}});
    // setTriggerMode logs no entry line, only the wake and its checksum.
    const Lines mode_head = cat({kWake, {D("checksum[] fd 9e\\n")}});
    const Lines default_head = cat({{E(kDefaultSetEntered)}, kWake, {E("checksum[] ff 30\\n")}});
    const Lines default_second = {E("checksum[] f4 89\\n")};

    // Release failures are logged by unlock, getProperties, setProperties and setTriggerMode, but
    // not by lock or dodefaultset.
    return {
        {"unlock", {}, unlock, cat({unlock_head, handshake(), kUnwake})},
        {"lock", {}, lock, cat({lock_head, handshake(), kUnwake}), true},
        {"dodefaultset", {}, defaults, cat({default_head, handshake(), default_second, handshake(), kUnwake})},
        {"getProperties", {}, get_8a, cat({get_head, handshake(), kUnwake, {I(kGetPropertiesDone)}})},
        {"setProperties", {}, set_8a_00, cat({set_head, handshake(), kUnwake, {I(kSetPropertiesDone)}})},
        {"setTriggerMode", {}, mode_8, cat({mode_head, handshake(), kUnwake})},

        // refused arguments
        {"getProperties_refused", {}, [] { return getProperties(kParam8A, 0); },
         cat({{I(kGetPropertiesEntered)}, kWake, handshake(), {E(kGetPropertiesRefused)}, kUnwake})},
        {"setProperties_refused", {}, [] { return setProperties(kParam8A00, 0); },
         cat({{E(kSetPropertiesEntered)}, kWake, {E(kSetPropertiesRefused)}, kUnwake})},

        // a frame write fails
        {"unlock_frame_write_failed", nth_write(2, -1), unlock,
         cat({unlock_head, handshake(false), {E(kUnlockWriteFailed)}, kUnwake})},
        {"lock_frame_write_failed", nth_write(2, -1), lock,
         cat({lock_head, handshake(false), {E(kLockWriteFailed)}, kUnwake})},
        {"getProperties_frame_write_failed", nth_write(2, -1), get_8a,
         cat({get_head, handshake(false), {E(kGetPropertiesWriteFailed)}, kUnwake})},
        {"setProperties_frame_write_short", nth_write(1, 3), set_8a_00,
         cat({set_head, handshake(false), {E(kSetPropertiesWriteFailed)}, kUnwake})},
        {"setTriggerMode_frame_write_failed", nth_write(1, -1), mode_8,
         cat({mode_head, handshake(false), {E(kTriggerModeWriteFailed)}, kUnwake})},
        {"unlock_wake_bytes_failed", nth_write(1, -1), unlock,
         cat({{E(kUnlockEntered)}, kWake, handshake(false), enable_sum, handshake(), kUnwake})},
        {"dodefaultset_first_frame_failed", nth_write(1, -1), defaults,
         cat({default_head, handshake(false), default_second, handshake(), kUnwake})},

        // the release fails; lock and dodefaultset do not say so
        {"unlock_release_failed", release_fails, unlock,
         cat({unlock_head, handshake(), kUnwake, {E(kUnlockReleaseFailed)}}), true},
        {"lock_release_failed", release_fails, lock, cat({lock_head, handshake(), kUnwake}), true},
        {"getProperties_release_failed", release_fails, get_8a,
         cat({get_head, handshake(), kUnwake, {E(kGetPropertiesReleaseFailed)}}), true},
        {"setProperties_release_failed", release_fails, set_8a_00,
         cat({set_head, handshake(), kUnwake, {E(kSetPropertiesReleaseFailed)}}), true},
        {"setTriggerMode_release_failed", release_fails, mode_8,
         cat({mode_head, handshake(), kUnwake, {E(kTriggerModeReleaseFailed)}}), true},
        {"dodefaultset_release_failed", release_fails, defaults,
         cat({default_head, handshake(), default_second, handshake(), kUnwake}), true},
        {"unlock_frame_and_release_failed",
         [] {
             // When both fail, only the write failure is logged, not the release failure.
             devsim_fail_tty_write(2, -1);
             release_fails();
         },
         unlock, cat({unlock_head, handshake(false), {E(kUnlockWriteFailed)}, kUnwake}), true},

        // devices missing
        {"unlock_without_line_device", missing_lines, unlock,
         cat({{E(kUnlockEntered), E(kWakeEntered)}, handshake(), enable_sum, handshake(),
              {E(kUnwakeEntered), E(kUnlockReleaseFailed)}})},
        {"unlock_port_missing", missing_port, unlock,
         cat({{E(kUnlockEntered)}, kWake, handshake_missing(), enable_sum, handshake_missing(),
              {E(kUnlockWriteFailed)}, kUnwake})},
        {"dodefaultset_port_missing", missing_port, defaults,
         cat({default_head, handshake_missing(), default_second, handshake_missing(), kUnwake})},

        // the host's acknowledgements: doack tells about every CTS poll and
        // the exchange, donack only that it was called
        {"doack", {}, doack, cat({{E(kAckEntered)}, doack_after("6")})},
        {"doack_cts_after_3_polls", [] { devsim_set_cts_after(3); }, doack,
         cat({{E(kAckEntered), E(kAckCtsLow + "0\\n"), E(kAckCtsLow + "1\\n"), E(kAckCtsLow + "2\\n")},
              doack_after("6")})},
        {"doack_write_failed", nth_write(1, -1), doack, cat({{E(kAckEntered)}, doack_after("ffffffff")})},
        {"doack_write_short", nth_write(1, 4), doack, cat({{E(kAckEntered)}, doack_after("4")})},
        {"doack_port_missing", missing_port, doack, {E(kAckEntered)}},
        {"donack", {}, [] { return donack(1); }, {E(kNakEntered)}},
        {"donack_port_missing", missing_port, [] { return donack(1); }, {E(kNakEntered)}},
    };
}

} // namespace ssi_log

class SsiLog : public logtable::Table {};

// The per-byte dump of setProperties is pinned once, below.
TEST_P(SsiLog, InOrder) { EXPECT_TRUE(logtable::Logs(GetParam(), texts::D(texts::kSetPropertiesByte))); }

// setProperties dumps every byte of its frame up to the checksum, in hex
// without leading zeros, between its entry and its checksums.
using SetPropertiesLog = rig::RigTest;

// The bytes of kSetFrame, 07 c6 04 08 ff 8a 00, are dumped as 7, c6, 4, 8, ff, 8a and 0. The
// checksum bytes are not dumped.
TEST_F(SetPropertiesLog, DumpsEveryFrameByte)
{
    using namespace texts;
    EXPECT_EQ(quiet(set_8a_00), 0);
    Lines expected = {E(kSetPropertiesEntered), E(kWakeEntered), E(kWakeResult + "0\\n")};
    for (const char *b : {"7", "c6", "4", "8", "ff", "8a", "0"})
        expected.push_back(D(kSetPropertiesByte + b));
    expected.insert(expected.end(), {D("checksum[] fd 9e\\n"), D("checksum[] fd 158\\n")});
    Lines logged = rig::log_lines();
    // Only the leading lines are compared. The handshake lines after them are pinned by the SsiLog
    // rows.
    logged.resize(std::min(logged.size(), expected.size()));
    EXPECT_TRUE(SameLines(logged, expected));
}

INSTANTIATE_TEST_SUITE_P(Ssi, SsiLog, testing::ValuesIn(ssi_log::rows()), logtable::row_name);

} // namespace
