/*
 * Reads profile files of name = value lines into parameter number/value bytes and sends them with
 * setProperties, and for ssi get --profile asks the engine with getProperties and writes its
 * answer back in the same format. parse_apply checks every line through take_line, collecting all
 * errors, and leaves the pairs in inv.bytes; apply then cuts them with commands into pieces of at
 * most 250 bytes. run_get batches the asked numbers to the same limit, reads each batch's
 * PARAM_SEND answer on the data port with read_answer, which acknowledges each packet, and decodes
 * it with answer_values into values by number. number_size and read_number define the number
 * encoding that commands, asked and answer_values all walk.
 */
#include "profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "internal.h"
#include "listener.h"
#include "nativeqscanner.h"
#include "params.h"
#include "ssi_parameters.h"

namespace scanctl::profile {

namespace sp = nqs::ssiparams;

namespace {

constexpr std::size_t kMaxCommand = 250; // parameter bytes one setProperties or getProperties takes
constexpr double kAnswerWait_s = 2.0;    // for each packet of the engine's answer

std::string trim(const std::string &s)
{
    // Trims both ends, by isspace.
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void put_number(const sp::Parameter &p, std::vector<std::uint8_t> &out)
{
    out.insert(out.end(), p.wire.begin(), p.wire.begin() + static_cast<long>(p.wire_size()));
}

// Bytes of the parameter number that starts with this byte.
std::size_t number_size(std::uint8_t first) { return first == 0xF8 ? 3 : first >= 0xF0 && first <= 0xF2 ? 2 : 1; }

// The parameter number at b[at] (n set to its bytes); -1 when b ends inside it.
int read_number(const std::vector<std::uint8_t> &b, std::size_t at, std::size_t &n)
{
    // One byte for a plain number, two after a bank prefix f0 to f2, three after f8. A bank number
    // is (prefix - 0xF0 + 1) * 256 plus the next byte, so f2 b1 gives 3 * 256 + 177 = 945; after
    // f8 the next two bytes form the number high byte first, so f8 01 02 gives 258. b[at] must
    // exist.
    n = number_size(b[at]);
    if (at + n > b.size())
        return -1;
    if (n == 1)
        return b[at];
    if (n == 2)
        return (b[at] - 0xF0 + 1) * 256 + b[at + 1];
    return b[at + 1] << 8 | b[at + 2];
}

// One line of a profile: "" when good (the setting taken), else why not.
std::string take_line(const std::string &line, int number, std::map<const sp::Parameter *, int> &seen,
                      std::vector<std::uint8_t> &pairs)
{
    // Everything from the first # on is a comment, so a value cannot hold a #; blank and
    // comment-only lines are good and add nothing.
    std::string text = trim(line.substr(0, line.find('#')));
    if (text.empty())
        return "";
    std::size_t eq = text.find('=');
    if (eq == std::string::npos)
        return "'" + text + "' is not name = value";
    std::string name = trim(text.substr(0, eq));
    std::string value = trim(text.substr(eq + 1));
    const sp::Parameter *p = sp::find_name(lower(name));
    if (!p)
        return "'" + name + "' is not a parameter name";
    // seen maps each parameter to the line that set it, so a repeat's message names the earlier
    // line.
    if (auto it = seen.find(p); it != seen.end())
        return std::string(p->name) + " is set on line " + std::to_string(it->second) + " already";
    if (value.empty())
        return std::string(p->name) + " has no value";
    int v = 0;
    // "raw", a blank and a number 0 to 255 put the byte in as it is, without the table's range or
    // names; it is the form run_get writes for values the table does not know.
    if (value.size() > 3 && lower(value.substr(0, 3)) == "raw" && std::isspace(static_cast<unsigned char>(value[3]))) {
        long raw = 0;
        if (!parse_number(trim(value.substr(3)), 0, 255, raw))
            return std::string(p->name) + " = " + value + ": a raw value is a byte, 0 to 255";
        v = static_cast<int>(raw);
    } else if (std::string why; !named::value_of(*p, value, v, why)) {
        return std::string(p->name) + " = " + value + ": " + why;
    }
    // Recorded only for a good line, so a bad line does not block a later one for the same name.
    seen[p] = number;
    put_number(*p, pairs);
    pairs.push_back(static_cast<std::uint8_t>(v));
    return "";
}

// The values of a PARAM_SEND answer's data (after the beep code), by number:
// numbers in any notation; a word value (f4) and strings, arrays and
// multi-packet values (f3, f6, f7) are no value of the table and are passed
// over; a pair cut short at the end is left out.
std::map<int, int> answer_values(const std::vector<std::uint8_t> &b)
{
    std::map<int, int> values;
    // Each step reads one item and moves i past it; the loop ends at the first item that does not
    // fit in b.
    for (std::size_t i = 0; i < b.size();) {
        std::uint8_t first = b[i];
        std::size_t n = 0;
        // f3, f6 and f7 are skipped whole: the type byte, the number, one length byte, two more
        // bytes for f7, then length bytes; f3 8a 03 and three data bytes move i by 6. A skip past
        // the end ends the loop.
        if (first == 0xF3 || first == 0xF6 || first == 0xF7) { // type, number, length, [offset], bytes
            if (i + 1 >= b.size() || read_number(b, i + 1, n) < 0 || i + 1 + n >= b.size())
                break;
            i += 1 + n + 1 + (first == 0xF7 ? 2 : 0) + b[i + 1 + n];
            continue;
        }
        // f4 carries a number and two value bytes, read past but not stored.
        bool word = first == 0xF4;
        std::size_t at = word ? i + 1 : i;
        int number = at < b.size() ? read_number(b, at, n) : -1;
        std::size_t value_bytes = word ? 2 : 1;
        if (number < 0 || at + n + value_bytes > b.size())
            break;
        // A later value for the same number replaces an earlier one.
        if (!word)
            values[number] = b[at + n];
        i = at + n + value_bytes;
    }
    return values;
}

// The engine's PARAM_SEND answer to one getProperties, its packets
// acknowledged and joined; false when it does not come whole.
bool read_answer(Listener &port, std::size_t &from, std::vector<std::uint8_t> &data, std::string &why)
{
    // from counts the port's decoded items taken so far; each wait gives up to 2 s for more. Only
    // SSI packets with opcode c6 and at least 6 bytes are looked at, so other traffic is passed
    // over while waiting.
    data.clear();
    bool first = true;
    for (;;) {
        std::vector<Decoded> got = port.wait(from, kAnswerWait_s);
        from += got.size();
        bool last = false, any = false;
        for (const Decoded &d : got) {
            if (d.kind != Decoded::Kind::Ssi || d.opcode != 0xC6 || d.bytes.size() < 6)
                continue;
            // A packet with a bad checksum is answered with donack(1) and its data dropped, and
            // the wait goes on.
            if (!d.checksum_ok) {
                donack(1);
                continue;
            }
            doack();
            any = true;
            // length, opcode, source, status, data, two checksum bytes; the
            // first packet's data starts with the beep code
            data.insert(data.end(), d.bytes.begin() + (first ? 5 : 4), d.bytes.end() - 2);
            first = false;
            // Status bit 0x02 set means more packets follow; the first packet without it ends the
            // answer, and items after it in got are not looked at.
            if (!(d.bytes[3] & 0x02)) {
                last = true;
                break;
            }
        }
        if (last)
            return true;
        // Fails only after a round that brought no usable packet, and then only when nothing came
        // at all or the port hung up; first tells a missing answer from one that stopped partway.
        if (!any && (got.empty() || port.hung_up())) {
            why = first ? "no PARAM_SEND answer came within " + std::to_string(static_cast<int>(kAnswerWait_s)) + " s"
                        : "the answer's continuation packets stopped";
            return false;
        }
    }
}

// The parameters ssi get asked for: FE is every one of the table.
std::vector<const sp::Parameter *> asked(const std::vector<std::uint8_t> &bytes)
{
    std::vector<const sp::Parameter *> out;
    // A lone fe is expanded to every parameter of the table, in table order; otherwise numbers the
    // table does not know are left out.
    if (bytes.size() == 1 && bytes[0] == 0xFE) {
        for (const sp::Parameter &p : sp::table)
            out.push_back(&p);
        return out;
    }
    for (std::size_t i = 0, n = 0; i < bytes.size(); i += n)
        if (const sp::Parameter *p = sp::find(read_number(bytes, i, n)))
            out.push_back(p);
    return out;
}

} // namespace

bool parse_apply(const std::vector<std::string> &args, Invocation &inv, std::string &err)
{
    // Exactly one argument, the FILE.
    if (args.size() != 1) {
        err = args.empty() ? "needs a profile FILE" : "unexpected argument '" + args[1] + "'";
        return false;
    }
    const std::string &path = args[0];
    std::ifstream in(path);
    if (!in) {
        err = "cannot read " + path;
        return false;
    }
    std::map<const sp::Parameter *, int> seen;
    std::string line, errors;
    // Lines count from 1 and every line is checked, so all bad lines are reported together, one to
    // a line of err; inv.bytes already holds the good lines' pairs when it fails.
    for (int number = 1; std::getline(in, line); ++number)
        if (std::string why = take_line(line, number, seen, inv.bytes); !why.empty())
            errors += (errors.empty() ? "" : "\n") + path + ": line " + std::to_string(number) + ": " + why;
    if (!errors.empty()) {
        err = errors;
        return false;
    }
    // A file of only blanks and comments is refused.
    if (inv.bytes.empty()) {
        err = path + " holds no setting";
        return false;
    }
    return true;
}

std::vector<std::vector<std::uint8_t>> commands(const std::vector<std::uint8_t> &pairs, std::size_t max)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t start = 0, end = 0;
    // A pair is its number's size plus one value byte, the last clipped to what remains. A command
    // is closed when the next pair would take it past max and it already holds one, so a pair
    // longer than max goes alone. With max 4, 8a 01 f2 b1 02 8b 03 becomes 8a 01, then f2 b1 02,
    // then 8b 03.
    while (end < pairs.size()) {
        std::size_t pair = std::min(number_size(pairs[end]) + 1, pairs.size() - end);
        if (end + pair - start > max && end > start) {
            out.emplace_back(pairs.begin() + static_cast<long>(start), pairs.begin() + static_cast<long>(end));
            start = end;
        }
        end += pair;
    }
    if (end > start)
        out.emplace_back(pairs.begin() + static_cast<long>(start), pairs.end());
    return out;
}

int apply(const Invocation &inv)
{
    // Sends in order and stops at the first non-zero result; the commands after it are not sent.
    for (const std::vector<std::uint8_t> &c : commands(inv.bytes, kMaxCommand))
        if (int rc = setProperties(c.data(), static_cast<int>(c.size())); rc != 0)
            return rc;
    return 0;
}

int take_options(std::vector<std::string> &args, Invocation &inv, std::string &err)
{
    bool profile = false;
    std::vector<std::string> rest;
    // Both options may stand anywhere among the arguments, and the rest keep their order; the word
    // after --output is the FILE even when it starts with --.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile") {
            profile = true;
        } else if (args[i] == "--output") {
            if (i + 1 >= args.size()) {
                err = "--output needs a FILE";
                return -1;
            }
            inv.profile_output = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    // Refused only after inv.profile_output was set.
    if (!inv.profile_output.empty() && !profile) {
        err = "--output goes with --profile";
        return -1;
    }
    args = rest;
    inv.profile = profile;
    return profile ? 1 : 0;
}

int run_get(const Invocation &inv)
{
    const double start = now_s();
    std::vector<const sp::Parameter *> params = asked(inv.bytes);
    // The port is opened at 9600 before any getProperties, so it is listening when answers begin.
    const std::string path = data_port_path();
    Listener port;
    if (!port.open(path, 9600)) {
        std::fprintf(err(), "scanctl: ssi get: cannot open the data port %s for the answer\n", path.c_str());
        return kExitFailed;
    }
    std::map<int, int> values;
    std::size_t from = 0;
    std::vector<std::uint8_t> numbers;
    // Sends the pending numbers and reads their answer; an empty batch does nothing and succeeds.
    // from is shared, so each batch's read starts after what earlier ones consumed; map::merge
    // keeps a value already present, so the first answer wins for a repeated number.
    auto ask = [&]() {
        if (numbers.empty())
            return true;
        if (int rc = getProperties(numbers.data(), static_cast<int>(numbers.size())); rc != 0) {
            std::fprintf(err(), "scanctl: ssi get: failed at getProperties (returned %d)\n", rc);
            return false;
        }
        std::vector<std::uint8_t> data;
        std::string why;
        if (!read_answer(port, from, data, why)) {
            std::fprintf(err(), "scanctl: ssi get: %s on %s\n", why.c_str(), path.c_str());
            return false;
        }
        values.merge(answer_values(data));
        numbers.clear();
        return true;
    };
    for (const sp::Parameter *p : params) {
        // A batch is sent before a number would take it past 250 bytes, so no number is split
        // between commands.
        if (numbers.size() + p->wire_size() > kMaxCommand && !ask())
            return kExitFailed;
        put_number(*p, numbers);
    }
    if (!ask())
        return kExitFailed;

    std::string text = "# SSI engine settings: name = value (docs/profiles.md)\n";
    std::string missing;
    std::size_t written = 0;
    for (const sp::Parameter *p : params) {
        auto v = values.find(p->number);
        if (v == values.end()) {
            missing += std::string(" ") + p->name;
            continue;
        }
        ++written;
        std::string ignored;
        int checked = 0;
        text += std::string(p->name) + " = ";
        // The answered value is checked against the table through its decimal text: a good one is
        // written as profile_value writes it, anything else as raw N with a # note, which
        // take_line strips, so the file applies back as it was read.
        if (named::value_of(*p, std::to_string(v->second), checked, ignored))
            text += named::profile_value(*p, v->second) + "\n";
        else
            text += "raw " + std::to_string(v->second) + "  # not a value of the table: " + p->name + " takes " +
                    named::takes(*p) + "\n";
    }
    std::FILE *f = out();
    // The file is opened only after every answer came, so a bad path fails after the engine was
    // asked.
    if (!inv.profile_output.empty() && !(f = std::fopen(inv.profile_output.c_str(), "w"))) {
        std::fprintf(err(), "scanctl: ssi get: cannot write %s\n", inv.profile_output.c_str());
        return kExitFailed;
    }
    std::fputs(text.c_str(), f);
    // Standard output is flushed, never closed.
    if (f == out())
        std::fflush(f);
    else
        std::fclose(f);
    std::fprintf(err(), "ssi get: ok (%.3f s; %zu parameters as a profile%s%s)\n", now_s() - start, written,
                 inv.profile_output.empty() ? "" : " in ", inv.profile_output.c_str());
    // Parameters without an answer are listed but do not fail the command.
    if (!missing.empty())
        std::fprintf(err(), "scanctl: ssi get: the engine did not answer, left out:%s\n", missing.c_str());
    return kExitOk;
}

} // namespace scanctl::profile
