// The argument parsers of the command table (ops.cpp) and the helpers they
// share.
#include "ops_args.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "params.h"
#include "profile.h"

namespace scanctl {

using Bytes = std::vector<std::uint8_t>;

// Base 16 only with a 0x or 0X prefix and at least one character after it, else base 10, so "010"
// is ten and "0x1f" is 31. strtol must use the whole text; errno catches a value beyond long, and
// a leading minus is refused outright when lo >= 0, since "-0" would otherwise pass as 0.
bool parse_number(const std::string &text, long lo, long hi, long &out)
{
    if (text.empty())
        return false;
    bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, is_hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || (text[0] == '-' && lo >= 0) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Accepts any text strtod reads whole, from just above 0 up to 86400 seconds; !(s > 0) also turns
// NaN away, and "inf" fails the upper bound.
bool parse_seconds(const std::string &text, double &out)
{
    char *end = nullptr;
    double s = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(s > 0) || s > 86400)
        return false;
    out = s;
    return true;
}

namespace op_args {

// The value of one hex digit, 0 to 15, or -1 for any other character.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex byte tokens: "8a", "0x8a", "8a08" (pairs of digits).
static bool parse_hex_tokens(const Args &tokens, Bytes &out, std::string &err)
{
    // Each token is read on its own with its own optional 0x prefix, and its bytes go onto the end
    // of out, so a failing token leaves the bytes before it in out with err set. "0x8a08 ff" gives
    // 8a 08 ff; "8a0" fails for its odd count of digits.
    for (const std::string &token : tokens) {
        std::string t = token;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            t = t.substr(2);
        bool ok = !t.empty() && t.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < t.size(); i += 2) {
            int hi = hex_digit(t[i]), lo = hex_digit(t[i + 1]);
            ok = hi >= 0 && lo >= 0;
            if (ok)
                out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        if (!ok) {
            err = "'" + token + "' is not hex bytes (use pairs of hex digits such as 8a or 8a08)";
            return false;
        }
    }
    return true;
}

bool no_args(const Args &args, Invocation &, std::string &err)
{
    if (!args.empty()) {
        err = "unexpected argument '" + args[0] + "'";
        return false;
    }
    return true;
}

// Min and Max bound the total bytes across all tokens, not the count of tokens: "8a08 01" is three
// bytes. The bytes are appended to inv.bytes before the bound is checked.
template <std::size_t Min, std::size_t Max>
bool hex_list(const Args &args, Invocation &inv, std::string &err)
{
    if (args.empty()) {
        err = "needs parameter bytes in hex";
        return false;
    }
    if (!parse_hex_tokens(args, inv.bytes, err))
        return false;
    if (inv.bytes.size() < Min || inv.bytes.size() > Max) {
        err = "takes " + std::to_string(Min) + " to " + std::to_string(Max) + " bytes, not " +
              std::to_string(inv.bytes.size());
        return false;
    }
    return true;
}

// SSI parameter numbers: one byte, or a bank prefix (f0, f1, f2) and a byte.
static bool is_bank_prefix(std::uint8_t b) { return b == 0xF0 || b == 0xF1 || b == 0xF2; }

// The parameter number that starts at bytes[i], as text ("8a", "f2b1"); i
// moves past it. false when a bank prefix is the last byte.
static bool take_param_number(const Bytes &bytes, std::size_t &i, std::string &number)
{
    // number holds the prefix byte's text before the check, so a caller's message can name a lone
    // prefix. A prefixed number takes two bytes and a plain one one: f2 b1 8a yields "f2b1" with i
    // moving from 0 to 2.
    number = hex(&bytes[i], 1);
    if (is_bank_prefix(bytes[i])) {
        if (i + 1 >= bytes.size())
            return false;
        number = hex(&bytes[i], 1) + hex(&bytes[i + 1], 1);
        ++i;
    }
    ++i;
    return true;
}

// ssi get: parameter names (params.cpp), or numbers, each whole.
bool param_numbers(const Args &given, Invocation &inv, std::string &err)
{
    // A copy, since take_options removes --profile and --output from the list it is given.
    Args args = given;
    int profile = profile::take_options(args, inv, err);
    if (profile < 0)
        return false;
    // parse_get gives 0 for no arguments or only hex tokens, and the hex path below takes them; 1
    // or -1 means names were handled, with err set on -1.
    if (int named = named::parse_get(args, inv, err))
        return named > 0;
    if (profile) {
        err = "--profile takes parameter names or all";
        return false;
    }
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // Only checks the framing, leaving the bytes as parsed; a bank prefix as the last byte, as in
    // 8a f2, is refused.
    for (std::size_t i = 0; i < inv.bytes.size();)
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it (e.g. " + number + "b1)";
            return false;
        }
    return true;
}

// ssi set: NAME=VALUE settings (params.cpp), or NUM VALUE pairs, every number with its value.
bool param_settings(const Args &args, Invocation &inv, std::string &err)
{
    if (int named = named::parse_set(args, inv, err))
        return named > 0;
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // take_param_number leaves i on the value byte and the loop's ++i steps over it, so 8a 08 f2
    // b1 01 is two settings; a number with nothing after it, as 8a alone, leaves i at the end and
    // fails.
    for (std::size_t i = 0; i < inv.bytes.size(); ++i) {
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it, then a value";
            return false;
        }
        if (i >= inv.bytes.size()) {
            err = "parameter " + number + " has no value (the bytes are NUM VALUE pairs, e.g. 8a 08)";
            return false;
        }
    }
    return true;
}

