// What the simulated engine makes of its SSI parameters and its code list, at
// the engine's own level (the session-level cases are NamedSettingsTest): the
// symbology an entry of the code list names, requests in every notation, and
// decode sessions the host starts and stops.
#include "engine_fixture.h"

namespace {

using namespace enginetest;

Bytes decode_packet(std::uint8_t type, const std::string &data)
{
    Bytes d{type};
    for (char c : data) // not insert(): g++ 12 sees a false -Warray-bounds there at -O2
        d.push_back(static_cast<std::uint8_t>(c));
    return scansim::ssi_frame(0xF3, 0, d);
}

TEST_F(HandshakeTest, CodeListEntriesNameTheirSymbology)
{
    start_packeted({});
    struct Row {
        const char *entry;
        std::uint8_t type;
        const char *data;
    };
    const Row rows[] = {
        {"code_39:ABC-123", 0x01, "ABC-123"},
        {"qr_code:HELLO", 0x1C, "HELLO"},
        {"ean_13:4006381333931", 0x0B, "4006381333931"},
        {"data_matrix:a:b", 0x1B, "a:b"},                           // the first ':' ends the name
        {"https://example.com/a", 0x03, "https://example.com/a"}, // no name before ':': the data whole
        {"QR_CODE:X", 0x03, "QR_CODE:X"},                         // names are lower case
        {"code_128_length_1:X", 0x03, "code_128_length_1:X"},     // a parameter, but no symbology
        {"4006381333931", 0x0B, "4006381333931"},                 // shape: 13 digits
        {"SCANSIM-0001", 0x03, "SCANSIM-0001"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(engine_->framed(r.entry), decode_packet(r.type, r.data)) << r.entry;
}

TEST_F(HandshakeTest, RequestsInEveryNotationAnsweredInTheShortest)
{
    start_packeted({});
    // 8a as itself; 8a again written long (f8 00 8a); f8 04 e6 (1254) never set: its
    // power-on value; 99 unknown: left out
    const unsigned char asked[] = {0x8A, 0xF8, 0x00, 0x8A, 0xF8, 0x04, 0xE6, 0x99};
    ASSERT_EQ(quietly([&] { return getProperties(asked, sizeof asked); }), 0);
    EXPECT_EQ(receive(15), scansim::ssi_frame(0xC6, 0, rig::hex("ff 8a 08 8a 08 f8 04 e6 00")));
    EXPECT_TRUE(noted("not a parameter of this engine, left out of the answer: 99"));
}

TEST_F(HandshakeTest, TheHostStartsAndStopsDecodeSessions)
{
    Config config;
    config.barcodes = {"ONE"};
    config.decode_ms = 200;
    start_packeted(config);
    auto host = [&](std::uint8_t opcode) {
        Bytes f{0x04, opcode, 0x04, 0x00};
        std::uint16_t c = scansim::ssi_checksum(f.data(), f.size());
        f.push_back(static_cast<std::uint8_t>(c >> 8));
        f.push_back(static_cast<std::uint8_t>(c & 0xFF));
        engine_->on_write(f.data(), f.size());
    };
    host(scansim::kStartDecode);
    EXPECT_EQ(receive(6 + 10), cat({kAck, decode_packet(0x03, "ONE")}));
    host_ack();
    host(scansim::kStartDecode);
    host(scansim::kStopDecode); // before the code is decoded
    EXPECT_EQ(receive_for(400), cat({kAck, kAck}));
    EXPECT_TRUE(noted("read cancelled: STOP_DECODE released before a code was read"));
}

} // namespace
