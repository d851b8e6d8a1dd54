// The SSI code-type table as the build generates it from ssi/code-types.tsv
// (code_types.h): rows carried over intact, lookups of known and unknown bytes.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "code_types.h"

namespace {

namespace ct = nqs::codetypes;

struct Row {
    std::uint8_t type;
    const char *name; // nullptr: find() has no row
    const char *aim;
    bool uncertain;
};

void PrintTo(const Row &r, std::ostream *os) { *os << "type " << int(r.type); }

class CodeTypeFind : public testing::TestWithParam<Row> {};

TEST_P(CodeTypeFind, GivesTheTableRow)
{
    const Row &r = GetParam();
    const ct::CodeType *found = ct::find(r.type);
    if (!r.name) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, r.type);
    EXPECT_STREQ(found->name, r.name);
    if (r.aim) {
        EXPECT_STREQ(found->aim, r.aim);
    } else {
        EXPECT_EQ(found->aim, nullptr);
    }
    EXPECT_EQ(found->uncertain, r.uncertain);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CodeTypeFind,
    testing::Values(Row{0x00, "not applicable / unknown", nullptr, false}, // first row
                    Row{0x03, "Code 128", "]C0", false},
                    Row{0x8B, "EAN-13 + 5", "]E3", false},
                    Row{0x1C, "QR Code", "]Q1", false},
                    Row{0x2E, "Aztec Rune", "]zC", false}, // a letter as modifier
                    Row{0x17, "Coupon code (UPC-A with Code 128 supplement)", nullptr, true},
                    Row{0xE0, "EPC raw", nullptr, false}, // last row
                    Row{0x7E, nullptr, nullptr, false},   // between rows
                    Row{0xFF, nullptr, nullptr, false}));  // past the last

// find() is a binary search: it must reach every row, and only rows that
// ascend keep it right.
TEST(CodeTypeTable, EveryRowFoundAndAscending)
{
    for (std::size_t i = 0; i < ct::table.size(); ++i) {
        EXPECT_EQ(ct::find(ct::table[i].type), &ct::table[i]) << "row " << i;
        if (i > 0) {
            EXPECT_LT(ct::table[i - 1].type, ct::table[i].type) << "row " << i;
        }
    }
}

static_assert(ct::find(0x03) != nullptr && ct::find(0x7E) == nullptr, "find() works at compile time");

} // namespace