bool one_byte_number(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 1) {
        // Only the first extra argument is named in the message.
        err = args.empty() ? "needs a value from 0 to 255" : "unexpected argument '" + args[1] + "'";
        return false;
    }
    long v;
    if (!parse_number(args[0], 0, 255, v)) {
        err = "'" + args[0] + "' is not a value from 0 to 255";
        return false;
    }
    inv.number = static_cast<int>(v);
    return true;
}

bool command_text_up_to(std::size_t max, const Args &args, Invocation &inv, std::string &err)
{
    if (args.empty()) {
        err = "needs the command TEXT (or --hex BYTES...)";
        return false;
    }
    // --hex counts only as the first word, so the text --hex itself cannot be sent as TEXT. The
    // text form copies the word's bytes as they are; an empty word gives zero bytes and passes.
    if (args[0] == "--hex") {
        Args rest(args.begin() + 1, args.end());
        if (rest.empty()) {
            err = "--hex needs bytes";
            return false;
        }
        if (!parse_hex_tokens(rest, inv.bytes, err))
            return false;
    } else {
        if (args.size() != 1) {
            err = "takes one TEXT; quote it if it holds blanks";
            return false;
        }
        inv.bytes.assign(args[0].begin(), args[0].end());
    }
    // The bound covers both forms and counts bytes.
    if (inv.bytes.size() > max) {
        err = "takes at most " + std::to_string(max) + " bytes, not " + std::to_string(inv.bytes.size());
        return false;
    }
    return true;
}

bool trigger_cmd_args(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 2) {
        err = args.size() < 2 ? "needs ACTION and TYPE" : "unexpected argument '" + args[2] + "'";
        return false;
    }
    long v;
    // start and stop map to 0 and 1; any other number in the 32-bit range is taken as the action
    // as it stands.
    if (args[0] == "start")
        inv.number = 0;
    else if (args[0] == "stop")
        inv.number = 1;
    else if (parse_number(args[0], -2147483647L - 1, 2147483647L, v))
        inv.number = static_cast<int>(v);
    else {
        err = "ACTION '" + args[0] + "' is not start, stop or a number";
        return false;
    }
    // A family name counts only when its trigger_type is non-zero; the name of a family with 0
    // falls through to the number parse and is refused as TYPE.
    if (const families::Family *f = families::find(args[1]); f && f->trigger_type != 0)
        inv.number2 = f->trigger_type;
    else if (parse_number(args[1], -2147483647L - 1, 2147483647L, v))
        inv.number2 = static_cast<int>(v);
    else {
        err = "TYPE '" + args[1] + "' is not " + families::trigger_names() + " or a number";
        return false;
    }
    return true;
}



const std::uint8_t *data(const Invocation &inv) { return inv.bytes.data(); }
// The byte count as an int, the type the library calls take.
int size(const Invocation &inv) { return static_cast<int>(inv.bytes.size()); }
} // namespace op_args

} // namespace scanctl
