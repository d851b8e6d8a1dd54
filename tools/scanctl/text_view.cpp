// The text view of a decoded code: see text_view.h.
#include "text_view.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace scanctl {

namespace {

using Bytes = std::span<const std::uint8_t>;

// ECI number to charset (the name iconv knows it by is the same); nullptr:
// none assigned or not a charset, shown byte for character as ISO-8859-1
const char *eci_charset(int eci)
{
    // The table is indexed by ECI number, so it covers 0 through 35. A nullptr entry, such as 14
    // or 19, gives part no charset, and it shows the bytes as plain ISO-8859-1 with no "not" in
    // the name.
    static const char *const table[] = {
        "IBM437",      "ISO-8859-1",  "IBM437",      "ISO-8859-1",  "ISO-8859-2", "ISO-8859-3", "ISO-8859-4",
        "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9", "ISO-8859-10", "ISO-8859-11",
        nullptr,       "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", nullptr,     "Shift_JIS",
        "windows-1250", "windows-1251", "windows-1252", "windows-1256", "UTF-16BE", "UTF-8",     "US-ASCII",
        "Big5",        "GB18030",     "EUC-KR",      "GBK",         "GB18030",    "UTF-16LE",   "UTF-32BE",
        "UTF-32LE",
    };
    // The bound is taken from the array's size, so new entries widen the range by themselves. A
    // negative number never indexes the table.
    if (eci >= 0 && eci < static_cast<int>(sizeof table / sizeof table[0]))
        return table[eci];
    // 170 is the only number past the table that has a charset; any other number gives nullptr.
    return eci == 170 ? "US-ASCII" : nullptr;
}

// True when the data starts like an AIM identifier: ']', then a letter, then a digit or an
// uppercase letter. For example, "]C10109..." qualifies, while "]c" fails because it is too short.
bool aim_at(Bytes d)
{
    if (d.size() < 3 || d[0] != ']')
        return false;
    const std::uint8_t c = d[1], m = d[2];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && ((m >= '0' && m <= '9') || (m >= 'A' && m <= 'Z'));
}

// the modifiers that say the ECI protocol is in effect
bool eci_modifier(std::string_view aim)
{
    // The identifier is empty when aim was nullptr and none led the data, so that case is never
    // under ECI.
    if (aim.size() != 3)
        return false;
    const char m = aim[2];
    // Each code type has its own ECI modifiers, so "]Q2" reads designators but "]Q1" does not, and
    // a "\000026" under it stays literal text.
    switch (aim[1]) {
    case 'Q': return m == '2' || m == '4' || m == '6';
    case 'd': return m == '4' || m == '5' || m == '6';
    case 'z': return (m >= '3' && m <= '5') || m == '9' || m == 'A' || m == 'B';
    case 'L':
    case 'h': return m == '1';
    case 'U': return m == '2' || m == '3';
    default: return false;
    }
}

// A designator is a backslash followed by exactly six digits, 7 bytes in all. For example,
// "\000026" at i gives 26. Anything shorter or non-digit gives -1.
int designator(Bytes d, std::size_t i)
{
    if (i + 7 > d.size() || d[i] != '\\')
        return -1;
    int n = 0;
    for (std::size_t k = i + 1; k < i + 7; ++k) {
        if (d[k] < '0' || d[k] > '9')
            return -1;
        n = n * 10 + (d[k] - '0');
    }
    return n;
}

// Code points of bytes in a charset; nullopt where iconv cannot read them
// (a byte the charset does not map, or a charset unknown here)
std::optional<std::u32string> decode(Bytes b, const char *charset)
{
    // The target is UTF-32LE, so every code point comes out as 4 little-endian bytes, which the
    // loop below puts back together.
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in(b.begin(), b.end());
    // The buffer has room for four output bytes per input byte, plus spare.
    std::string buf(in.size() * 4 + 8, '\0');
    char *src = in.data();
    std::size_t left = in.size();
    char *dst = buf.data();
    std::size_t room = buf.size();
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // An unmapped byte, a truncated sequence or any input left over gives nullopt, so part falls
    // back to ISO-8859-1.
    if (r == static_cast<std::size_t>(-1) || left != 0)
        return std::nullopt;
    std::u32string out;
    // buf.size() - room is the count of bytes iconv wrote; any trailing partial group of 4 is
    // ignored.
    for (std::size_t i = 0; i + 4 <= buf.size() - room; i += 4)
        out += static_cast<char32_t>(static_cast<std::uint8_t>(buf[i]) | static_cast<std::uint8_t>(buf[i + 1]) << 8 |
                                     static_cast<std::uint8_t>(buf[i + 2]) << 16 |
                                     static_cast<std::uint32_t>(static_cast<std::uint8_t>(buf[i + 3])) << 24);
    return out;
}

// Strict UTF-8: the lead and second-byte ranges reject overlong forms, surrogates and anything
// above U+10FFFF. It returns true only when at least one multi-byte sequence was seen, so pure
// ASCII gives false.
bool valid_utf8_with_multibyte(Bytes b)
{
    bool multi = false;
    for (std::size_t i = 0; i < b.size();) {
        const std::uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t more;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        // A sequence cut short by the end of the data fails. For example, a lone "\xD0" has i=0
        // and more=1, and 1 >= 1 rejects it.
        if (i + more >= b.size())
            return false;
        if (b[i + 1] < lo || b[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k <= more; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
        multi = true;
    }
    return multi;
}

// True only when every byte parses as Shift_JIS, with at least one two-byte pair, and some byte
// lies in 80-9F, where ISO-8859-1 has only control characters. "\x93\xFA\x96\x7B" passes.
// "\xD6\xD0\xCE\xC4" is four single bytes from A1-DF, which makes zero pairs, so it stays
// ISO-8859-1.
bool shift_jis_not_latin1(Bytes b)
{
    bool c1 = false;
    int pairs = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const std::uint8_t c = b[i];
        c1 = c1 || (c >= 0x80 && c <= 0x9F);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF))
            continue;
        // These bytes cannot lead a pair, and neither can a lead that is the last byte.
        if (c == 0x80 || c == 0xA0 || c >= 0xF0 || i + 1 == b.size())
            return false;
        const std::uint8_t t = b[++i];
        c1 = c1 || (t >= 0x80 && t <= 0x9F);
        if (t < 0x40 || t > 0xFC || t == 0x7F)
            return false;
        ++pairs;
    }
    return c1 && pairs > 0;
}

