// The data port decoder: byte streams, fed in the reads they came in, and the
// lines they print.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode.h"

namespace {

using Reads = std::vector<std::vector<std::uint8_t>>;

// Each read is fed 10 ms after the one before it, the first at 0.01. finish then runs at the time
// of the last read to flush whatever is held, and only the printed lines are returned.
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

// The string's characters become bytes, with no terminator added.
std::vector<std::uint8_t> text(const std::string &s) { return {s.begin(), s.end()}; }

// name labels a failure; reads are the pieces in which the decoder receives the stream; lines are
// the output expected in order.
struct Case {
    const char *name;
    Reads reads;
    std::vector<std::string> lines;
};

TEST(Decode, ByteStreamsAndTheirLines)
{
    // Each checksum is the 16-bit two's complement of the sum of the bytes before it. For 04 d0 00
    // 00 the sum is 0xd4 and 0x10000 - 0xd4 = 0xff2c, sent high byte first as ff 2c.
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
        // one beep code, the pair split across the packets whole
        {"parameter answer over continuation packets",
         {{0x08, 0xc6, 0x00, 0x02, 0xff, 0x8a, 0x08, 0xf0, 0xfc, 0xaf, 0x06, 0xc6, 0x00, 0x00, 0x24, 0x00, 0xff, 0x10}},
         {"SSI PARAM_SEND (decoder), status 02 (continuation), beep ff: the list goes on in the next packet, checksum fcaf good",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host) f024=00 (Data Matrix: off), checksum ff10 good"}},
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
        {"a bare code in pieces, 10 ms apart (within the line gap): one code",
         {text("4006"), text("3813"), text("33931")},
         {"text \"4006381333931\""}},
        {"bare text codes: to CR LF, and to the end of the stream",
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
        {"noise that looks like a packet start, then a packet: the search starts again after the false start",
         {{0x0c, 0xf3, 0x00, 0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c}},
         {"bytes, no packet or code: 0c f3 00", "SSI CMD_ACK (decoder), status 00, checksum ff2c good"}},
        {"a false start whose length reaches past the packet behind it, and a code after",
         {{0x0c, 0xf3, 0x00, 0x04, 0xd0}, {0x00, 0x00, 0xff, 0x2c, 'A', 'B', '\r', '\n', 0x01, 0x02, 0x03}},
         {"bytes, no packet or code: 0c f3 00", "SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "text \"AB\" + CR LF", "bytes, no packet or code: 01 02 03"}},
        {"a false start before a bare code",
         {{0x0c, 0xf3, 0x00, '4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'}},
         {"bytes, no packet or code: 0c f3 00", "text \"4006381333931\""}},
        {"noise before a bare code in the same read",
         {{0xe1, 0x8b, 0x64, 0x00, 0xf2, '4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'}},
         {"bytes, no packet or code: e1 8b 64 00 f2", "text \"4006381333931\""}},
        {"noise, then a damaged packet",
         {{0xe1, 0x8b, 0x64, 0x00, 0xf2, 0x07, 0xc6, 0x00, 0x00, 0xff, 0x8a, 0x00, 0xfd, 0xff}},
         {"bytes, no packet or code: e1 8b 64 00 f2",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=00 (Trigger Mode: level), checksum fdff BAD (expected fdaa)"}},
        {"a false start before a menu-command frame",
         {{0x0c, 0xf3, 0x00, 0x02, 0x5c, 0x80, 'A', 'B', 'C', 0x03, 0x04, 0x01, 0x01, 0x01, 0x01}},
         {"bytes, no packet or code: 0c f3 00", "menu code (02 5c 80 ... 03 04): \"ABC\"",
          "bytes, no packet or code: 01 01 01 01"}},
        {"events by name, an unknown one by its code, a resent one",
         {{0x05, 0xf6, 0x00, 0x00, 0x03, 0xff, 0x02, 0x05, 0xf6, 0x00, 0x00, 0x42, 0xfe, 0xc3},
          {0x05, 0xf6, 0x00, 0x01, 0x08, 0xfe, 0xfc}},
         {"SSI EVENT boot up (decoder), status 00, event 03, checksum ff02 good",
          "SSI EVENT (decoder), status 00, event 42 (unknown), checksum fec3 good",
          "SSI EVENT parameter stored (decoder), status 01 (retransmit), event 08, checksum fefc good"}},
        {"a code type the table does not know",
         {{0x06, 0xf3, 0x00, 0x00, 0xee, 0x31, 0xfd, 0xe8}},
         {"SSI DECODE_DATA (decoder), status 00, type ee (unknown): \"1\", checksum fde8 good"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole vectors checks the number and order of the lines as well as their text.
        EXPECT_EQ(decode(c.reads), c.lines);
    }
}

TEST(Decode, CountsPacketsAndCodesButNotNoise)
{
    scanctl::Decoder d;
    std::vector<scanctl::Decoded> items;
    // Noise, a CMD_ACK and "A\r" come in one read; the CR ends the code within this same feed, so
    // no finish is needed for three items.
    d.feed(std::vector<std::uint8_t>{0x13, 0x37, 0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c, 'A', '\r'}, 0.5, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].counts());
    EXPECT_TRUE(items[1].counts());
    // The noise does not count, while the packet and the code do.
    EXPECT_EQ(items[1].opcode, 0xd0);
    EXPECT_TRUE(items[2].counts());
    // The text item's bytes keep the CR, and its time is the time of the read that carried it.
    EXPECT_EQ(items[2].bytes, (std::vector<std::uint8_t>{'A', '\r'}));
    EXPECT_DOUBLE_EQ(items[2].t, 0.5);
}

TEST(Decode, GivesAStartedPacketUpAfterThePacketGap)
{
    scanctl::Decoder d;
    std::vector<scanctl::Decoded> items;
    // A length byte of 0x0c announces 12 bytes plus a 2-byte checksum, so 14 in all; the same rule
    // makes 04 d0 00 00 ff 2c a 6-byte packet.
    d.feed(std::vector<std::uint8_t>{0x0c, 0xf3, 0x00}, 1.0, items);
    // Half the packet gap after the first bytes, they may still belong to one 14-byte packet, so
    // nothing comes out.
    d.feed(std::vector<std::uint8_t>{0x04, 0xd0, 0x00}, 1.0 + scanctl::Decoder::kPacketGap_s / 2, items);
    EXPECT_TRUE(items.empty()); // within the gap: still one packet, maybe
    // Twice the packet gap later, the 6 bytes held are given up as a cut-short packet. The bytes
    // of this read are held back as noise.
    d.feed(std::vector<std::uint8_t>{0x00, 0xff, 0x2c}, 1.0 + scanctl::Decoder::kPacketGap_s * 2, items);
    ASSERT_EQ(items.size(), 1u);
    // bytes that are no packet end when the line has been quiet for the line gap
    d.tick(1.0 + scanctl::Decoder::kPacketGap_s * 2 + scanctl::Decoder::kLineGap_s / 2, items);
    ASSERT_EQ(items.size(), 1u);
    // Only once the line has been quiet for the full line gap does the held 00 ff 2c come out.
    d.tick(1.0 + scanctl::Decoder::kPacketGap_s * 2 + scanctl::Decoder::kLineGap_s, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].line, "SSI packet cut short: 6 of 14 bytes");
    EXPECT_EQ(items[1].line, "bytes, no packet or code: 00 ff 2c");
    // a whole packet after the gap is read on its own
    d.feed(std::vector<std::uint8_t>{0x0c, 0xf3, 0x00}, 5, items);
    // A second later, the three-byte false start is given up and the CMD_ACK behind it is decoded
    // whole.
    d.feed(std::vector<std::uint8_t>{0x04, 0xd0, 0x00, 0x00, 0xff, 0x2c}, 6, items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].line, "SSI packet cut short: 3 of 14 bytes");
    EXPECT_TRUE(items[3].counts());
    EXPECT_EQ(items[3].opcode, 0xd0);
}

TEST(Decode, CodesAsValues)
{
    // The stream holds three codes: a DECODE_DATA packet of type 8b whose checksum is 0x10000 -
    // (07+f3+8b+31+32 = 0x1e8) = 0xfe18, then a menu-command frame, then bare text ended by CR.
    const std::vector<std::uint8_t> stream = {0x07, 0xf3, 0x00, 0x00, 0x8b, 0x31, 0x32, 0xfe, 0x18, 0x02, 0x5c,
                                              0x80, 'A', 'B', 0x03, 0x04, 'X', 'Y', '\r'};
    scanctl::Decoder d;
    std::vector<scanctl::Decoded> items;
    d.feed(stream, 0, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].code, (std::vector<std::uint8_t>{'1', '2'}));
    EXPECT_EQ(items[0].code_type, 0x8b);
    // The frame's code is only the text between its prefix and its trailer.
    EXPECT_EQ(items[1].code, (std::vector<std::uint8_t>{'A', 'B'}));
    EXPECT_EQ(items[2].code, (std::vector<std::uint8_t>{'X', 'Y'}));
    // A bare text code has no type, which is shown as -1.
    EXPECT_EQ(items[2].code_type, -1);
}

// Whatever comes, cut into reads anywhere, every byte comes out once, in order.
TEST(Decode, EveryByteComesOutOnceInOrder)
{
    // A fixed seed makes any failing stream repeat, and the SCOPED_TRACE index names it.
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
                // Half the bytes come from packet and frame starts, so false starts are frequent.
                b = rng() % 2 ? likely[rng() % sizeof likely] : static_cast<std::uint8_t>(rng());
            }
            sent.insert(sent.end(), read.begin(), read.end());
            d.feed(read, r, items);
        }
        // finish flushes whatever is held, so every byte must come out in some item.
        d.finish(9, items);
        std::vector<std::uint8_t> got;
        for (const auto &i : items)
            got.insert(got.end(), i.bytes.begin(), i.bytes.end());
        // Joined in item order, the bytes must equal the stream, with none lost, doubled or moved.
        ASSERT_EQ(got, sent);
    }
}

