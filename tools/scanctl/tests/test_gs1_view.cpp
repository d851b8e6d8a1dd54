// scanctl's GS1 view as a table: code bytes (with their AIM identifier, or
// none) and the text shown after the code.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gs1_view.h"

namespace {

struct Row {
    const char *aim;  // nullptr: the code came without one
    std::string data; // \x1d for GS
    const char *view;
};

std::vector<std::uint8_t> bytes(const std::string &s) { return {s.begin(), s.end()}; }

TEST(Gs1View, VerdictPerElementString)
{
    const Row rows[] = {
        // GS1 by AIM identifier: check digit, date (DD = 00: the month's last day), a value without checks
        {"]d2", "01095011015300031714070410AB-123",
         " ; GS1 (01)09501101530003 [check digit good] (17)140704 [date 2014-07-04] (10)AB-123"},
        {"]C1", "17990800", " ; GS1 (17)990800 [date 1999-08-31]"},
        // the engine sends the identifier in front of a code of a known type too
        {"]C1", "]C10109501101530003", " ; GS1 (01)09501101530003 [check digit good]"},
        {"]e0", "0195012345678902", " ; GS1 (01)95012345678902 [check digit BAD: 2, computed 3]"},
        {"]C1", "11131313", " ; GS1 (11)131313 [date BAD: month 13]"},
        {"]C1", "4326201200", " ; GS1 (4326)201200 [date BAD: day 00 where a real day is needed]"},
        {"]C1", "17250229", " ; GS1 (17)250229 [date BAD: no day 29 in 2025-02]"},
        // the century rule around 2026: 77 is 1977, 76 is 2076
        {"]C1", "1577010117760101", " ; GS1 (15)770101 [date 1977-01-01] (17)760101 [date 2076-01-01]"},
        // separators: after a variable value, tolerated after a predefined one, at the end
        {"]Q3", "10ABC\x1d" "0109501101530003\x1d" "21X\x1d",
         " ; GS1 (10)ABC (01)09501101530003 [check digit good] (21)X"},
        // where the data cannot be split
        {"]C1", "0109501101530003" "89ABC",
         " ; GS1 (01)09501101530003 [check digit good] 89ABC [unknown AI at offset 16: the data cannot be split from here]"},
        {"]C1", "010950110153", " ; GS1 (01)0950110153 [length BAD: 10, want 14]"},
        {"]C1", "10\x1d" "21A", " ; GS1 (10) [empty value]"},
        {"]C1", "10AB CD", " ; GS1 (10)AB CD [character BAD at value offset 2]"},
        // CSET 64: '=' pads only the end, to a length that is a multiple of 3
        {"]C1", "8030AB=", " ; GS1 (8030)AB="},
        {"]C1", "8030ABCD=", " ; GS1 (8030)ABCD= [character BAD at value offset 4]"},
        // without an identifier: a leading GS, or an identifier in front of the data
        {nullptr, "\x1d" "0109501101530003", " ; GS1 (01)09501101530003 [check digit good]"},
        {nullptr, "]C10109501101530003", " ; GS1 (01)09501101530003 [check digit good]"},
        // not GS1 data
        {"]C0", "0109501101530003", ""},
        {"]d1", "\x1d" "0109501101530003", ""},
        {"]E0", "4006381333931", ""},
        {nullptr, "0109501101530003", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(scanctl::gs1_view(r.aim, bytes(r.data), 2026), r.view) << (r.aim ? r.aim : "(none)") << r.data;
}

} // namespace
