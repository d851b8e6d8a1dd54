// GS1 codes in the engine's code list: which entries are GS1 codes, their
// code types and the bytes sent.
#include <gtest/gtest.h>

#include "gs1_codes.h"

namespace {

TEST(Gs1Codes, NamesGiveCodeTypeAndGsBytes)
{
    struct Case {
        const char *entry;
        int type; // -1: not a GS1 code, the entry stays data as it is
        const char *data;
    };
    const Case cases[] = {
        {"gs1_128:0109501101530003<GS>10AB", 0x0F, "0109501101530003\x1d" "10AB"},
        {"gs1_datamatrix:01095011015300031714070410AB-123", 0xC1, "01095011015300031714070410AB-123"},
        {"gs1_qr:10A<GS>21B<GS>", 0xC2, "10A\x1d" "21B\x1d"},
        {"gs1_databar_expanded:<GS<GS>>", 0x32, "<GS\x1d>"},
        {"gs1_128:", 0x0F, ""},
        {"GS1_128:0109501101530003", -1, nullptr},  // names are lower case
        {"gs1_128x:0109501101530003", -1, nullptr},
        {"code_128:AB<GS>CD", -1, nullptr},          // another symbology's name: not this function's
        {"https://id.gs1.org/01/09520123456788", -1, nullptr},
        {"4006381333931", -1, nullptr},
    };
    for (const Case &c : cases) {
        std::optional<scansim::Gs1Code> code = scansim::gs1_code(c.entry);
        if (c.type < 0) {
            EXPECT_FALSE(code) << c.entry;
            continue;
        }
        ASSERT_TRUE(code) << c.entry;
        EXPECT_EQ(code->type, c.type) << c.entry;
        EXPECT_EQ(code->data, c.data) << c.entry;
    }
}

} // namespace
