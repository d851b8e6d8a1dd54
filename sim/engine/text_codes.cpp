// Codes with character sets and ECIs in the engine's code list: see
// text_codes.h. The engine writes the text with the C library's iconv.
#include "text_codes.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>

namespace scansim {

namespace {

// An entry's charset name and the name passed to iconv_open for it.
struct Named {
    std::string_view name;
    const char *iconv;
};

// text_code compares the text before the first colon against these names exactly, so case matters
// and any other name makes the entry plain data.
constexpr Named kCharsets[] = {
    {"gbk", "GBK"},           {"gb18030", "GB18030"},     {"gb2312", "GB2312"},   {"shift_jis", "SHIFT_JIS"},
    {"big5", "BIG5"},         {"euc-kr", "EUC-KR"},       {"latin1", "ISO-8859-1"}, {"windows-1251", "CP1251"},
    {"utf-8", "UTF-8"},
};

// ECI number to the charset the engine writes its part in; nullptr: the
// bytes of TEXT as they are (899 binary, and numbers without a charset)
const char *eci_charset(int eci)
{
    // Indexed by ECI number from 0; the nullptr entries (14 and 19) keep their part's bytes as
    // written.
    static const char *const table[] = {
        "CP437",      "ISO-8859-1",  "CP437",       "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3", "ISO-8859-4",
        "ISO-8859-5", "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
        nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", nullptr,      "SHIFT_JIS",
        "CP1250",     "CP1251",      "CP1252",      "CP1256",      "UTF-16BE",    "UTF-8",      "ASCII",
        "BIG5",       "GB2312",      "EUC-KR",      "GBK",         "GB18030",     "UTF-16LE",   "UTF-32BE",
        "UTF-32LE",
    };
    // Numbers past the table fall through: 170 gives ASCII, every other number (899 among them)
    // nullptr.
    if (eci >= 0 && eci < static_cast<int>(sizeof table / sizeof table[0]))
        return table[eci];
    return eci == 170 ? "ASCII" : nullptr;
}

// TEXT (UTF-8) in a charset, or as it is without one
std::optional<std::string> convert(std::string_view text, const char *charset, std::string *error)
{
    // Without a charset, or with nothing to convert, the bytes come back unchanged and iconv is
    // not opened.
    if (!charset || text.empty())
        return std::string(text);
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (error)
            *error = std::string("this system has no ") + charset;
        return std::nullopt;
    }
    std::string in(text);
    char *src = in.data();
    std::size_t left = in.size();
    // Four output bytes per input byte plus 8 is the room given; the room iconv leaves tells how
    // much it wrote.
    std::string buf(in.size() * 4 + 8, '\0');
    char *dst = buf.data();
    std::size_t room = buf.size();
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // A character the charset lacks, or input left over, fails the whole entry; the message names
    // the charset, as the latin1 test checks.
    if (r == static_cast<std::size_t>(-1) || left != 0) {
        if (error)
            *error = "\"" + in + "\" cannot be written in " + charset;
        return std::nullopt;
    }
    buf.resize(buf.size() - room);
    return buf;
}

// The bytes of <XX XX> at text[lt], its length in *used; nullopt when it is not that form
std::optional<std::string> raw_bytes(std::string_view text, std::size_t lt, std::size_t *used)
{
    // The form is two-digit hex pairs with single spaces between, e.g. "<00 5C FF>" gives three
    // bytes and *used 10; "<>" is refused.
    std::size_t gt = text.find('>', lt);
    if (gt == std::string_view::npos || gt == lt + 1)
        return std::nullopt;
    std::string_view inside = text.substr(lt + 1, gt - lt - 1);
    std::string raw;
    // An odd last digit, or anything but a space after a pair, means this '<' is not raw bytes.
    for (std::size_t k = 0; k < inside.size(); k += 3) {
        if (k + 2 > inside.size() || (k + 2 < inside.size() && inside[k + 2] != ' '))
            return std::nullopt;
        char pair[3] = {inside[k], inside[k + 1], 0};
        char *end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (end != pair + 2)
            return std::nullopt;
        raw += static_cast<char>(v);
    }
    *used = gt + 1 - lt;
    return raw;
}

// TEXT (UTF-8, <XX XX> raw bytes) in a charset; nullopt when it cannot be written so
std::optional<std::string> encode(std::string_view text, const char *charset, std::string *error)
{
    std::string out;
    std::size_t from = 0; // the text not yet converted starts here
    std::size_t at = 0;
    // A '<' that does not open raw bytes stays in the text, as in "A<x", and the search moves one
    // past it.
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::size_t used = 0;
        std::optional<std::string> raw = raw_bytes(text, at, &used);
        if (!raw) {
            ++at; // a '<' of the text
            continue;
        }
        // The text before raw bytes is converted on its own so that the raw bytes never pass
        // through iconv.
        std::optional<std::string> run = convert(text.substr(from, at - from), charset, error);
        if (!run)
            return std::nullopt;
        out += *run + *raw;
        at += used;
        from = at;
    }
    std::optional<std::string> run = convert(text.substr(from), charset, error);
    if (!run)
        return std::nullopt;
    return out + *run;
}