// The checksum is appended high byte first, so 04 d0 00 00 becomes 04 d0 00 00 ff 2c.
std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> p)
{
    const std::uint16_t sum = scanctl::ssi_checksum(p);
    p.push_back(static_cast<std::uint8_t>(sum >> 8));
    p.push_back(static_cast<std::uint8_t>(sum));
    return p;
}

// Noise that looks like packet starts, damaged packets, whole packets and
// text codes, cut into reads anywhere (and now and then a quiet gap): every
// whole packet and every code comes out once, in order, and nothing else is
// taken for one.
TEST(Decode, PacketsAndCodesSurviveNoiseThatLooksLikePacketStarts)
{
    const std::uint8_t engine_ops[] = {0xd0, 0xd1, 0xf3, 0xc6, 0xa4, 0xf6, 0xd4};
    std::mt19937 rng(27);
    auto pick = [&](auto &list) { return list[rng() % std::size(list)]; };
    // unprintable, neither CR, LF, the frames' first byte nor GS (a byte of
    // GS1 data sent bare, so text)
    auto noise_byte = [&] {
        // Only bytes that can start neither text nor a frame come back, so noise can never join a
        // code.
        for (;;) {
            auto b = static_cast<std::uint8_t>(rng());
            if ((b < 0x20 || b >= 0x7f) && b != '\r' && b != '\n' && b != 0x02 && b != 0x1D)
                return b;
        }
    };
    for (int stream = 0; stream < 1500; ++stream) {
        SCOPED_TRACE(stream);
        std::vector<std::uint8_t> sent;
        std::vector<std::vector<std::uint8_t>> want; // packets and codes, in order
        // These are offsets into sent at which a read must start after a long pause.
        std::vector<std::size_t> quiet_before; // pieces may come after a quiet gap
        for (int piece = static_cast<int>(rng() % 8); piece >= 0; --piece) {
            if (rng() % 4 == 0)
                quiet_before.push_back(sent.size());
            switch (rng() % 5) {
            case 0: { // a false start: length, an engine opcode, source 00, a few bytes
                // A false start claims 4 to 27 bytes but carries only 0 to 2 more, so the decoder
                // has to back off and search again.
                sent.insert(sent.end(), {static_cast<std::uint8_t>(4 + rng() % 24), pick(engine_ops), 0x00});
                for (int i = static_cast<int>(rng() % 3); i > 0; --i)
                    sent.push_back(noise_byte());
                break;
            }
            case 1:
            case 2: { // a whole packet (decode data: printable), or a damaged one
                const std::uint8_t op = pick(engine_ops);
                // The length byte is filled in once the data is in place; the status byte is 0 to
                // 3.
                std::vector<std::uint8_t> p = {0, op, 0x00, static_cast<std::uint8_t>(rng() % 4)};
                for (int i = static_cast<int>(rng() % 12); i > 0; --i)
                    p.push_back(op == 0xf3 ? static_cast<std::uint8_t>('0' + rng() % 10) : noise_byte());
                // The length counts every byte before the checksum, so 4 header bytes and 3 data
                // bytes give 7.
                p[0] = static_cast<std::uint8_t>(p.size());
                p = with_checksum(p);
                // One packet in four gets a different low checksum byte and is left out of want,
                // because a damaged packet must not be taken for a good one.
                if (rng() % 4 == 0) {
                    // damaged: another checksum byte (one that cannot run into a code behind it)
                    for (const std::uint8_t good = p.back(); p.back() == good;)
                        p.back() = noise_byte();
                } else
                    want.push_back(p);
                sent.insert(sent.end(), p.begin(), p.end());
                break;
            }
            case 3: { // a text code
                std::vector<std::uint8_t> code;
                for (int i = 2 + static_cast<int>(rng() % 14); i > 0; --i)
                    code.push_back(static_cast<std::uint8_t>('A' + rng() % 26));
                // want holds only the letters, since a text item's code leaves out the CR LF.
                want.push_back(code);
                sent.insert(sent.end(), code.begin(), code.end());
                sent.insert(sent.end(), {'\r', '\n'});
                break;
            }
            default:
                for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i)
                    sent.push_back(noise_byte());
            }
        }
        scanctl::Decoder d;
        std::vector<scanctl::Decoded> items;
        double t = 0;
        // reads end anywhere; a quiet gap ends one
        std::size_t at = 0;
        while (at < sent.size()) {
            // A read holds 1 to 12 bytes and is cut short at any quiet point inside it, so a pause
            // always falls between two reads.
            std::size_t end = std::min(sent.size(), at + 1 + rng() % 12);
            for (std::size_t q : quiet_before)
                if (q > at && q < end)
                    end = q;
            // A read that starts at a quiet point comes 0.3 s after the previous one; all other
            // reads come 1 ms apart.
            t += std::find(quiet_before.begin(), quiet_before.end(), at) != quiet_before.end() ? 0.3 : 0.001;
            d.feed(std::span(sent).subspan(at, end - at), t, items);
            at = end;
        }
        d.finish(t, items);
        std::vector<std::vector<std::uint8_t>> got;
        std::vector<std::uint8_t> all;
        for (const auto &i : items) {
            all.insert(all.end(), i.bytes.begin(), i.bytes.end());
            // Only SSI packets with a good checksum and text items count as found; noise,
            // cut-short and damaged packets show up only in all.
            if (i.kind == scanctl::Decoded::Kind::Ssi && i.checksum_ok)
                got.push_back(i.bytes);
            else if (i.kind == scanctl::Decoded::Kind::Text)
                got.push_back(i.code);
        }
        ASSERT_EQ(all, sent);
        // On a mismatch, every decoded line, every wanted item and the whole stream are reported
        // before the assertion stops the test.
        if (got != want) {
            for (const auto &i : items)
                ADD_FAILURE() << i.line;
            for (const auto &w : want)
                ADD_FAILURE() << "want " << scanctl::quoted(w);
            ADD_FAILURE() << "sent " << scanctl::quoted(sent);
        }
        ASSERT_EQ(got, want);
    }
}

} // namespace
