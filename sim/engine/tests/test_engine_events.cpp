// What the simulated engine says on its own: EVENT packets where their
// parameters are on, its boot time, and the handshake of its events. The
// expected packets are the ones the shared facts compute.
#include <chrono>

#include "engine_fixture.h"

namespace {

using namespace enginetest;

const Bytes kBootUp = rig::hex("05 f6 00 00 03 ff 02");
const Bytes kBootUpResent = rig::hex("05 f6 00 01 03 ff 01");
const Bytes kDecode = rig::hex("05 f6 00 00 01 ff 04");
const Bytes kStored = rig::hex("05 f6 00 00 08 fe fd");
const Bytes kDefaultsSet = rig::hex("05 f6 00 00 0a fe fb");

TEST_F(HandshakeTest, BootsThenSaysSoAndResendsAnEventNobodyAcknowledged)
{
    Config config;
    config.boot_ms = 300;
    config.boot_up_event = 1;
    config.ack_timeout_ms = 100;
    start(config);
    auto on = std::chrono::steady_clock::now();
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    const unsigned char ask[] = {0x8A};
    ASSERT_EQ(quietly([&] { return getProperties(ask, sizeof ask); }), 0);
    EXPECT_EQ(receive(7), kBootUp) << "the boot-up event, and no answer to the request before it";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - on).count();
    EXPECT_GE(ms, 250);
    EXPECT_TRUE(noted("ignored: the engine is still booting"));
    EXPECT_EQ(receive(7), kBootUpResent) << "not acknowledged: sent again, retransmit bit set";
    host_ack();
    EXPECT_EQ(receive_for(250), Bytes{}) << "acknowledged: nothing more";
}

TEST_F(HandshakeTest, DecodeParameterStoredAndDefaultsSetEvents)
{
    Config config;
    config.barcodes = {"ONE"};
    start_packeted(config);
    const unsigned char on[] = {0xF0, 0x00, 0x01, 0xF0, 0x03, 0x01};
    ASSERT_EQ(quietly([&] { return setProperties(on, sizeof on); }), 0);
    EXPECT_EQ(receive(6 + 7), cat({kAck, kStored})) << "parameter stored after the CMD_ACK";
    host_ack();
    EXPECT_EQ(scan_packet(10), scansim::ssi_frame(0xF3, 0, {0x03, 'O', 'N', 'E'}));
    EXPECT_EQ(receive_for(200), Bytes{}) << "the decode event waits for the code's acknowledgement";
    host_ack();
    EXPECT_EQ(receive(7), kDecode) << "then it comes";
    host_ack();
    ASSERT_EQ(quietly([] { return dodefaultset(); }), 0);
    // PARAM_DEFAULTS: CMD_ACK and defaults set; the library's own settings then
    // find parameter events off (their default): CMD_ACK alone
    EXPECT_EQ(receive(6 + 7 + 6), cat({kAck, kDefaultsSet, kAck}));
    host_ack();
    EXPECT_EQ(receive_for(200), Bytes{});
}

} // namespace
