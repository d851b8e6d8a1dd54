// Codes with character sets and ECIs in the engine's code list: the bytes an
// entry stands for, and what an SSI engine sends for them with escape
// characters (E9) on and off.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "text_codes.h"

namespace {

using namespace enginetest;

TEST(TextCodes, EntriesGiveTheBytesOfTheirCharsetAndTheEciForm)
{
    using namespace std::string_literals;
    struct Case {
        const char *data;  // after the symbology's name
        bool text_code;    // false: the data as it is
        std::string content;
        bool eci;
        std::string eci_form;
    };
    const Case cases[] = {
        {"eci=26:\xD0\x96", true, "\xD0\x96", true, "\\000026\xD0\x96"},
        {"gbk:\xE4\xB8\xAD\xE6\x96\x87", true, "\xD6\xD0\xCE\xC4", false, "\xD6\xD0\xCE\xC4"},
        {"eci=3:A\xC3\xA9Z<eci=7>A\xD1\x89Z", true, "A\xE9ZA\xE9Z", true, "\\000003A\xE9Z\\000007A\xE9Z"},
        {"eci=26:C:\\Test", true, "C:\\Test", true, "\\000026C:\\\\Test"},
        {"eci=899:<00 5C FF>", true, "\0\\\xFF"s, true, "\\000899\0\\\\\xFF"s},
        {"eci=25:A<x", true, "\0A\0<\0x"s, true, "\\000025\0A\0<\0x"s},
        {"eci=x:A", false, "", false, ""},
        {"https://example.com/a", false, "", false, ""},
        {"ABC-123", false, "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        std::optional<scansim::TextCode> t = scansim::text_code(c.data);
        ASSERT_EQ(t.has_value(), c.text_code);
        if (!t)
            continue;
        EXPECT_EQ(t->content, c.content);
        EXPECT_EQ(t->eci, c.eci);
        EXPECT_EQ(t->eci_form, c.eci_form);
    }
    std::string error;
    EXPECT_FALSE(scansim::text_code("latin1:\xE4\xB8\xAD", &error)) << "latin1 has no 中";
    EXPECT_NE(error.find("ISO-8859-1"), std::string::npos) << error;
}

TEST(TextCodes, EciIdentifiers)
{
    const char *pairs[][2] = {{"]Q1", "]Q2"}, {"]Q3", "]Q4"}, {"]d1", "]d4"}, {"]d2", "]d5"}, {"]z0", "]z3"},
                              {"]L2", "]L1"}, {"]U0", "]U2"}, {"]h0", "]h1"}, {"]C0", "]C0"}};
    for (const auto &p : pairs)
        EXPECT_EQ(scansim::eci_identifier(p[0]), p[1]);
}

int set(std::initializer_list<unsigned char> pairs)
{
    std::vector<unsigned char> p(pairs);
    return setProperties(p.data(), static_cast<int>(p.size()));
}

// The facts' DECODE_DATA packets: AIM identifiers on, ECI 26, "Ж" in a QR
// Code with E9 = 1; the GBK code without ECI goes out with the plain
// modifier whatever E9 is; with E9 = 0 the ECI code is not sent.
TEST_F(HandshakeTest, EscapeCharactersSendTheEciFormOrNothing)
{
    Config config;
    config.barcodes = {"qr_code:eci=26:\xD0\x96", "qr_code:gbk:\xE4\xB8\xAD\xE6\x96\x87"};
    start_packeted(config);
    ASSERT_EQ(quietly([] { return set({0x2D, 0x01, 0xE9, 0x01}); }), 0);
    EXPECT_EQ(receive(6), kAck);
    EXPECT_EQ(scan_packet(19), rig::hex("11 F3 00 00 1C 5D 51 32 5C 30 30 30 30 32 36 D0 96 FB 16"));
    host_ack();
    EXPECT_EQ(scan_packet(14), rig::hex("0C F3 00 00 1C 5D 51 31 D6 D0 CE C4 FA CE"));
    host_ack();
    ASSERT_EQ(quietly([] { return set({0xE9, 0x00}); }), 0);
    EXPECT_EQ(receive(6), kAck);
    EXPECT_EQ(tesma_scan_trigger_down(), 0);
    EXPECT_EQ(receive_for(300), Bytes{}) << "an ECI code with E9 = 0 is not sent";
    EXPECT_EQ(tesma_scan_trigger_up(), 0);
    EXPECT_EQ(scan_packet(14), rig::hex("0C F3 00 00 1C 5D 51 31 D6 D0 CE C4 FA CE"));
}

} // namespace