std::optional<int> eci_number(std::string_view s)
{
    // One to six digits, the width of a designator; six digits always fit an int.
    if (s.empty() || s.size() > 6)
        return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

std::optional<TextCode> text_code(std::string_view data, std::string *error)
{
    TextCode code;
    std::size_t colon = data.find(':');
    // With no colon the head is empty, so no charset matches; only a leading "<eci=" still makes a
    // text code.
    std::string_view head = colon == std::string_view::npos ? std::string_view() : data.substr(0, colon);
    // "eci=26:Ж" becomes "<eci=26>Ж" and is handled by the part loop in the recursive call.
    if (head.substr(0, 4) == "eci=") {
        if (!eci_number(head.substr(4)))
            return std::nullopt;
        // eci=N:TEXT is <eci=N>TEXT
        std::string rest = "<";
        rest += head;
        rest += '>';
        rest += data.substr(colon + 1);
        return text_code(rest, error);
    }
    // A charset entry holds no ECI: content and eci_form are the same bytes and eci stays false.
    if (data.substr(0, 5) != "<eci=") {
        for (const Named &n : kCharsets)
            if (head == n.name) {
                std::optional<std::string> bytes = encode(data.substr(colon + 1), n.iconv, error);
                if (!bytes)
                    return std::nullopt;
                code.content = *bytes;
                code.eci_form = *bytes;
                return code;
            }
        return std::nullopt;
    }
    code.eci = true;
    std::string_view rest = data;
    // Each pass takes one part; rest starts with "<eci=" every time, first because the check above
    // required it, later because next was found at one.
    while (!rest.empty()) {
        std::size_t gt = rest.find('>');
        // A missing '>' or a number of the wrong form fails the entry with the reason in *error.
        std::optional<int> eci = gt == std::string_view::npos ? std::nullopt : eci_number(rest.substr(5, gt - 5));
        if (!eci) {
            if (error)
                *error = "a part must start <eci=N> with N a number of up to six digits";
            return std::nullopt;
        }
        rest.remove_prefix(gt + 1);
        std::size_t next = rest.find("<eci=");
        // A part runs to the next "<eci=" and is written in its own ECI's charset.
        std::optional<std::string> bytes = encode(rest.substr(0, next), eci_charset(*eci), error);
        if (!bytes)
            return std::nullopt;
        char designator[16]; // a backslash and six digits; room for any int keeps g++ quiet
        // ECI 26 gives the designator "\000026".
        std::snprintf(designator, sizeof designator, "\\%06d", *eci);
        code.eci_form += designator;
        // Only eci_form doubles backslashes: "C:\Test" stays so in content and is sent as
        // "\000026C:\\Test".
        for (char c : *bytes) {
            code.eci_form += c;
            if (c == '\\')
                code.eci_form += c;
        }
        code.content += *bytes;
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
    return code;
}

std::string eci_identifier(std::string_view aim)
{
    // A plain identifier is looked up in this list; one not listed, such as "]C0", comes back
    // unchanged.
    static constexpr std::string_view pairs[][2] = {
        {"]Q1", "]Q2"}, {"]Q3", "]Q4"}, {"]d1", "]d4"}, {"]d2", "]d5"}, {"]z0", "]z3"},
        {"]z1", "]z4"}, {"]L2", "]L1"}, {"]U0", "]U2"}, {"]U1", "]U3"}, {"]h0", "]h1"},
    };
    for (const auto &p : pairs)
        if (aim == p[0])
            return std::string(p[1]);
    return std::string(aim);
}

} // namespace scansim
