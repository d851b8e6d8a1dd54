// The text view of decoded codes: ECI parts shown apart in their charsets,
// the charset rules without ECI, and what a terminal without UTF-8 gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_view.h"

namespace {

std::vector<std::uint8_t> b(const std::string &s) { return {s.begin(), s.end()}; }

TEST(TextView, CodesShowTheirTextAndCharset)
{
    struct Case {
        const char *aim;     // the code type's identifier
        std::string data;    // as the engine sent it
        const char *charset; // --charset
        const char *utf8;    // on a UTF-8 terminal
    };
    const Case cases[] = {
        {"]Q1", "]Q2\\000026\xD0\x96", "", " ; text \"\xD0\x96\" (UTF-8, ECI 26)"},
        {"]Q1", "\xD6\xD0\xCE\xC4", "GB18030", " ; text \"\xE4\xB8\xAD\xE6\x96\x87\" (GB18030)"},
        {"]Q1", "\xD6\xD0\xCE\xC4", "", " ; text \"\xC3\x96\xC3\x90\xC3\x8E\xC3\x84\" (ISO-8859-1)"},
        {"]Q1", "\xE4\xB8\xAD\xE6\x96\x87", "GB18030", " ; text \"\xE4\xB8\xAD\xE6\x96\x87\" (UTF-8)"},
        {"]Q1", "\x93\xFA\x96\x7B", "", " ; text \"\xE6\x97\xA5\xE6\x9C\xAC\" (Shift_JIS)"},
        {"]d1", "]d4\\000003A\xE9Z\\000007A\xE9Z", "",
         " ; text \"A\xC3\xA9Z\" (ISO-8859-1, ECI 3) \"A\xD1\x89Z\" (ISO-8859-5, ECI 7)"},
        {"]Q1", "]Q2\\000026C:\\\\Test", "", " ; text \"C:\\\\Test\" (UTF-8, ECI 26)"},
        {"]Q1", "]Q2\\000014\xE9", "", " ; text \"\xC3\xA9\" (ISO-8859-1, ECI 14)"},
        {"]Q1", "]Q1\\000026\xD0\x96", "", " ; text \"\\\\000026\xD0\x96\" (UTF-8)"}, // no ECI by the modifier
        {"]C0", "ABC-123", "", ""},                                                   // ASCII: its bytes say it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(scanctl::text_view(c.aim, b(c.data), c.charset, true), c.utf8);
    }
}

TEST(TextView, AnAsciiTerminalGetsEscapes)
{
    EXPECT_EQ(scanctl::text_view("]Q1", b("\xD6\xD0\xCE\xC4"), "GB18030", false), " ; text \"\\u4E2D\\u6587\" (GB18030)");
    EXPECT_TRUE(scanctl::charset_known("GB18030"));
    EXPECT_FALSE(scanctl::charset_known("no-such-charset"));
}

} // namespace