// The user's locale shows UTF-8 (asked without setting the process's locale)
bool terminal_utf8()
{
    // The answer is computed once per process. newlocale with "" reads the user's environment, and
    // nl_langinfo_l asks that locale without calling setlocale.
    static const bool utf8 = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user == static_cast<locale_t>(0))
            return false;
        const std::string_view cs = nl_langinfo_l(CODESET, user);
        const bool is = cs == "UTF-8" || cs == "utf8";
        freelocale(user);
        return is;
    }();
    return utf8;
}

void append_char(std::string &out, char32_t c, bool utf8)
{
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else if (c < 0xA0 || !utf8 || c > 0x10FFFF) {
        char esc[12];
        std::snprintf(esc, sizeof esc, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
        out += esc;
    } else if (c < 0x800) {
        // Two-byte form: U+0416 gives D0 96.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "\"...\" (CHARSET)" of bytes in a charset; bytes it cannot read are shown
// as ISO-8859-1 with the charset named so
std::string part(Bytes b, const char *charset, int eci, bool utf8)
{
    // A nullptr charset skips straight to the fallback: ISO-8859-1, which defines every byte
    // value.
    std::optional<std::u32string> text = charset ? decode(b, charset) : std::nullopt;
    std::string name = charset ? charset : "ISO-8859-1";
    if (!text) {
        text = decode(b, "ISO-8859-1");
        // Only a charset that was asked for and failed is named, as in "ISO-8859-1, not GB18030".
        if (charset)
            name = "ISO-8859-1, not " + name;
    }
    std::string out = "\"";
    for (char32_t c : *text)
        append_char(out, c, utf8);
    out += "\" (" + name;
    // An eci of -1 marks text without ECI, so no ECI number is added.
    if (eci >= 0)
        out += ", ECI " + std::to_string(eci);
    return out + ")";
}

} // namespace

// Probes with the same conversion direction decode uses, then closes the converter at once.
bool charset_known(const std::string &name)
{
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// Chooses UTF-8 or ASCII output from the user's locale.
std::string text_view(const char *aim, Bytes data, const std::string &charset)
{
    return text_view(aim, data, charset, terminal_utf8());
}

std::string text_view(const char *aim, Bytes data, const std::string &charset, bool utf8)
{
    // An identifier at the front of the data wins over aim and is cut off. So aim "]Q1" with data
    // "]Q2\000026..." is read under ECI.
    std::string id = aim ? aim : "";
    if (aim_at(data)) {
        id.assign(data.begin(), data.begin() + 3);
        data = data.subspan(3);
    }
    // Without ECI, data of ASCII alone returns "", because its quoted bytes already show it.
    if (!eci_modifier(id)) {
        bool high = false;
        for (std::uint8_t c : data)
            high = high || c >= 0x80;
        if (!high)
            return "";
        // Order of choice: valid multi-byte UTF-8 beats even --charset; then --charset; then
        // Shift_JIS, only for a QR code or an unknown type; else ISO-8859-1.
        const char *cs = "ISO-8859-1";
        if (valid_utf8_with_multibyte(data))
            cs = "UTF-8";
        else if (!charset.empty())
            cs = charset.c_str();
        else if ((id.empty() || id[1] == 'Q') && shift_jis_not_latin1(data))
            cs = "Shift_JIS";
        return " ; text " + part(data, cs, -1, utf8);
    }
    // the ECI protocol: parts between designators, backslashes undoubled
    std::string out = " ; text";
    // Bytes gathered for the current part. eci stays -1 until the first designator, so bytes
    // before it show as ISO-8859-1 with no ECI.
    std::vector<std::uint8_t> bytes;
    int eci = -1;
    auto flush = [&] {
        if (!bytes.empty()) {
            out += ' ';
            // ECI 899 passes nullptr, which shows the bytes as plain ISO-8859-1 while still naming
            // ECI 899.
            out += part(bytes, eci < 0 ? "ISO-8859-1" : eci == 899 ? nullptr : eci_charset(eci), eci, utf8);
        }
        bytes.clear();
    };
    for (std::size_t i = 0; i < data.size();) {
        // A doubled backslash is checked before a designator. So "\\000026" yields one literal
        // backslash followed by digit text, not a designator.
        if (data[i] == '\\' && i + 1 < data.size() && data[i + 1] == '\\') {
            bytes.push_back('\\');
            i += 2;
        } else if (int n = designator(data, i); n >= 0) {
            flush();
            eci = n;
            i += 7;
        } else {
            bytes.push_back(data[i++]);
        }
    }
    flush();
    // When no part had bytes, the view still shows empty quotes with the last ECI number. For
    // example, data of just "\000026" gives " ; text \"\" (ECI 26)".
    return out == " ; text" ? " ; text \"\" (ECI " + std::to_string(eci) + ")" : out;
}

} // namespace scanctl
