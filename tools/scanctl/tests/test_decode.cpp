// The data port decoder: byte streams, fed in the reads they came in, and the
// lines they print.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode.h"

namespace {

using Reads = std::vector<std::vector<std::uint8_t>>;

std::vector<std::string> decode(const Reads &reads)
{
    scanctl::Decoder d;
    std::vector<scanctl::Decoded> items;
    double t = 0;
    for (const auto &r : reads)
        d.feed(r, t += 0.01, items);
    d.finish(t, items);
    std::vector<std::string> lines;
    for (const auto &i : items)
        lines.push_back(i.line);
    return lines;
}

std::vector<std::uint8_t> text(const std::string &s) { return {s.begin(), s.end()}; }

struct Case {
    const char *name;
    Reads reads;
    std::vector<std::string> lines;
};

TEST(Decode, ByteStreamsAndTheirLines)
{
    const Case cases[] = {
        {"engine's CMD_ACK",
         {{0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c}},
         {"SSI CMD_ACK (decoder), status 00, checksum ff2c good"}},
        {"parameter answer, then a CMD_NAK, in one read",
         {{0x07, 0xc6, 0x00, 0x00, 0xff, 0x8a, 0x08, 0xfd, 0xa2, 0x05, 0xd1, 0x00, 0x00, 0x01, 0xff, 0x29}},
         {"SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host), checksum fda2 good",
          "SSI CMD_NAK (decoder), status 00, cause 01 (resend), checksum ff29 good"}},
        {"parameter answer with extended numbers named, an unknown one bare",
         {{0x0e, 0xc6, 0x00, 0x00, 0xff, 0xf8, 0x04, 0xe6, 0x01, 0xf1, 0x3e, 0x00, 0x99, 0x05, 0xfa, 0x7d}},
         {"SSI PARAM_SEND (decoder), status 00, beep ff: f804e6=01 (Ignore Code 128 FNC4: on) f13e=00 (Aztec: off) 99=05, checksum fa7d good"}},
        {"damaged checksum",
         {{0x07, 0xc6, 0x00, 0x00, 0xff, 0x8a, 0x08, 0xfd, 0xf7}},
         {"SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host), checksum fdf7 BAD (expected fda2)"}},
        {"continuation packet cut across two reads, then the last piece resent",
         {{0x08, 0xf3, 0x00, 0x02, 0x0b, 0x41}, {0x42, 0x43, 0xfe, 0x32, 0x05, 0xf3, 0x00, 0x01, 0x0b, 0xfe, 0xfc}},
         {"SSI DECODE_DATA (decoder), status 02 (continuation), type 0b EAN-13: \"ABC\", checksum fe32 good",
          "SSI DECODE_DATA (decoder), status 01 (retransmit), type 0b EAN-13: \"\", checksum fefc good"}},
        {"unknown opcode with a good checksum is a packet",
         {{0x05, 0x99, 0x00, 0x00, 0x07, 0xff, 0x5b}},
         {"SSI opcode 99 (unknown) (decoder), status 00, data 07, checksum ff5b good"}},
        {"menu-command frame, its prefix cut off by the read",
         {{0x02, 0x5c}, {0x80, 'A', 'B', 'C', 0x03, 0x04}},
         {"menu code (02 5c 80 ... 03 04): \"ABC\""}},
        {"DM30 frame",
         {{0x02, 0x5c, 0x80, 0x5c, 0x89, 0x03, 'A', 'B', 'C', 0x04}},
         {"DM30 code (02 5c 80 5c 89 03 ... 04): \"ABC\""}},
        {"bare text codes: to CR LF, and to the end of a read",
         {text("SCANSIM 1.0\r\n4006381333931")},
         {"text \"SCANSIM 1.0\" + CR LF", "text \"4006381333931\""}},
        {"noise before a packet stays apart from it",
         {{0x13, 0x37, 0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c}},
         {"bytes, no packet or code: 13 37", "SSI CMD_ACK (decoder), status 00, checksum ff2c good"}},
        {"a packet whose rest never comes",
         {{0x04, 0xd0, 0x00}},
         {"SSI packet cut short: 3 of 6 bytes"}},
        {"code types named from the project's table: EAN-13 with a 5-digit add-on, QR Code",
         {{0x07, 0xf3, 0x00, 0x00, 0x8b, 0x31, 0x32, 0xfe, 0x18, 0x06, 0xf3, 0x00, 0x00, 0x1c, 0x51, 0xfe, 0x9a}},
         {"SSI DECODE_DATA (decoder), status 00, type 8b EAN-13 + 5: \"12\", checksum fe18 good",
          "SSI DECODE_DATA (decoder), status 00, type 1c QR Code: \"Q\", checksum fe9a good"}},
        {"a code type the table does not know",
         {{0x06, 0xf3, 0x00, 0x00, 0xee, 0x31, 0xfd, 0xe8}},
         {"SSI DECODE_DATA (decoder), status 00, type ee (unknown): \"1\", checksum fde8 good"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.reads), c.lines);
    }
}

TEST(Decode, CountsPacketsAndCodesButNotNoise)
{
    scanctl::Decoder d;
    std::vector<scanctl::Decoded> items;
    d.feed(std::vector<std::uint8_t>{0x13, 0x37, 0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c, 'A', '\r'}, 0.5, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].counts());
    EXPECT_TRUE(items[1].counts());
    EXPECT_EQ(items[1].opcode, 0xd0);
    EXPECT_TRUE(items[2].counts());
    EXPECT_EQ(items[2].bytes, (std::vector<std::uint8_t>{'A', '\r'}));
    EXPECT_DOUBLE_EQ(items[2].t, 0.5);
}

// Whatever comes, cut into reads anywhere, every byte comes out once, in order.
TEST(Decode, EveryByteComesOutOnceInOrder)
{
    std::mt19937 rng(20);
    for (int stream = 0; stream < 2000; ++stream) {
        SCOPED_TRACE(stream);
        scanctl::Decoder d;
        std::vector<scanctl::Decoded> items;
        std::vector<std::uint8_t> sent;
        for (int r = static_cast<int>(rng() % 8); r >= 0; --r) {
            // bytes that start packets and frames, mixed with any others
            std::vector<std::uint8_t> read(rng() % 40);
            for (auto &b : read) {
                const std::uint8_t likely[] = {0x02, 0x04, 0xd0, 0x00, 0x5c, 0x80, 0x03};
                b = rng() % 2 ? likely[rng() % sizeof likely] : static_cast<std::uint8_t>(rng());
            }
            sent.insert(sent.end(), read.begin(), read.end());
            d.feed(read, r, items);
        }
        d.finish(9, items);
        std::vector<std::uint8_t> got;
        for (const auto &i : items)
            got.insert(got.end(), i.bytes.begin(), i.bytes.end());
        ASSERT_EQ(got, sent);
    }
}

} // namespace
