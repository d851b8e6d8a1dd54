// The SSI parameter table as the build generates it from ssi/parameters.tsv
// (ssi_parameters.h), against the rows taken from the shared parameter facts:
// every row there, numbers as the facts print them (hex as sent, the decimal
// number in brackets), names and defaults (-1: unknown).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ssi_parameters.h"

namespace {

namespace sp = nqs::ssiparams;

// One row copied from the facts. split turns its number text into the wire bytes and the decimal
// number that the table entry must match.
struct FactsRow {
    const char *number; // as the facts print it: "0x8A (138)", "F0 24 (292)", "F8 04 E6 (1254)"
    const char *name;
    int default_value;
};

// Transcribed from the facts' tables, one line per parameter taken.
const FactsRow kTaken[] = {
    {"0xEE (238)", "decode_data_packet_format", 0},
    {"0x9F (159)", "software_handshaking", 1},
    {"0x9B (155)", "host_serial_response_timeout", 20},
    {"0xEF (239)", "host_character_timeout", -1},
    {"F0 4E (334)", "multipacket_option", -1},
    {"F0 4F (335)", "interpacket_delay", 0},
    {"F0 00 (256)", "decode_event", 0},
    {"F0 02 (258)", "boot_up_event", 0},
    {"F0 03 (259)", "parameter_event", 0},
    {"0x2D (45)", "transmit_code_id", 0},
    {"0xEB (235)", "scan_data_transmission_format", 0},
    {"0x69 (105)", "prefix_value", 13},
    {"0x68 (104)", "suffix_1_value", 13},
    {"0x6A (106)", "suffix_2_value", 13},
    {"0x5E (94)", "transmit_no_read", 0},
    {"0xE9 (233)", "escape_characters", 0}, // one source
    {"0x8A (138)", "trigger_mode", -1},
    {"0x88 (136)", "decode_session_timeout", 99},
    {"0x89 (137)", "same_symbol_timeout", 5},
    {"F0 90 (400)", "hands_free_decode_session_timeout", 15},
    {"F1 89 (649)", "continuous_bar_code_read", -1},
    {"F0 92 (402)", "picklist_mode", -1},
    {"0xEC (236)", "parameter_bar_code_scanning", -1},
    {"0x38 (56)", "beep_after_good_decode", -1},
    {"0x8C (140)", "beeper_volume", -1},
    {"0x91 (145)", "beeper_tone", -1},
    {"F0 2A (298)", "decoding_illumination", 1},
    {"F0 32 (306)", "decode_aiming_pattern", -1},
    {"F1 9D (669)", "illumination_brightness", -1},
    {"F1 9C (668)", "aim_brightness", -1},
    {"0x08 (8)", "code_128", 1},
    {"0xD1 (209)", "code_128_length_1", -1},
    {"0xD2 (210)", "code_128_length_2", -1},
    {"0x0E (14)", "gs1_128", 1},
    {"0x54 (84)", "isbt_128", 1},
    {"F1 41 (577)", "isbt_concatenation", -1},
    {"F1 42 (578)", "check_isbt_table", 1},
    {"0xDF (223)", "isbt_concatenation_redundancy", 10},
    {"F8 04 E6 (1254)", "ignore_code_128_fnc4", 0},
    {"0x01 (1)", "upc_a", -1},
    {"0x02 (2)", "upc_e", 1},
    {"0x0C (12)", "upc_e1", 0},
    {"0x04 (4)", "ean_8", -1},
    {"0x03 (3)", "ean_13", -1},
    {"0x53 (83)", "bookland_ean", -1},
    {"F1 40 (576)", "bookland_isbn_format", 0},
    {"F1 69 (617)", "issn_ean", -1},
    {"0x55 (85)", "ucc_coupon_extended_code", 0},
    {"F1 DA (730)", "coupon_report", -1},
    {"0x10 (16)", "decode_upc_ean_supplementals", -1},
    {"0x50 (80)", "upc_ean_supplemental_redundancy", 10},
    {"F1 A0 (672)", "upc_ean_supplemental_aim_id_format", -1},
    {"0x28 (40)", "transmit_upc_a_check_digit", 1},
    {"0x29 (41)", "transmit_upc_e_check_digit", 1},
    {"0x2A (42)", "transmit_upc_e1_check_digit", 1},
    {"0x22 (34)", "upc_a_preamble", 1},
    {"0x23 (35)", "upc_e_preamble", 1},
    {"0x24 (36)", "upc_e1_preamble", 1},
    {"0x25 (37)", "convert_upc_e_to_upc_a", 0},
    {"0x26 (38)", "convert_upc_e1_to_upc_a", 0},
    {"0x27 (39)", "ean_zero_extend", 0},
    {"F8 05 09 (1289)", "upc_reduced_quiet_zone", 0},
    {"0x00 (0)", "code_39", -1},
    {"0x0D (13)", "trioptic_code_39", -1},
    {"0x11 (17)", "code_39_full_ascii", 0},
    {"0x2B (43)", "transmit_code_39_check_digit", 0},
    {"0x09 (9)", "code_93", -1},
    {"0x0A (10)", "code_11", -1},
    {"0x06 (6)", "interleaved_2_of_5", -1},
    {"0x16 (22)", "interleaved_2_of_5_length_1", -1},
    {"0x17 (23)", "interleaved_2_of_5_length_2", -1},
    {"0x05 (5)", "discrete_2_of_5", -1},
    {"F0 98 (408)", "chinese_2_of_5", -1},
    {"F1 6A (618)", "matrix_2_of_5", -1},
    {"F1 45 (581)", "korean_3_of_5", -1},
    {"0x07 (7)", "codabar", -1},
    {"0x0B (11)", "msi", -1},
    {"0x0F (15)", "pdf417", -1},
    {"0xE3 (227)", "micropdf417", -1},
    {"F0 24 (292)", "data_matrix", -1},
    {"F1 19 (537)", "data_matrix_mirror_images", -1},
    {"F0 25 (293)", "qr_code", -1},
    {"F1 3D (573)", "microqr", -1},
    {"F0 26 (294)", "maxicode", -1},
    {"F1 3E (574)", "aztec", -1},
    {"F8 04 8F (1167)", "han_xin", -1},
    {"F8 07 72 (1906)", "dotcode", -1},
    {"F1 4A (586)", "inverse_1d", -1},
    {"F1 4B (587)", "qr_inverse", -1},
    {"F1 4C (588)", "data_matrix_inverse", -1},
    {"F1 4D (589)", "aztec_inverse", -1},
    {"F0 52 (338)", "gs1_databar_omnidirectional", -1},
    {"F0 53 (339)", "gs1_databar_limited", -1},
    {"F0 54 (340)", "gs1_databar_expanded", -1},
    {"F0 8D (397)", "convert_gs1_databar_to_upc_ean", -1},
    {"F0 55 (341)", "composite_cc_c", -1},
    {"F0 56 (342)", "composite_cc_a_b", -1},
    {"F0 73 (371)", "composite_tlc_39", -1},
    {"0x9C (156)", "baud_rate", -1},
    {"0x9E (158)", "parity", -1},
    {"0x9D (157)", "stop_bits", -1},
    {"0x9A (154)", "host_rts_line_state", -1},
};

// "F0 24 (292)" -> bytes F0 24 and 292
void split(const std::string &text, std::vector<std::uint8_t> &bytes, int &decimal)
{
    // Keeps the text before " (": "F8 04 E6 (1254)" leaves "F8 04 E6", and "0x8A (138)" leaves
    // "0x8A".
    std::string hex = text.substr(0, text.find(" ("));
    // One-byte numbers carry a 0x prefix and longer ones do not, so after this both forms are
    // two-digit hex pairs.
    if (hex.rfind("0x", 0) == 0)
        hex = hex.substr(2);
    // Each byte is two hex digits followed by one separating space, so a pair starts every three
    // characters. "F8 04 E6" is read at 0, 3 and 6, giving F8, 04 and E6, while a lone "8A" gives
    // one byte.
    for (std::size_t i = 0; i < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    // atoi reads the digits after '(' and stops at ')', so "(1254)" yields 1254.
    decimal = std::atoi(text.c_str() + text.find('(') + 1);
}

// Walks kTaken and checks each generated entry: found by name, its decimal number, its wire bytes,
// its default, and that lookup by number returns the same entry.
TEST(SsiParameterTable, EveryRowTakenFromTheFacts)
{
    // Every kTaken name must be found below, so an extra row in the table shows up here as a size
    // mismatch.
    EXPECT_EQ(sp::table.size(), std::size(kTaken)) << "a row of the table is not in the list taken, or the other way";
    for (const FactsRow &row : kTaken) {
        // Labels every failure in this iteration with the parameter's name, since all rows share
        // one loop body.
        SCOPED_TRACE(row.name);
        const sp::Parameter *p = sp::find_name(row.name);
        // ASSERT ends the whole test on a missing name, so the dereferences below never meet null.
        ASSERT_NE(p, nullptr);
        std::vector<std::uint8_t> bytes;
        int decimal = 0;
        split(row.number, bytes, decimal);
        EXPECT_EQ(p->number, decimal);
        // The sizes must agree before the byte loop, because that loop indexes wire by the
        // transcribed count.
        ASSERT_EQ(p->wire_size(), bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(p->wire[i], bytes[i]) << "byte " << i;
        EXPECT_EQ(p->default_value, row.default_value);
        // The lookup by decimal number must return the very entry found by name, by address, not
        // merely an equal one.
        EXPECT_EQ(sp::find(decimal), p);
    }
}

// Checks value names in both directions, a symbology's code_type, a kind, and a number that
// belongs to no parameter.
TEST(SsiParameterTable, ValuesByName)
{
    const sp::Parameter *mode = sp::find_name("trigger_mode");
    ASSERT_NE(mode, nullptr);
    // value_name maps a numeric setting of a parameter to its name.
    EXPECT_EQ(sp::value_name(*mode, 8), "host");
    EXPECT_EQ(sp::value_name(*mode, 7), "presentation");
    // A value that has no name yields the empty string rather than a failure.
    EXPECT_EQ(sp::value_name(*mode, 5), "");
    EXPECT_EQ(sp::value_of(*mode, "level"), 0);
    // value_of reports an unknown value name as -1.
    EXPECT_EQ(sp::value_of(*mode, "pulse"), -1);
    const sp::Parameter *dm = sp::find_name("data_matrix");
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(sp::value_name(*dm, 1), "on");
    EXPECT_EQ(dm->code_type, 0x1B);
    EXPECT_EQ(sp::find_name("decode_session_timeout")->kind, sp::Kind::Tenths);
    // find takes the decimal number, and 0xF0 (240) is no row's number, so the lead byte of the F0
    // rows matches nothing.
    EXPECT_EQ(sp::find(0xF0), nullptr);
}

// The settings that change what the data port carries, and no other.
TEST(SsiParameterTable, PortSettings)
{
    // Collects the names of the entries flagged port, in table order.
    std::vector<std::string> port;
    for (const sp::Parameter &p : sp::table)
        if (p.port)
            port.emplace_back(p.name);
    // Vector equality checks both membership and order, so a reordered table or a newly flagged
    // row fails here.
    EXPECT_EQ(port, (std::vector<std::string>{"decode_data_packet_format", "transmit_code_id", "transmit_no_read",
                                              "escape_characters"}));
}

// Requires find_name and the table to work in constant expressions. A name that is not found would
// dereference null and stop the build instead of failing a test.
static_assert(sp::find_name("ignore_code_128_fnc4")->number == 1254, "lookups work at compile time");

} // namespace
