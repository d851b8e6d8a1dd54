// ssi apply's commands: a profile's number/value pairs cut to fit a packet.
#include <gtest/gtest.h>

#include <vector>

#include "profile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ProfileCommands, WholePairsInAsFewCommandsAsFit)
{
    // 8a 08 (2 bytes), f0 24 01 (3), f8 04 e6 00 (4), 88 30 (2): 11 bytes
    const Bytes pairs{0x8A, 0x08, 0xF0, 0x24, 0x01, 0xF8, 0x04, 0xE6, 0x00, 0x88, 0x30};
    struct Case {
        std::size_t max;
        std::vector<Bytes> want;
    };
    const Case cases[] = {
        {250, {pairs}},
        {11, {pairs}},
        {10, {{0x8A, 0x08, 0xF0, 0x24, 0x01, 0xF8, 0x04, 0xE6, 0x00}, {0x88, 0x30}}},
        {5, {{0x8A, 0x08, 0xF0, 0x24, 0x01}, {0xF8, 0x04, 0xE6, 0x00}, {0x88, 0x30}}},
        {4, {{0x8A, 0x08}, {0xF0, 0x24, 0x01}, {0xF8, 0x04, 0xE6, 0x00}, {0x88, 0x30}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scanctl::profile::commands(pairs, c.max), c.want) << "max " << c.max;
    EXPECT_TRUE(scanctl::profile::commands({}, 250).empty());
}

TEST(ProfileCommands, TheWholeTableAtTheLimit)
{
    // 125 two-byte pairs: 250 bytes in one command, one more pair starts a second
    Bytes pairs;
    for (int i = 0; i < 125; ++i)
        pairs.insert(pairs.end(), {static_cast<std::uint8_t>(i), 1});
    EXPECT_EQ(scanctl::profile::commands(pairs, 250).size(), 1u);
    pairs.insert(pairs.end(), {0xF1, 0x89, 1});
    auto two = scanctl::profile::commands(pairs, 250);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].size(), 250u);
    EXPECT_EQ(two[1], (Bytes{0xF1, 0x89, 1}));
}

} // namespace
