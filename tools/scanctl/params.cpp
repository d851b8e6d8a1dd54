/*
 * Turns SSI parameter names and values into the bytes ssi get and ssi set send, and turns numbers
 * and values back into text for the parameter table, for profiles and for the decoder. Names are
 * looked up lowercased in the nqs::ssiparams table; a parameter goes out as its wire bytes, and a
 * setting as those bytes followed by one value byte. parse_set and parse_get answer 0 to hand
 * plain hex back to the byte parsers of ops_args, 1 with inv.bytes filled, or -1 with err set.
 * value_of, takes and profile_value agree, so a value a profile writes reads back the same, and a
 * refused value's message lists what takes prints.
 */
#include "params.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "internal.h"
#include "ssi_parameters.h"

namespace scanctl::named {

namespace sp = nqs::ssiparams;

namespace {

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts what the hex byte parser accepts: an optional 0x prefix, then a non-zero, even count of
// hex digits. An argument spelled only with hex digits, of even length, counts as hex too.
bool is_hex_bytes(const std::string &token)
{
    std::string t = token;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t = t.substr(2);
    if (t.empty() || t.size() % 2 != 0)
        return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

const sp::Parameter *find(const std::string &name, std::string &err)
{
    const sp::Parameter *p = sp::find_name(lower(name));
    if (!p)
        err = "'" + name + "' is not a parameter name (scanctl ssi params lists them)";
    return p;
}

std::string kind_name(sp::Kind k)
{
    switch (k) {
    case sp::Kind::OnOff: return "on/off";
    case sp::Kind::Choice: return "choice";
    case sp::Kind::Tenths: return "tenths of a second";
    case sp::Kind::Count: return "count";
    case sp::Kind::Char: return "character";
    case sp::Kind::Byte: return "byte";
    }
    return "?";
}

void put_number(const sp::Parameter &p, std::vector<std::uint8_t> &out)
{
    out.insert(out.end(), p.wire.begin(), p.wire.begin() + static_cast<long>(p.wire_size()));
}

// A named value shows its name; tenths show as seconds, 25 as "2.5 s"; a Char shows quoted when
// printable and not a blank; any other value shows as a decimal number.
std::string value_text(const sp::Parameter &p, int value)
{
    if (std::string_view n = sp::value_name(p, value); !n.empty())
        return std::string(n);
    char b[48];
    if (p.kind == sp::Kind::Tenths)
        std::snprintf(b, sizeof b, "%d.%d s", value / 10, value % 10);
    else if (p.kind == sp::Kind::Char && value > 0x20 && value < 0x7F)
        std::snprintf(b, sizeof b, "'%c'", value);
    else
        std::snprintf(b, sizeof b, "%d", value);
    return b;
}

std::string wire_text(const sp::Parameter &p)
{
    std::string out;
    // Two hex digits a byte with no separator, so a two-byte number prints as one word.
    char b[4];
    for (std::size_t i = 0; i < p.wire_size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", p.wire[i]);
        out += b;
    }
    return out;
}

} // namespace

// What a parameter takes: "on, off", "level (0), presentation (7), host (8)", "5 to 99 (0.5 to 9.9 s)".
std::string takes(const sp::Parameter &p)
{
    // For a choice parameter only values from lo to hi that have a name are listed, so gaps in the
    // numbering are passed over.
    if (*p.choices) {
        std::string out;
        for (int v = p.lo; v <= p.hi; ++v)
            if (std::string_view n = sp::value_name(p, v); !n.empty())
                out += (out.empty() ? "" : ", ") + std::string(n) + " (" + std::to_string(v) + ")";
        return out;
    }
    std::string out = std::to_string(p.lo) + " to " + std::to_string(p.hi);
    if (p.kind == sp::Kind::Tenths) {
        char b[48];
        std::snprintf(b, sizeof b, " (%.1f to %.1f s)", p.lo / 10.0, p.hi / 10.0);
        out += b;
    }
    return out;
}

// A value by its name, as a number (decimal or 0x), or for times in seconds ("0.5s").
bool value_of(const sp::Parameter &p, const std::string &text, int &value, std::string &err)
{
    // Tries in order a value name, then for tenths a number of seconds ending in s, then a plain
    // number up to 0xFFFF; v stays -1 when none reads. "2.5s" gives lround(25.0) = 25 tenths, and
    // "0.05s" rounds half away from zero to 1. A tenths value without the s, as "25", is read as
    // tenths. A text ending in s that strtod does not read up to the s is not tried as a plain
    // number.
    long v = -1;
    if (int named = sp::value_of(p, lower(text)); named >= 0) {
        v = named;
    } else if (p.kind == sp::Kind::Tenths && text.size() > 1 && text.back() == 's') {
        char *end = nullptr;
        double s = std::strtod(text.c_str(), &end);
        if (end == text.c_str() + text.size() - 1 && s >= 0 && s < 1000)
            v = std::lround(s * 10);
    } else if (!parse_number(text, 0, 0xFFFF, v)) {
        v = -1;
    }
    // Whatever form it came in, the value must lie in lo..hi and, for a choice parameter, have a
    // name.
    bool ok = v >= p.lo && v <= p.hi && (!*p.choices || !sp::value_name(p, static_cast<int>(v)).empty());
    if (!ok) {
        err = std::string(p.name) + " takes " + takes(p);
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

// Unlike value_text, seconds go without a blank and characters as numbers, so value_of reads the
// text back: 25 becomes "2.5s" and then 25 again.
std::string profile_value(const sp::Parameter &p, int value)
{
    if (std::string_view n = sp::value_name(p, value); !n.empty())
        return std::string(n);
    if (p.kind == sp::Kind::Tenths)
        return std::to_string(value / 10) + "." + std::to_string(value % 10) + "s";
    return std::to_string(value);
}

int parse_set(const std::vector<std::string> &args, Invocation &inv, std::string &err)
{
    bool named = false;
    // One '=' in any argument switches to settings, after which every argument must be NAME=VALUE;
    // arguments with no '=' at all return 0.
    for (const std::string &a : args)
        named |= a.find('=') != std::string::npos;
    if (!named)
        return 0;
    for (const std::string &a : args) {
        std::size_t eq = a.find('=');
        if (eq == std::string::npos) {
            err = "'" + a + "': NAME=VALUE settings and hex bytes do not mix";
            return -1;
        }
        const sp::Parameter *p = find(a.substr(0, eq), err);
        int value = 0;
        if (!p)
            return -1;
        if (!value_of(*p, a.substr(eq + 1), value, err)) {
            // value_of's message is prefixed with the setting as it was given.
            err = std::string(p->name) + "=" + a.substr(eq + 1) + ": " + err;
            return -1;
        }
        // Settings are kept in argument order; a name given twice goes out twice.
        put_number(*p, inv.bytes);
        inv.bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The 250-byte limit is checked on the whole result, after every setting was appended.
    if (inv.bytes.size() > 250) {
        err = "the settings take " + std::to_string(inv.bytes.size()) + " bytes, more than the 250 one command holds";
        return -1;
    }
    return 1;
}

int parse_get(const std::vector<std::string> &args, Invocation &inv, std::string &err)
{
    bool all_hex = !args.empty();
    for (const std::string &a : args)
        all_hex &= is_hex_bytes(a);
    if (args.empty() || all_hex)
        return 0;
    // all is special only as the single argument; next to other words it is looked up as a name
    // like them.
    if (args.size() == 1 && lower(args[0]) == "all") {
        inv.bytes = {0xFE}; // the engine answers every parameter it has
        return 1;
    }
    // A hex token among names is looked up as a name too.
    for (const std::string &a : args) {
        const sp::Parameter *p = find(a, err);
        if (!p)
            return -1;
        put_number(*p, inv.bytes);
    }
    if (inv.bytes.size() > 250) {
        err = "the numbers take " + std::to_string(inv.bytes.size()) + " bytes, more than the 250 one command holds";
        return -1;
    }
    return 1;
}

int print_table(const Invocation &)
{
    std::FILE *f = out();
    std::fprintf(f, "%-8s %-36s %-8s %-19s %s\n", "number", "name", "default", "kind", "values");
    for (const sp::Parameter &p : sp::table) {
        // A negative default shows as unknown.
        std::string def = p.default_value < 0 ? "unknown" : value_text(p, p.default_value);
        std::string values = *p.choices ? takes(p) : std::to_string(p.lo) + " to " + std::to_string(p.hi);
        std::fprintf(f, "%-8s %-36s %-8s %-19s %s\n", wire_text(p).c_str(), p.name, def.c_str(),
                     kind_name(p.kind).c_str(), values.c_str());
    }
    std::fflush(f);
    return 0;
}

std::string describe(int number, int value)
{
    // An unknown number gives "", so the decoder adds nothing beside it.
    const sp::Parameter *p = sp::find(number);
    if (!p)
        return "";
    if (value < 0)
        return std::string(" (") + p->title + ")";
    return std::string(" (") + p->title + ": " + value_text(*p, value) + ")";
}

} // namespace scanctl::named
