// The GS1 view of a decoded code: see gs1_view.h.
#include "gs1_view.h"

#include <cstdio>
#include <ctime>
#include <string_view>

#include "gs1_table.h"

namespace scanctl {

namespace {

// The GS byte ends a variable-length value and may also stand as the first byte of GS1 data.
constexpr char kGs = 0x1D;

bool digit(char c) { return c >= '0' && c <= '9'; }

bool gs1_aim(std::string_view aim)
{
    // Only three-character identifiers starting with ']' count. Any ']e' modifier passes, and the
    // others must equal one of the four listed exactly, so "]C0" is rejected.
    if (aim.size() != 3 || aim[0] != ']')
        return false;
    return aim[1] == 'e' || aim == "]C1" || aim == "]d2" || aim == "]Q3" || aim == "]J1";
}

// The table's row of the AI ai (2 to 4 digits); nullptr when there is none.
const nqs::gs1::Ai *find(std::string_view ai)
{
    // A row matches when ai has the length of row.first and lies between first and last. For
    // equal-length digit strings, string order is numeric order. The first matching row wins.
    for (const nqs::gs1::Ai &row : nqs::gs1::table) {
        std::string_view first(row.first);
        if (first.size() == ai.size() && ai >= first && ai <= std::string_view(row.last))
            return &row;
    }
    return nullptr;
}

// Whether a component of the table names a check.
bool has(const nqs::gs1::Component &c, nqs::gs1::Check check)
{
    // Only the first count entries of checks are in use.
    for (int i = 0; i < c.count; ++i)
        if (c.checks[static_cast<std::size_t>(i)] == check)
            return true;
    return false;
}

bool in_set(char c, char cset)
{
    constexpr std::string_view cset82 =
        "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view cset39 = "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view cset64 = "-_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // 'N' means digits, 'X' the 82-character set and 'Y' the 39-character set. Any other code,
    // including the 'Z' that verdicts() tests for padding, falls to the 64-character set.
    switch (cset) {
    case 'N': return digit(c);
    case 'X': return cset82.find(c) != std::string_view::npos;
    case 'Y': return cset39.find(c) != std::string_view::npos;
    default: return cset64.find(c) != std::string_view::npos;
    }
}

// Whether part[k..] is one or two '=' padding a CSET 64 part to a length that
// is a multiple of 3.
bool pad(std::string_view part, std::size_t k)
{
    // For example, "ab=" at k 2 passes: one character remains, the length 3 is a multiple of 3,
    // and the rest is all '='.
    return part.size() - k <= 2 && part.size() % 3 == 0 && part.find_first_not_of('=', k) == std::string_view::npos;
}

int number(std::string_view s)
{
    // Each character's distance from '0' is taken as its digit, with no check that it is one.
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

int days_in(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year, 1900 is not. m must be 1 to 12, which verdicts()
    // checks before calling.
    bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    return m == 2 && leap ? 29 : days[m - 1];
}

std::string fmt(const char *format, int a, int b = 0, int c = 0)
{
    char buf[64];
    // All three ints are passed whatever the format uses, and printf ignores the extra ones. The
    // output is cut at 63 characters.
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// The verdicts on one value: "" when nothing in it is checked.
std::string verdicts(const nqs::gs1::Ai &row, std::string_view value, int year)
{
    using nqs::gs1::Check;
    // lo adds the minima of the required components and hi adds every maximum. With one fixed
    // 14-digit component, lo and hi are both 14, so a 13-character value gives "length BAD: 13,
    // want 14".
    int lo = 0;
    int hi = 0;
    for (const nqs::gs1::Component &c : row.components) {
        lo += c.optional ? 0 : c.min;
        hi += c.max;
    }
    int len = static_cast<int>(value.size());
    if (len < lo || len > hi)
        return lo == hi ? fmt("length BAD: %d, want %d", len, lo) : fmt("length BAD: %d, want %d to %d", len, lo, hi);
    std::string out;
    auto add = [&out](const std::string &v) {
        if (!out.empty())
            out += ", ";
        out += v;
    };
    std::size_t at = 0;
    // Components the value does not reach are skipped by the break, which is how optional trailing
    // parts go unchecked.
    for (const nqs::gs1::Component &c : row.components) {
        if (at >= value.size())
            break;
        // A fixed component takes exactly its width. A variable one takes its maximum or whatever
        // remains, whichever is less, so only a fixed width can overrun the value.
        std::size_t width = c.min == c.max ? static_cast<std::size_t>(c.max)
                                           : std::min<std::size_t>(static_cast<std::size_t>(c.max), value.size() - at);
        if (at + width > value.size())
            return "length BAD: the last part is cut short";
        std::string_view part = value.substr(at, width);
        for (std::size_t k = 0; k < part.size(); ++k)
            if (!in_set(part[k], c.cset) && !(c.cset == 'Z' && pad(part, k)))
                return fmt("character BAD at value offset %d", static_cast<int>(at + k));
        if (has(c, Check::csum)) {
            int sum = 0;
            int w = 3;
            // Weights alternate 3, 1, 3 leftwards from the digit before the check digit. For
            // "1236": 3*3 + 2*1 + 1*3 = 14, so the wanted digit is (10 - 4) % 10 = 6, which is
            // good.
            for (std::size_t k = part.size() - 1; k-- > 0;) {
                sum += (part[k] - '0') * w;
                w = 4 - w;
            }
            int want = (10 - sum % 10) % 10;
            int got = part.back() - '0';
            add(got == want ? std::string("check digit good") : fmt("check digit BAD: %d, computed %d", got, want));
        }
        bool d0 = has(c, Check::yymmd0);
        bool four = has(c, Check::yyyymmdd);
        if (d0 || has(c, Check::yymmdd) || four) {
            // For example, in 2024 "75" gives d 51 and becomes 1975, while "74" gives d 50 and
            // becomes 2074.
            int y = four ? number(part.substr(0, 4)) : number(part.substr(0, 2));
            if (!four) {
                // GS1's century rule: 49 years back to 50 years ahead
                int base = year - year % 100;
                int d = y - year % 100;
                y = base + y + (d >= 51 ? -100 : d <= -50 ? 100 : 0);
            }
            // Month and day follow the year: at offset 4 for a four-digit year, otherwise at
            // offset 2.
            std::string_view md = part.substr(four ? 4 : 2, 4);
            int m = number(md.substr(0, 2));
            int day = number(md.substr(2, 2));
            if (m < 1 || m > 12)
                add(fmt("date BAD: month %d", m));
            else if (day == 0 && !d0)
                add("date BAD: day 00 where a real day is needed");
            else if (day > days_in(y, m))
                add(fmt("date BAD: no day %d in %d-%02d", day, y, m));
            else
                add(fmt("date %04d-%02d-%02d", y, m, day == 0 ? days_in(y, m) : day));
        }
        at += width;
    }
    return out;
}

// A value as shown: printable ASCII as it is, other bytes as \xNN.
std::string shown(std::string_view value)
{
    std::string out;
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            out += c;
        else
            out += fmt("\\x%02x", u);
    }
    return out;
}

} // namespace

std::string gs1_view(const char *aim, std::span<const std::uint8_t> bytes, int year)
{
    // The bytes are viewed as characters in place, without a copy.
    std::string_view data(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    bool gs1 = aim != nullptr && gs1_aim(aim);
    // the AIM identifier in front of the data, whenever the engine sends one
    // (transmit code ID), whether or not the code type is known
    if (data.size() >= 3 && data.front() == ']') {
        gs1 = gs1 || gs1_aim(data.substr(0, 3));
        data.remove_prefix(3);
    }
    // A leading GS makes the data GS1 only when the code came without an aim. With an aim it is
    // still dropped.
    if (!data.empty() && data.front() == kGs) {
        gs1 = gs1 || aim == nullptr;
        data.remove_prefix(1);
    }
    if (!gs1)
        return "";
    std::string out = " ; GS1";
    std::size_t i = 0;
    // base is the count of bytes stripped from the front (0, 1, 3 or 4), so the offsets in
    // messages count from the start of the caller's bytes.
    const std::size_t base = bytes.size() - data.size();
    while (i < data.size()) {
        const nqs::gs1::Ai *row = nullptr;
        std::size_t ai_len = 2;
        // Lengths 2, 3 and 4 are tried in turn, and the shortest all-digit prefix with a table row
        // wins.
        for (; ai_len <= 4 && i + ai_len <= data.size(); ++ai_len) {
            std::string_view ai = data.substr(i, ai_len);
            bool digits = true;
            for (char c : ai)
                digits = digits && digit(c);
            if (digits && (row = find(ai)) != nullptr)
                break;
        }
        if (row == nullptr) {
            // appended a piece at a time: g++ 12 at -O3 warns falsely on "literal" + std::string&&
            out += ' ';
            out += shown(data.substr(i));
            out += fmt(" [unknown AI at offset %d: the data cannot be split from here]", static_cast<int>(base + i));
            return out;
        }
        std::size_t v = i + ai_len;
        std::size_t end;
        // A fixed-length value ends after fixed characters, at the end of the data, or at an
        // earlier GS.
        if (row->fixed > 0) {
            end = std::min(data.size(), v + static_cast<std::size_t>(row->fixed));
            std::size_t gs = data.find(kGs, v);
            if (gs != std::string_view::npos && gs < end)
                end = gs;
        } else {
            // find gives npos when there is no later GS, and min turns that into the end of the
            // data.
            end = std::min(data.find(kGs, v), data.size());
        }
        std::string_view value = data.substr(v, end - v);
        out += " (";
        out += data.substr(i, ai_len);
        out += ')';
        out += shown(value);
        // An AI followed at once by a GS or by the end of the data ends the listing.
        if (value.empty()) {
            out += " [empty value]";
            return out;
        }
        std::string verdict = verdicts(*row, value, year);
        if (!verdict.empty()) {
            out += " [";
            out += verdict;
            out += ']';
        }
        if (row->fixed > 0 && static_cast<int>(value.size()) < row->fixed)
            return out; // cut short: nothing after it can be split
        // The GS that ended the value is skipped so that the next AI starts after it.
        i = end < data.size() && data[end] == kGs ? end + 1 : end;
    }
    return out;
}

std::string gs1_view(const char *aim, std::span<const std::uint8_t> data)
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The year is taken in UTC, and tm_year counts from 1900.
    gmtime_r(&now, &utc);
    return gs1_view(aim, data, utc.tm_year + 1900);
}

} // namespace scanctl
