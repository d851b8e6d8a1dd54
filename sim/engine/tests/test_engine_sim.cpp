// The simulated engine against the unmodified library: what it makes of the
// bytes the library writes, how it answers, when it raises CTS, and what it
// sends when the trigger is pressed. What it sends in its own packets and the
// faults on its output are in test_engine_output.cpp.
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine_fixture.h"

namespace {

using namespace enginetest;
using scansim::Family;
using scansim::Kind;

// Every write the command port took, as the library made it.
std::vector<Bytes> library_writes()
{
    // Collects the hex of each write in the rig's transcript, one Bytes per write, in the order
    // the library made them; the DecodeLibraryWrites cases compare against this list element by
    // element.
    std::vector<Bytes> out;
    for (const std::string &line : rig::transcript({"write "})) {
        // DEVSIM_TTY is a string literal joined to "write " at compile time, so the cut removes
        // the verb and the device path and leaves only the hex of the bytes written.
        std::string hex = line.substr(std::string("write " DEVSIM_TTY).size());
        out.push_back(rig::hex(hex));
    }
    return out;
}

// ---- what the engine makes of the library's writes ------------------------------

struct LibraryCase {
    // Becomes the test's name through the name generator of INSTANTIATE_TEST_SUITE_P, so it may
    // hold only letters, digits and underscores, as googletest requires of parameter names.
    const char *name;
    // The library call the case makes, with no arguments; calls that need arguments are wrapped in
    // the helpers below or in capture-less lambdas, which convert to this pointer type.
    int (*op)();
    // One describe() line for each write, in order; a write the case does not expect, or one
    // missing, makes the whole vector differ.
    std::vector<std::string> described;
};

// The PARAM_SEND that dodefaultset writes after its PARAM_DEFAULTS; the later tests expect the
// values it lists, such as 88=30 and f098=01, to survive PARAM_DEFAULTS.
const std::string kDefaultParams =
    "SSI PARAM_SEND permanent, beep ff: 8a=08 ee=01 88=30 14=02 15=32 16=02 17=32 07=01 1a=02 1b=14 12=01 13=14 "
    "f098=01 10=00 f2b0=01 f2b1=4a 38=01 8c=08";

// RigTest supplies the simulated devices; WithParamInterface makes GetParam() hand each
// instantiated case to the test body.
class DecodeLibraryWrites : public rig::RigTest, public testing::WithParamInterface<LibraryCase> {};

TEST_P(DecodeLibraryWrites, EveryWriteIsRecognised)
{
    const LibraryCase &c = GetParam();
    // Runs the call under the rig so its writes land in the transcript that library_writes() reads
    // right after.
    rig::captured([&] { return c.op(); });
    std::vector<std::string> described;
    // Each write is decoded on its own, so a call that writes twice, such as wake bytes followed
    // by a frame, yields two described lines.
    for (const Bytes &w : library_writes())
        described.push_back(scansim::describe(scansim::decode(w)));
    EXPECT_EQ(described, c.described);
}

int set_two_properties()
{
    // The parameter number F2 B1 takes two bytes, so these five bytes are two pairs: 8a=00 and
    // f2b1=4a, as the "set" case expects.
    const unsigned char p[] = {0x8A, 0x00, 0xF2, 0xB1, 0x4A};
    return setProperties(p, sizeof p);
}
int get_two_properties()
{
    // Three bytes but two parameters, 8a and the two-byte f0 98, matching "PARAM_REQUEST 8a f098".
    const unsigned char p[] = {0x8A, 0xF0, 0x98};
    return getProperties(p, sizeof p);
}
// The length 10 is that of "TRGSTO5000"; the zero bytes the "menu_set" case lists after the
// command come from the library, not from this argument.
int menu_set() { return setHWProperties(reinterpret_cast<const unsigned char *>("TRGSTO5000"), 10); }
int dm30_set() { return setDM30Properties(reinterpret_cast<const unsigned char *>("0E0105"), 6); }
// The carriage return in the middle is written as a raw byte and shown by describe() as \x0d.
int esc_set() { return setOptionParams(reinterpret_cast<const unsigned char *>("A\rB"), 3); }

// Each case names one library entry point and the exact sequence of decoded writes it must
// produce; triggerCmd picks a family by its second argument, so the same call yields menu, DM30 or
// zero-block writes.
INSTANTIATE_TEST_SUITE_P(
    Engine, DecodeLibraryWrites,
    testing::Values(
        LibraryCase{"unlock", tesma_scan_unlock, {"SSI wake bytes (2 x 00)", "SSI SCAN_ENABLE"}},
        LibraryCase{"lock", tesma_scan_lock, {"SSI wake bytes (2 x 00)", "SSI SCAN_DISABLE"}},
        LibraryCase{"defaults", dodefaultset, {"SSI PARAM_DEFAULTS", kDefaultParams}},
        LibraryCase{"set", set_two_properties, {"SSI PARAM_SEND permanent, beep ff: 8a=00 f2b1=4a"}},
        LibraryCase{"get", get_two_properties, {"SSI wake bytes (1 x 00)", "SSI PARAM_REQUEST 8a f098"}},
        LibraryCase{"trigger_mode", [] { return setTriggerMode(4); }, {"SSI PARAM_SEND temporary, beep ff: 8a=04"}},
        LibraryCase{"ack", doack, {"SSI CMD_ACK"}},
        LibraryCase{"nak", [] { return donack(0x106); }, {"SSI CMD_NAK cause 06"}},
        LibraryCase{"menu_defaults",
                    dohonywareset,
                    {"menu command \"DEFALT\"", "menu command \"PRECA2\"", "menu command \"PREBK299025C80\"",
                     "menu command \"SUFCA2\"", "menu command \"SUFBK2990304\"", "menu command \"TRGSTO10000\"",
                     "menu command \"UPECKX1\"", "menu command \"UPENSX1\"", "menu command \"C93ENA0\"",
                     "menu command \"ISBENA1\"", "menu command \"RSSENA0\"", "menu command \"RSLENA0\"",
                     "menu command \"RSEENA0\"", "menu command \"CPCENA1\"", "menu command \"TELENA1\"",
                     "menu command \"PLSENA1\""}},
        LibraryCase{"menu_set", menu_set, {"menu command \"TRGSTO5000\" + 50 zero bytes"}},
        LibraryCase{"dm30_defaults",
                    resetDM30Scanner,
                    {"DM30 command \"0D0100\"", "DM30 command \"08040099025C805C8903\"", "DM30 command \"0805009904\"",
                     "DM30 command \"0E01055000\"", "DM30 command \"0218011\"", "DM30 command \"0234011\"",
                     "DM30 command \"0210011\""}},
        LibraryCase{"dm30_set", dm30_set, {"DM30 command \"0E0105\" + 54 zero bytes"}},
        LibraryCase{"menu_trigger", [] { return triggerCmd(0, 3); }, {"menu trigger command T (start reading) + 60 zero bytes"}},
        LibraryCase{"menu_trigger_stop", [] { return triggerCmd(1, 6); }, {"menu trigger command U (stop reading) + 60 zero bytes"}},
        LibraryCase{"dm30_trigger", [] { return triggerCmd(0, 5); }, {"DM30 trigger command f4 (start reading) + 61 zero bytes"}},
        LibraryCase{"dm30_trigger_stop", [] { return triggerCmd(-1, 5); }, {"DM30 trigger command f5 (stop reading) + 61 zero bytes"}},
        LibraryCase{"other_trigger", [] { return triggerCmd(0, 7); }, {"zero block (64 x 00), no command"}},
        LibraryCase{"esc_defaults",
                    doopticonset,
                    {"ESC command \"U2\"", "ESC command \"RY1B$2$3\"", "ESC command \"RZ1C\"",
                     "ESC command \"B0S1Y3B3F0HEB6OGB2D5C0D9R4HNR8G0E1[D4LJS4A4GR1E4E86QR2R3R4R6E6\"",
                     "ESC command \"Z2\""}},
        LibraryCase{"esc_set", esc_set, {"ESC command \"A\\x0dB\" + 252 zero bytes", "ESC command \"Z2\""}},
        LibraryCase{"zdw_ack", doack_zdw, {"zdw acknowledgement"}},
        LibraryCase{"zdw_version", dogetzdwversion, {"zdw version request \"8310133.\""}},
        LibraryCase{"minjie",
                    dominjiedefaultset,
                    {"minjie command 32 76 01", "minjie command 21 51 43 01", "minjie command 21 51 c1 00 01 02",
                     "minjie command 21 51 c2 00 01 04"}}),
    [](const testing::TestParamInfo<LibraryCase> &info) { return std::string(info.param.name); });

// Decodes raw byte strings with no engine running, to pin down how decode() classifies frames that
// are cut, mis-summed, unknown or of another family.
TEST(EngineDecode, DamagedAndStrangeFrames)
{
    struct Case {
        const char *bytes;
        Kind kind;
        bool damaged;
        const char *described;
    };
    // Worked checksum: 04+e9+04+00 is 0xf1, and 0x10000-0xf1 is 0xff0f, which the first case names
    // as the checksum it should have. In the second case the length byte 5 plus two checksum bytes
    // wants 7 bytes, where a length of 4 fits the 6 given.
    const Case cases[] = {
        {"04 e9 04 00 ff 0e", Kind::Ssi, true, "SSI SCAN_ENABLE frame -- bad: checksum ff 0e, should be ff 0f"},
        {"05 e9 04 00 ff 0f", Kind::Ssi, true, "SSI SCAN_ENABLE frame -- bad: length byte 5 wants 7 bytes, got 6"},
        {"04 e9 04", Kind::Ssi, true, "SSI SCAN_ENABLE frame -- bad: too short (3 bytes)"},
        {"04 55 04 00 ff a3", Kind::Ssi, false, "SSI opcode 55"},
        {"04 d0 00 00 ff 2c", Kind::Unknown, false, "unrecognised bytes"}, // the engine's own ACK
        {"16 4d 0d 41 42", Kind::Menu, false, "menu command \"AB\" -- bad: no closing 2e"},
        {"41 42 43", Kind::Unknown, false, "unrecognised bytes"},
    };
    // Kind, the damaged flag and the description are checked separately, so a case can be a
    // recognised kind and still carry "bad" text.
    for (const Case &c : cases) {
        scansim::Command cmd = scansim::decode(rig::hex(c.bytes));
        EXPECT_EQ(cmd.kind, c.kind) << c.bytes;
        EXPECT_EQ(cmd.damaged, c.damaged) << c.bytes;
        EXPECT_EQ(scansim::describe(cmd), c.described) << c.bytes;
    }
}

// ---- the engine behind the simulated devices -------------------------------------

TEST_F(EngineTest, SsiCommandsAreAnsweredOnTheDataPort)
{
    // start() with the default Config builds an SSI engine; the engine answers on the data port,
    // which receive() reads.
    start();
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    EXPECT_EQ(quietly([] { return tesma_scan_lock(); }), 0);
    // Each SSI answer here is the six-byte ACK, so receive(6) takes exactly one answer.
    EXPECT_EQ(receive(6), kAck);
    EXPECT_FALSE(engine_->scanning_enabled());
    EXPECT_EQ(quietly([] { return tesma_scan_unlock(); }), 0);
    EXPECT_EQ(receive(6), kAck);
    EXPECT_TRUE(engine_->scanning_enabled());
    EXPECT_TRUE(noted("wake bytes: engine awake"));

    // damaged frames are asked for again, whole ones it cannot use are refused
    const unsigned char bad_sum[] = {0x04, 0xE9, 0x04, 0x00, 0xFF, 0x0E};
    EXPECT_EQ(quietly([&] { return tesma_scan_cfg(bad_sum, sizeof bad_sum); }), 0);
    // The two refusals differ only in the cause byte, 01 for the bad checksum and 02 for the
    // unknown opcode, and in their checksums: 05+d1+00+00+01 is 0xd7 giving ff 29, and 0xd8 gives
    // ff 28.
    EXPECT_EQ(receive(7), rig::hex("05 d1 00 00 01 ff 29"));
    const unsigned char unknown[] = {0x04, 0x55, 0x04, 0x00, 0xFF, 0xA3};
    EXPECT_EQ(quietly([&] { return tesma_scan_cfg(unknown, sizeof unknown); }), 0);
    EXPECT_EQ(receive(7), rig::hex("05 d1 00 00 02 ff 28"));

    // the host's own acknowledgements and other families' commands get no answer
    EXPECT_EQ(quietly([] { return doack(); }), 0);
    // dohonywareset writes menu commands, which an SSI engine does not take; with doack before it,
    // nothing at all must come back within 100 ms.
    EXPECT_EQ(quietly([] { return dohonywareset(); }), 0);
    EXPECT_EQ(receive_for(100), Bytes{});
    EXPECT_TRUE(noted("ignored: not a command of this ssi engine"));
}

TEST_F(EngineTest, ParametersArePermanentOrTemporaryAndReportedOnRequest)
{
    start();
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // Two permanent settings: 8a=08 and the two-byte parameter f2b1=4a.
    const unsigned char set[] = {0x8A, 0x08, 0xF2, 0xB1, 0x4A};
    ASSERT_EQ(quietly([&] { return setProperties(set, sizeof set); }), 0);
    ASSERT_EQ(receive(6), kAck);
    // setTriggerMode writes 8a=04 as a temporary PARAM_SEND, so 8a now holds a temporary value
    // above its permanent 08.
    ASSERT_EQ(quietly([] { return setTriggerMode(4); }), 0);
    ASSERT_EQ(receive(6), kAck);

    // Asks for 8a, f2b1 and 10, a parameter nothing set, to see the answer for each of the three
    // states.
    const unsigned char want[] = {0x8A, 0xF2, 0xB1, 0x10};
    ASSERT_EQ(quietly([&] { return getProperties(want, sizeof want); }), 0);
    // PARAM_SEND from the decoder: beep ff, 8a=04 (temporary wins), f2b1=4a, 10 never set: 00
    EXPECT_EQ(rig::hex(receive(14)), "0c c6 00 00 ff 8a 04 f2 b1 4a 10 00 fb a4");

    // a power cycle drops the temporary setting only
    ASSERT_EQ(tesma_scan_powerOff(), 0);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // After the power cycle, 8a is back to its permanent 08, not the temporary 04.
    EXPECT_EQ(engine_->ssi_param(0x8A), 0x08);
    // ssi_param takes a flat index, and the inline comments give the mapping: 768 + 0xB1 (945)
    // stands for F2 B1, and at 282 256 + 0x98 stands for F0 98.
    EXPECT_EQ(engine_->ssi_param(768 + 0xB1) /* F2 B1 */, 0x4A);

    // PARAM_DEFAULTS forgets what the default frame does not set again
    const unsigned char other[] = {0x99, 0x05};
    // 99 is not among the values kDefaultParams sends, so it shows whether PARAM_DEFAULTS drops
    // such a value.
    ASSERT_EQ(quietly([&] { return setProperties(other, sizeof other); }), 0);
    ASSERT_EQ(receive(6), kAck);
    EXPECT_EQ(engine_->ssi_param(0x99), 0x05);
    ASSERT_EQ(quietly([] { return dodefaultset(); }), 0);
    // dodefaultset writes two frames, PARAM_DEFAULTS and the PARAM_SEND, so two six-byte ACKs come
    // back.
    EXPECT_EQ(receive(12), cat({kAck, kAck}));
    // Set before the defaults and not set again by them: gone.
    EXPECT_EQ(engine_->ssi_param(0x99), std::nullopt);
    // Set before the defaults, but kDefaultParams sends f2b1=4a again, so it stays.
    EXPECT_EQ(engine_->ssi_param(768 + 0xB1) /* F2 B1 */, 0x4A);
    EXPECT_EQ(engine_->ssi_param(0x88), 0x30);
    EXPECT_EQ(engine_->ssi_param(256 + 0x98) /* F0 98 */, 0x01);
}

// The first CTS poll that saw CTS high in the device events from `from` on,
// counting from 1; 0 when none did.
int cts_seen_at_poll(std::size_t from = 0)
{
    // Scans the whole device-event log each call; `from` lets a test skip events from earlier
    // library calls, taken as the log's size before the call.
    std::vector<std::string> events = rig::device_events();
    int polls = 0;
    bool rts = false;
    for (std::size_t i = from; i < events.size(); ++i) {
        const std::string &line = events[i];
        // A TIOCMSET with 0x4 marks RTS up and restarts the count, so the number returned counts
        // polls from the latest raising of RTS.
        if (line == "TIOCMSET 0x4")
            rts = true, polls = 0;
        else if (line == "TIOCMSET 0x0")
            rts = false;
        else if (rts && line.rfind("TIOCMGET", 0) == 0 && (++polls, line == "TIOCMGET 0x24"))
            return polls;
    }
    return 0;
}

TEST_F(EngineTest, CtsAnswersRtsOnlyWhilePoweredAndAwake)
{
    Config config;
    // With the library polling every 10 ms, 30 ms of delay means three polls see CTS low and the
    // fourth sees it high, which the wake case below expects.
    config.cts_delay_ms = 30; // three polls of 10 ms
    config.awake_ms = 0;      // an SSI engine falls asleep at once unless woken
    start(config);
    // The host's ACK: 04+d0+04+00 is 0xd8, so ff 28. It differs from the engine's own ACK in
    // DamagedAndStrangeFrames only in the third byte, 04 here against 00.
    const unsigned char ack[] = {0x04, 0xD0, 0x04, 0x00, 0xFF, 0x28};

    // no power: CTS never comes, the library gives up after 100 polls
    EXPECT_EQ(quietly([&] { return tesma_scan_cfg(ack, sizeof ack); }), 0);
    EXPECT_EQ(cts_seen_at_poll(), 0);
    // Counts every TIOCMGET the transcript shows for this call, not only those after RTS went up.
    EXPECT_EQ(rig::transcript({"TIOCMGET"}).size(), 102u);
    EXPECT_TRUE(noted("CTS stays low: the engine has no power"));
    EXPECT_TRUE(noted("ignored: the engine has no power"));

    // powered but asleep: a command without a wake gets no CTS either
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // Marks the event log so the next check sees only what doack caused.
    std::size_t mark = rig::device_events().size();
    EXPECT_EQ(quietly([] { return doack(); }), 0);
    EXPECT_EQ(cts_seen_at_poll(mark), 0);
    EXPECT_TRUE(noted("CTS stays low: the engine is asleep (wake line high)"));

    // the wake line wakes it: three polls see CTS low, the fourth high
    mark = rig::device_events().size();
    EXPECT_EQ(quietly([] { return tesma_scan_lock(); }), 0);
    // tesma_scan_lock sends wake bytes first, per the "lock" case above, so the engine is awake
    // when RTS rises and CTS comes on the fourth poll.
    EXPECT_EQ(cts_seen_at_poll(mark), 4);
    EXPECT_EQ(receive(6), kAck);
    // After the command the library drops RTS, and the engine lowers CTS with it.
    EXPECT_FALSE(engine_->cts()); // dropped with RTS
}

TEST_F(EngineTest, CtsDelayIsRealTimeWhenTheLibrarySleepsForReal)
{
    Config config;
    config.cts_delay_ms = 100;
    // The second argument is false, which the test's name ties to the library sleeping in real
    // time rather than in the rig's virtual time.
    start(config, false);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    EXPECT_EQ(quietly([] { return doack(); }), 0);
    // CTS comes neither at the first poll nor never: somewhere after 100 ms of
    // 10 ms sleeps (wide bounds: a loaded machine sleeps longer)
    int polls = cts_seen_at_poll();
    // At least 2, since CTS must not be up at the first poll; 40 polls leaves room for a loaded
    // machine to stretch its 10 ms sleeps well past 100 ms.
    EXPECT_GE(polls, 2);
    EXPECT_LE(polls, 40);
    // Matched by prefix, since the rest of the note is not fixed here.
    EXPECT_TRUE(noted("CTS up ("));
}

TEST_F(EngineTest, TriggerLineReadsTheNextBarcode)
{
    Config config;
    config.barcodes = {"4006381333931", "SCANSIM-0001"};
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // The list holds two codes and is read in turn, so the third press wraps to the first.
    for (const char *want : {"4006381333931", "SCANSIM-0001", "4006381333931"}) {
        ASSERT_EQ(tesma_scan_trigger_down(), 0);
        // No parameter was set, so the code comes as its bare characters with no framing.
        EXPECT_EQ(receive(std::strlen(want)), text_bytes(want));
        ASSERT_EQ(tesma_scan_trigger_up(), 0);
    }
    // held down: one code per press
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    // The next code in turn after the loop's three presses is the list's second entry.
    EXPECT_EQ(receive(12), text_bytes("SCANSIM-0001"));
    // A second press with no release in between yields nothing within 100 ms.
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(receive_for(100), Bytes{});
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
}

TEST_F(EngineTest, NoCodeWithoutPowerOrScanningOrWhenReleasedEarly)
{
    Config config;
    // 150 ms of decode time gives room to release the trigger before a code is read.
    config.decode_ms = 150;
    start(config);
    // no power
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_TRUE(noted("no power: no read"));
    // released before the decode time
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_TRUE(noted("read cancelled: trigger line released before a code was read"));
    // scanning disabled
    ASSERT_EQ(quietly([] { return tesma_scan_lock(); }), 0);
    ASSERT_EQ(receive(6), kAck);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_TRUE(noted("scanning disabled (SCAN_DISABLE): no read"));
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    // power off while reading silences it
    ASSERT_EQ(quietly([] { return tesma_scan_unlock(); }), 0);
    ASSERT_EQ(receive(6), kAck);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    // Powering off before the 150 ms decode time ends; nothing comes within 400 ms.
    ASSERT_EQ(tesma_scan_powerOff(), 0);
    EXPECT_EQ(receive_for(400), Bytes{});
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
}

TEST_F(EngineTest, SsiDefaultsMakeDecodedDataPacketed)
{
    Config config;
    config.barcodes = {"4006381333931"};
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // The inline comment ties packeted output to parameter ee; kDefaultParams includes ee=01.
    ASSERT_EQ(quietly([] { return dodefaultset(); }), 0); // sets parameter ee to 01
    ASSERT_EQ(receive(12), cat({kAck, kAck}));
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    // 18 bytes counted by the length byte plus two checksum bytes.
    Bytes frame = receive(20);
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    // DECODE_DATA: length 18, opcode f3, decoder, status 0, code type 0b (EAN-13), the digits, checksum
    ASSERT_EQ(frame.size(), 20u);
    // Five header bytes, then 13 digits: 5 + 13 is the 18 the length byte 12 (hex) says.
    EXPECT_EQ(rig::hex(Bytes(frame.begin(), frame.begin() + 5)), "12 f3 00 00 0b");
    EXPECT_EQ(Bytes(frame.begin() + 5, frame.end() - 2), text_bytes("4006381333931"));
    unsigned sum = 0;
    for (std::size_t i = 0; i < 18; ++i)
        sum += frame[i];
    // The checksum is the two's complement of the byte sum, so the sum plus the checksum is 0
    // modulo 0x10000; for example a sum of 0xf1 takes checksum 0xff0f.
    EXPECT_EQ((sum + (frame[18] << 8 | frame[19])) & 0xFFFF, 0u);
}

TEST_F(EngineTest, MenuAndDm30SettingsFrameTheCodeAndSerialTriggersRead)
{
    struct Case {
        Family family;
        int (*defaults)();
        int engine_type;
        const char *framed;
    };
    // In each expected frame the config's code ABC appears as 41 42 43 between bytes that come
    // from the defaults each family's call writes; 3 and 5 are the triggerCmd engine types of the
    // menu and DM30 cases above.
    const Case cases[] = {
        {Family::Menu, dohonywareset, 3, "02 5c 80 41 42 43 03 04"},
        {Family::Dm30, resetDM30Scanner, 5, "02 5c 80 5c 89 03 41 42 43 04"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(scansim::family_name(c.family));
        Config config;
        config.family = c.family;
        config.barcodes = {"ABC"};
        config.decode_ms = 100;
        // A new engine and port per case; the reset at the end of the loop body drops the previous
        // ones first.
        start(config);
        ASSERT_EQ(tesma_scan_powerOn(), 0);
        // The defaults set the prefix and suffix that frame the code below.
        ASSERT_EQ(quietly(c.defaults), 0);
        ASSERT_EQ(quietly([&] { return triggerCmd(0, c.engine_type); }), 0);
        Bytes want = rig::hex(c.framed);
        EXPECT_EQ(receive(want.size()), want);
        // the second form stops a read before it ends
        ASSERT_EQ(quietly([&] { return triggerCmd(0, c.engine_type); }), 0);
        // triggerCmd(1, ...) is the stop form, per the "menu_trigger_stop" case; sent before the
        // 100 ms decode time ends, it leaves nothing within 250 ms.
        ASSERT_EQ(quietly([&] { return triggerCmd(1, c.engine_type); }), 0);
        EXPECT_EQ(receive_for(250), Bytes{});
        // the other family's trigger command does nothing
        ASSERT_EQ(quietly([&] { return triggerCmd(0, c.engine_type == 5 ? 3 : 5); }), 0);
        EXPECT_EQ(receive_for(250), Bytes{});
        // settings that are not prefix or suffix are kept by key
        if (c.family == Family::Menu) {
            EXPECT_EQ(engine_->menu_settings().at("TRGSTO"), "10000");
            // A later SUFCA2 on its own leaves the suffix empty, unlike the keyed settings such as
            // TRGSTO.
            ASSERT_EQ(quietly([] { return setHWProperties(reinterpret_cast<const unsigned char *>("SUFCA2"), 6); }), 0);
            EXPECT_EQ(engine_->suffix(), Bytes{});
        } else {
            EXPECT_EQ(engine_->dm30_settings().at("0E01"), "055000");
        }
        // Dropped so start() in the next iteration builds a fresh engine and port.
        engine_.reset();
        port_.reset();
    }
}

TEST_F(EngineTest, EscZdwAndMinjieEngines)
{
    Config config;
    config.family = Family::Esc;
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(quietly([] { return doopticonset(); }), 0);
    ASSERT_EQ(quietly([] { return setOptionParams(reinterpret_cast<const unsigned char *>("C1"), 2); }), 0);
    // doopticonset writes five ESC commands, per the "esc_defaults" case, and setOptionParams adds
    // its own and a "Z2" after it, per "esc_set": seven in all, with "C1" at index 5.
    EXPECT_EQ(engine_->esc_commands().size(), 7u);
    EXPECT_EQ(engine_->esc_commands()[5], "C1");
    engine_.reset();
    port_.reset();

    config.family = Family::Zdw;
    // The version string the engine sends back, followed by "\r\n", as the next expectation shows.
    config.version = "ZV 2.1";
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(quietly([] { return dogetzdwversion(); }), 0);
    EXPECT_EQ(receive(8), text_bytes("ZV 2.1\r\n"));
    EXPECT_EQ(cts_seen_at_poll(), 2); // powered zdw engines are always awake; 5 ms is one poll
    ASSERT_EQ(quietly([] { return doack_zdw(); }), 0);
    EXPECT_TRUE(noted("acknowledged"));
    engine_.reset();
    port_.reset();

    config.family = Family::Minjie;
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(quietly([] { return dominjiedefaultset(); }), 0);
    // The four commands dominjiedefaultset writes, per the "minjie" case; index 2 is the third of
    // them.
    ASSERT_EQ(engine_->minjie_commands().size(), 4u);
    EXPECT_EQ(engine_->minjie_commands()[2], rig::hex("21 51 c1 00 01 02"));
}

TEST_F(EngineTest, LibraryChannelReadsTheDataPort)
{
    Config config;
    config.barcodes = {"0123456789"};
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    scan_channel *ch = nullptr;
    // The lambda returns the assignment so captured() gets a value while ch keeps the channel.
    rig::captured([&] { return ch = tesma_scan_open_fd(port_->device_path().c_str(), 115200, 0); });
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    unsigned char buf[64];
    std::string got;
    // A read may return fewer bytes than the code, so it loops until all ten characters have
    // arrived.
    while (got.size() < 10) {
        int n = tesma_scan_read(ch, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(reinterpret_cast<char *>(buf), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, "0123456789");
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    // the host set 115200 baud, the engine sends at 9600
    EXPECT_TRUE(noted("the data port is set to 115200 baud, the engine sends at 9600"));
}

// ---- what the engine counts of the host's side ------------------------------------

TEST_F(EngineTest, CountsBadFramesAndCommandsThatOverlapAnAnswer)
{
    Config config;
    // 200 ms before each answer gives the next command a window in which to arrive while an answer
    // is still pending.
    config.reply_ms = 200;
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    const unsigned char bad_sum[] = {0x04, 0xE9, 0x04, 0x00, 0xFF, 0x0E};
    EXPECT_EQ(quietly([&] { return tesma_scan_cfg(bad_sum, sizeof bad_sum); }), 0);
    // Sent inside the 200 ms before the bad frame's NAK goes out: this is the one the overlapped
    // counter takes.
    EXPECT_EQ(quietly([] { return tesma_scan_lock(); }), 0); // before the NAK of the bad frame went out
    // The seven-byte NAK and the six-byte ACK of the lock.
    receive(13);
    EXPECT_EQ(quietly([] { return tesma_scan_unlock(); }), 0); // after every answer
    receive(6);
    scansim::Counters n = engine_->counters();
    EXPECT_EQ(n.bad_frames, 1);
    // The bad frame, the lock and the unlock each count as a command, damaged or not.
    EXPECT_EQ(n.commands, 3);
    EXPECT_EQ(n.overlapped, 1);
}

// ---- the rig's CTS fault holds over the engine --------------------------------------

TEST_F(EngineTest, RigCtsNeverHoldsWhileTheEngineDrivesCts)
{
    start();
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    // With -1, the rig's CTS never comes even though the engine would raise it, so no TIOCMGET may
    // read 0x24.
    devsim_set_cts_after(-1);
    EXPECT_EQ(quietly([] { return doack(); }), 0);
    // The transcript holds no 0x24 at this point, so any found after the second doack comes from
    // that call.
    for (const std::string &line : rig::transcript({"TIOCMGET"}))
        EXPECT_EQ(line.find("0x24"), std::string::npos) << line;
    // 0 puts CTS back in the engine's hands.
    devsim_set_cts_after(0);
    EXPECT_EQ(quietly([] { return doack(); }), 0);
    EXPECT_FALSE(rig::transcript({"TIOCMGET 0x24"}).empty()) << "CTS answers again";
}

TEST_F(EngineTest, SettingsChangeAtRunTimeAndResetRestoresThem)
{
    Config config;
    config.barcodes = {"A1"};
    start(config);
    std::string err;
    // Run-time settings go by their environment names; the next trigger reads the new list.
    EXPECT_TRUE(engine_->set("SCANSIM_BARCODES", "B2", err)) << err;
    EXPECT_FALSE(engine_->set("SCANSIM_PACKET_MAX", "1", err));
    // The refusal names the setting, the value and the accepted range; an unknown name is refused
    // too.
    EXPECT_EQ(err, "SCANSIM_PACKET_MAX=1: want a whole number from 2 to 251");
    EXPECT_FALSE(engine_->set("SCANSIM_NOPE", "1", err));
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(receive(2), text_bytes("B2"));
    ASSERT_EQ(tesma_scan_trigger_up(), 0);
    // Restores the config the engine started with, so the list is A1 again and the counters
    // restart at 0.
    engine_->reset(config);
    EXPECT_EQ(engine_->counters().codes, 0);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(receive(2), text_bytes("A1"));
}

// ---- the rig's faults by name (the environment's settings) -----------------------

// The engine's transcript says when a fault of the rig takes effect, before
// the library call that met it returns.
TEST_F(EngineTest, RigFaultsAreNotedWhenTheyTakeEffect)
{
    // Each case names a rig setting, its value, the library call that meets the fault, and the
    // first note the engine makes of it.
    struct Case {
        const char *name, *value;
        int (*op)();
        const char *noted;
    };
    const Case cases[] = {
        {"SCANSIM_FAULT_MISSING", "gpio", tesma_scan_powerOn,
         "fault: open /dev/ominigp flags=0x2 -> -1 ENOENT (SCANSIM_FAULT_MISSING: the device is absent)"},
        {"SCANSIM_FAULT_MISSING", "tty", tesma_scan_unlock,
         "fault: open /dev/ttyHSL1 flags=0x101002 -> -1 ENOENT (SCANSIM_FAULT_MISSING: the device is absent)"},
        {"SCANSIM_FAULT_OPEN", "1", tesma_scan_powerOn,
         "fault: open /dev/ominigp flags=0x2 -> -1 EACCES (SCANSIM_FAULT_OPEN: this open fails)"},
        {"SCANSIM_FAULT_GPIO", "1", tesma_scan_powerOn,
         "fault: LINE_CONFIGURE 98 0 1 0 0 -> -1 (SCANSIM_FAULT_GPIO: every GPIO request fails)"},
        {"SCANSIM_FAULT_REQUEST", "2", tesma_scan_powerOn,
         "fault: LINE_SET_LEVEL 98 1 -> -1 (SCANSIM_FAULT_REQUEST: this request fails)"},
        {"SCANSIM_FAULT_WRITE", "2:1", tesma_scan_unlock,
         "fault: write /dev/ttyHSL1 04 e9 04 00 ff 0f -> 1 (SCANSIM_FAULT_WRITE: this write fails or is cut short)"},
        {"SCANSIM_FAULT_CTS_NEVER", "1", doack,
         "fault: TIOCMGET 0x4 (SCANSIM_FAULT_CTS_NEVER: CTS held low while RTS is up)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // Notes from the previous case would otherwise be taken as this case's first fault.
        notes_.clear(); // the last case's engine is gone
        start();
        char err[256];
        // devsim_setting returns 1 for a rig setting it accepts, -1 for a bad value and 0 for a
        // name that is not the rig's.
        ASSERT_EQ(devsim_setting(c.name, c.value, err, sizeof err), 1) << err;
        // Faults on the GPIO path show on tesma_scan_powerOn itself; every other case needs power
        // before its call.
        if (c.op != tesma_scan_powerOn) {
            ASSERT_EQ(tesma_scan_powerOn(), 0);
        }
        quietly(c.op);
        std::vector<std::string> faults;
        for (const std::string &line : notes())
            if (line.rfind("fault: ", 0) == 0)
                faults.push_back(line);
        ASSERT_FALSE(faults.empty());
        // Only the first fault note is checked; later requests may meet the fault too.
        EXPECT_EQ(faults[0], c.noted) << "the first request the fault met";
        // Called without a check, since power-off may meet the fault; the engine and port are then
        // dropped and the rig's settings cleared for the next case.
        tesma_scan_powerOff();
        engine_.reset();
        port_.reset();
        devsim_reset();
    }
    // With every fault cleared, a fresh engine must note no fault at all.
    notes_.clear();
    start();
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    EXPECT_EQ(quietly([] { return tesma_scan_unlock(); }), 0);
    for (const std::string &line : notes())
        EXPECT_NE(line.rfind("fault: ", 0), 0u) << line;
}

class RigFaultSettings : public rig::RigTest {};

TEST_F(RigFaultSettings, EachFaultActsOnTheDevicesAndBadValuesAreRefused)
{
    struct Case {
        const char *name, *value;
        int (*op)();
        bool fails;           // the library reports a failure
        const char *evidence; // a line of the rig's transcript that shows the fault
    };
    const Case cases[] = {
        {"SCANSIM_FAULT_MISSING", "tty", tesma_scan_unlock, true, "open /dev/ttyHSL1 flags=0x101002 -> -1 ENOENT"},
        {"SCANSIM_FAULT_MISSING", "gpio", tesma_scan_powerOn, true, "open /dev/ominigp flags=0x2 -> -1 ENOENT"},
        {"SCANSIM_FAULT_MISSING", "tty,gpio", tesma_scan_powerOn, true, "/dev/ominigp flags=0x2 -> -1 ENOENT"},
        {"SCANSIM_FAULT_WRITE", "1", doack, true, "write /dev/ttyHSL1 04 d0 04 00 ff 28 -> -1"},
        {"SCANSIM_FAULT_WRITE", "1:2", doack, true, "write /dev/ttyHSL1 04 d0 04 00 ff 28 -> 2"},
        {"SCANSIM_FAULT_WRITE", "2,1:3", doack, true, "write /dev/ttyHSL1 04 d0 04 00 ff 28 -> 3"},
        {"SCANSIM_FAULT_GPIO", "1", tesma_scan_powerOn, true, "LINE_CONFIGURE 98 0 1 0 0 -> -1"},
        {"SCANSIM_FAULT_REQUEST", "1", tesma_scan_powerOn, true, "-> -1"},
        {"SCANSIM_FAULT_OPEN", "1", tesma_scan_powerOn, true, "-> -1 EACCES"},
        {"SCANSIM_FAULT_CTS_NEVER", "1", doack, false, "TIOCMGET 0x4"},
        {"SCANSIM_FAULT_WRITE", "0", doack, false, "write /dev/ttyHSL1 04 d0 04 00 ff 28"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // Clears the previous case's setting first, so settings never stack across cases.
        devsim_reset();
        char err[256] = "";
        ASSERT_EQ(devsim_setting(c.name, c.value, err, sizeof err), 1) << err;
        // captured() returns a pair whose first member is the call's return value.
        int rc = rig::captured([&] { return c.op(); }).first;
        // A nonzero return is a failure; CTS_NEVER and WRITE=0 are cases whose call succeeds.
        EXPECT_EQ(rc != 0, c.fails) << rc;
        std::vector<std::string> events = rig::transcript();
        bool shown = false;
        for (const std::string &e : events)
            shown = shown || e.find(c.evidence) != std::string::npos;
        EXPECT_TRUE(shown) << testing::PrintToString(events);
        // Shown evidence alone is not enough for this fault: no poll may ever see CTS up.
        if (std::string(c.name) == "SCANSIM_FAULT_CTS_NEVER") {
            EXPECT_TRUE(rig::transcript({"TIOCMGET 0x24"}).empty()) << "CTS never rose";
        }
    }

    struct Bad {
        const char *name, *value, *message;
    };
    const Bad bad[] = {
        {"SCANSIM_FAULT_MISSING", "uart", "SCANSIM_FAULT_MISSING=uart: want tty, gpio, tty,gpio or 0"},
        {"SCANSIM_FAULT_WRITE", "0:3", "SCANSIM_FAULT_WRITE=0:3: want N or N:BYTES"},
        {"SCANSIM_FAULT_WRITE", "2:", "SCANSIM_FAULT_WRITE=2:: want N or N:BYTES"},
        {"SCANSIM_FAULT_CTS_NEVER", "yes", "SCANSIM_FAULT_CTS_NEVER=yes: want 0 or 1"},
        {"SCANSIM_FAULT_REQUEST", "-1", "SCANSIM_FAULT_REQUEST=-1: want a whole number (0: off)"},
    };
    for (const Bad &b : bad) {
        char err[256] = "";
        // Bad values return -1 and an error that starts with the message; text may follow it.
        EXPECT_EQ(devsim_setting(b.name, b.value, err, sizeof err), -1) << b.name << "=" << b.value;
        EXPECT_EQ(std::string(err).rfind(b.message, 0), 0u) << err;
    }
    char err[256] = "";
    // A name outside the rig's own returns 0, not -1, so the caller can pass it on elsewhere.
    EXPECT_EQ(devsim_setting("SCANSIM_DECODE_MS", "5", err, sizeof err), 0) << "not one of the rig's";
}

// ---- which process starts an engine -----------------------------------------------

// Runs a shell command in a process that preloads the simulator, with
// settings; returns its exit status and standard error.
struct Outcome {
    // The shell's exit status, or -1 when the command did not exit normally.
    int status;
    std::string err;
};
// The data port and transcript paths are set inside `dir`, so each case's files can be removed and
// checked there.
Outcome preloaded(const std::string &dir, const std::string &preload, const std::string &settings, const std::string &cmd)
{
    std::string errfile = dir + "/stderr";
    // settings go in as written, so they may hold several NAME=VALUE pairs or none.
    std::string line = "env LD_PRELOAD=" + preload + " SCANSIM_DATA_PORT=" + dir + "/port SCANSIM_TRANSCRIPT=" + dir +
                       "/engine.txt " + settings + " " + cmd + " 2>" + errfile;
    // std::system runs the line through the shell; the return value is a wait status, decoded
    // below.
    int rc = std::system(line.c_str());
    std::string err;
    // An absent stderr file leaves err empty.
    if (FILE *f = std::fopen(errfile.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f))
            err += buf;
        std::fclose(f);
    }
    // A command killed by a signal gives -1, which no case expects.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, err};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set for both address and thread sanitizers, through GCC's macros or Clang's __has_feature.
#define SCANSIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SCANSIM_SANITIZED 1
#endif
#endif

TEST(EnginePreload, StartsOnlyInTheProcessThatUsesTheLibrary)
{
#ifdef SCANSIM_SANITIZED
    GTEST_SKIP() << "instrumented libraries cannot be preloaded into programs without the sanitizer's runtime";
#endif
#ifdef SCANSIM_CROSS_BUILD
    GTEST_SKIP() << "the host's sh and python3 cannot preload libraries built for another ABI";
#endif
    // mkdtemp replaces the XXXXXX in place, so dir holds the directory it created.
    char tmpl[] = "/tmp/scansim-preload.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // Both libraries are preloaded, in one order here and the reverse below, to show that the
    // order does not matter.
    const std::string both = std::string(DEVSIM_SO) + ":" + SCANENGINE_SO;
    const std::string reversed = std::string(SCANENGINE_SO) + ":" + DEVSIM_SO;
    // a process that sees its data port (exit 0) or not (exit 1)
    const std::string sees_port = "sh -c 'test -L \"$SCANSIM_DATA_PORT\"'";
    // a process that loads the library at run time and powers the engine on
    const std::string loads_library = std::string("python3 -c \"import ctypes, os, sys; lib = ctypes.CDLL('") + NQS_SO +
                                      "'); sys.exit(3 if lib.tesma_scan_powerOn() != 0 else "
                                      "0 if os.path.islink(os.environ['SCANSIM_DATA_PORT']) else 1)\"";
    // a process that asks the engine for its data port, as a tool does
    const std::string asks_for_port =
        "python3 -c \"import ctypes, os, sys; f = ctypes.CDLL(None).scansim_data_port; f.restype = ctypes.c_char_p; "
        "p = f().decode(); sys.exit(0 if p == os.environ['SCANSIM_DATA_PORT'] and os.path.islink(p) else 1)\"";
    struct Case {
        const char *name;
        std::string preload, settings, cmd;
        int status;
        bool transcript;      // the engine wrote its transcript file
        const char *message;  // in standard error
    };
    // Status 2 is the setup failure the bad-setting cases and the missing devsim case expect, with
    // its message in standard error; 3 is powerOn failing under the GPIO fault.
    const Case cases[] = {
        {"a shell command starts none", both, "", sees_port, 1, false, ""},
        {"SCANSIM_START=always starts one anyway", both, "SCANSIM_START=always", sees_port, 0, true, ""},
        {"either order of the two", reversed, "SCANSIM_START=always", sees_port, 0, true, ""},
        {"loading the library starts it", both, "", loads_library, 0, true, ""},
        {"scansim_data_port() starts it and names the port", both, "", asks_for_port, 0, true, ""},
        {"a rig fault from the environment", both, "SCANSIM_FAULT_MISSING=gpio", loads_library, 3, true, ""},
        {"no engine without devsim", SCANENGINE_SO, "SCANSIM_START=always", sees_port, 2, false,
         "libdevsim.so must be preloaded"},
        {"bad start setting", both, "SCANSIM_START=soon", sees_port, 2, false, "SCANSIM_START=soon: want library or always"},
        {"bad rig fault", both, "SCANSIM_FAULT_WRITE=x", sees_port, 2, false, "SCANSIM_FAULT_WRITE=x: want N or N:BYTES"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case so each check sees only what this case left.
        std::remove((dir + "/engine.txt").c_str());
        std::remove((dir + "/port").c_str()); // a shell ends with _exit: its engine cannot unpublish
        Outcome r = preloaded(dir, c.preload, c.settings, c.cmd);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(access((dir + "/engine.txt").c_str(), F_OK) == 0, c.transcript);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        struct stat st;
        // Only a process that loaded the library must remove its data port at exit.
        if (c.cmd == loads_library) {
            EXPECT_NE(lstat((dir + "/port").c_str(), &st), 0) << "the data port is unpublished at exit";
        }
    }
    // Removes the temporary directory and whatever the cases left in it.
    std::system(("rm -rf " + dir).c_str());
}

TEST(EngineConfig, EnvironmentVariables)
{
    struct Case {
        const char *name;
        const char *value;
        const char *error; // nullptr: accepted
    };
    const Case cases[] = {
        {"SCANSIM_ENGINE", "dm30", nullptr},
        {"SCANSIM_ENGINE", "laser", "SCANSIM_ENGINE=laser: want ssi, menu, dm30, esc, zdw or minjie"},
        {"SCANSIM_DECODE_MS", "25", nullptr},
        {"SCANSIM_DECODE_MS", "-1", "SCANSIM_DECODE_MS=-1: want a whole number from 0 to 600000"},
        {"SCANSIM_CTS_DELAY_MS", "5ms", "SCANSIM_CTS_DELAY_MS=5ms: want a whole number from 0 to 10000"},
        {"SCANSIM_VIRTUAL_TIME", "2", "SCANSIM_VIRTUAL_TIME=2: want a whole number from 0 to 1"},
        {"SCANSIM_BARCODES", ",,", "SCANSIM_BARCODES: no barcode in the list"},
        {"SCANSIM_BARCODES", "A1,,B2", nullptr},
        {"SCANSIM_ACK_TIMEOUT_MS", "0", nullptr},
        {"SCANSIM_PACKET_MAX", "252", "SCANSIM_PACKET_MAX=252: want a whole number from 2 to 251"},
        {"SCANSIM_FAULT_CHUNK", "8", nullptr},
        {"SCANSIM_FAULT_IGNORE_ACK", "x", "SCANSIM_FAULT_IGNORE_ACK=x: want a whole number from 0 to 1000000000"},
    };
    for (const Case &c : cases) {
        // Set for one parse and unset right after, so each case sees only its own variable.
        setenv(c.name, c.value, 1);
        Config config;
        std::string err;
        bool ok = scansim::config_from_env(config, err);
        unsetenv(c.name);
        EXPECT_EQ(ok, c.error == nullptr) << c.name << "=" << c.value;
        EXPECT_EQ(err, c.error ? c.error : "") << c.name << "=" << c.value;
        // Empty entries in "A1,,B2" are dropped, giving two codes, while ",," alone leaves none
        // and is refused.
        if (ok && std::string(c.name) == "SCANSIM_BARCODES") {
            EXPECT_EQ(config.barcodes, (std::vector<std::string>{"A1", "B2"}));
        }
        if (ok && std::string(c.name) == "SCANSIM_ENGINE") {
            EXPECT_EQ(config.family, Family::Dm30);
        }
    }
}

} // namespace
