#include "decode.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "code_types.h"
#include "gs1_view.h"

namespace scanctl {

namespace {

using Bytes = std::span<const std::uint8_t>;

struct Opcode {
    std::uint8_t code;
    const char *name;
    bool from_engine; // an opcode the engine sends (else one the host sends)
};

constexpr std::array<Opcode, 18> kOpcodes{{
    {0xD0, "CMD_ACK", true},
    {0xD1, "CMD_NAK", true},
    {0xF3, "DECODE_DATA", true},
    {0xC6, "PARAM_SEND", true},
    {0xA4, "REPLY_REVISION", true},
    {0xF6, "EVENT", true},
    {0xD4, "CAPABILITIES_REPLY", true},
    {0xC7, "PARAM_REQUEST", false},
    {0xC8, "PARAM_DEFAULTS", false},
    {0xE9, "SCAN_ENABLE", false},
    {0xEA, "SCAN_DISABLE", false},
    {0xE4, "START_DECODE", false},
    {0xE5, "STOP_DECODE", false},
    {0xA3, "REQUEST_REVISION", false},
    {0xD3, "CAPABILITIES_REQUEST", false},
    {0xE6, "WAKEUP", false},
    {0xEB, "SLEEP", false},
    {0xE8, "LED_ON", false},
}};

const Opcode *find_opcode(std::uint8_t code)
{
    for (const Opcode &o : kOpcodes)
        if (o.code == code)
            return &o;
    return nullptr;
}

constexpr std::uint8_t kSourceDecoder = 0x00;
constexpr std::uint8_t kSourceHost = 0x04;

// The framings the library's default sequences set up: prefix, suffix.
struct Framing {
    const char *name;
    std::array<std::uint8_t, 6> prefix;
    std::size_t prefix_len;
    std::array<std::uint8_t, 2> suffix;
    std::size_t suffix_len;
};
// DM30 first: its prefix starts like the menu-command one.
constexpr Framing kFramings[] = {
    {"DM30 code (02 5c 80 5c 89 03 ... 04)", {0x02, 0x5C, 0x80, 0x5C, 0x89, 0x03}, 6, {0x04, 0}, 1},
    {"menu code (02 5c 80 ... 03 04)", {0x02, 0x5C, 0x80, 0, 0, 0}, 3, {0x03, 0x04}, 2},
};

std::string hex2(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02x", v & 0xFF);
    return b;
}

std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}

std::string hex_list(Bytes b)
{
    std::string out;
    // appended a piece at a time: g++ 12 Release warns (-Wrestrict, falsely)
    // on "literal" + std::string&&
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i)
            out += ' ';
        out += hex2(b[i]);
    }
    return out;
}

std::string status_text(std::uint8_t status)
{
    std::string out = "status " + hex2(status);
    std::string bits;
    if (status & 0x01)
        bits += ", retransmit";
    if (status & 0x02)
        bits += ", continuation";
    if (status & 0x08)
        bits += ", permanent";
    if (!bits.empty())
        out += " (" + bits.substr(2) + ")";
    return out;
}

// A parameter list: numbers (with their bank prefix f0, f1, f2), and with
// values when with_values.
std::string params(Bytes b, bool with_values)
{
    std::string out;
    for (std::size_t i = 0; i < b.size();) {
        std::string number = hex2(b[i]);
        if ((b[i] == 0xF0 || b[i] == 0xF1 || b[i] == 0xF2) && i + 1 < b.size())
            number += hex2(b[++i]);
        ++i;
        out += ' ';
        out += number;
        if (with_values) {
            if (i >= b.size()) {
                out += "=?";
                break;
            }
            out += '=';
            out += hex2(b[i++]);
        }
    }
    return out;
}

std::string code_type(std::uint8_t type)
{
    std::string out = "type " + hex2(type);
    if (const nqs::codetypes::CodeType *t = nqs::codetypes::find(type))
        out += std::string(" ") + t->name + (t->uncertain ? " (uncertain)" : "");
    else
        out += " (unknown)";
    return out;
}

const char *nak_cause(std::uint8_t cause)
{
    switch (cause) {
    case 0x01: return " (resend)";
    case 0x02: return " (bad context)";
    case 0x06: return " (denied)";
    default: return "";
    }
}

bool printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

// Does an engine's SSI packet start here? (length, an engine opcode, source
// 00; as far as the bytes go)
bool engine_packet_start(Bytes b)
{
    if (b.empty() || b[0] < 4)
        return false;
    if (b.size() >= 2) {
        const Opcode *o = find_opcode(b[1]);
        if (!o || !o->from_engine)
            return false;
    }
    return b.size() < 3 || b[2] == kSourceDecoder;
}

// An SSI packet of the host, or one with an opcode this decoder does not know:
// taken as a packet only when it is whole and its checksum is good.
bool other_packet_start(Bytes b)
{
    return b.size() >= 3 && b[0] >= 4 && (b[2] == kSourceDecoder || b[2] == kSourceHost) &&
           !engine_packet_start(b);
}

// How much of a framing's prefix b holds: 0 none, -1 all of it, else the
// count of a prefix cut short by the end of b.
int prefix_match(const Framing &f, Bytes b)
{
    std::size_t n = std::min(b.size(), f.prefix_len);
    if (n == 0 || !std::equal(b.begin(), b.begin() + static_cast<long>(n), f.prefix.begin()))
        return 0;
    return n == f.prefix_len ? -1 : static_cast<int>(n);
}

// Where the next packet or framed code could start within b, after its first
// byte; b.size() when none does.
std::size_t next_start(Bytes b)
{
    for (std::size_t i = 1; i < b.size(); ++i) {
        Bytes rest = b.subspan(i);
        if (engine_packet_start(rest) && rest.size() >= 3)
            return i;
        for (const Framing &f : kFramings)
            if (prefix_match(f, rest) == -1)
                return i;
    }
    return b.size();
}

// Does the head of b look like the start of a packet or framed code whose
// rest has not come yet?
bool waits_for_more(Bytes b)
{
    if (engine_packet_start(b) && b.size() < std::size_t{b[0]} + 2)
        return true;
    if (other_packet_start(b) && b.size() < std::size_t{b[0]} + 2 && next_start(b) == b.size())
        return true;
    for (const Framing &f : kFramings)
        if (prefix_match(f, b) != 0)
            return true;
    return false;
}

} // namespace

std::uint16_t ssi_checksum(Bytes bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint16_t>(-sum);
}

std::string quoted(Bytes bytes)
{
    std::string out = "\"";
    for (std::uint8_t c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == 0x1D)
            out += "<GS>"; // FNC1 in GS1 data, as SCANSIM_BARCODES writes it
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (printable(c))
            out += static_cast<char>(c);
        else
            out += "\\x" + hex2(c);
    }
    return out + "\"";
}

std::string describe_ssi_packet(Bytes p, bool *checksum_ok)
{
    const std::size_t len = p[0];
    const Opcode *o = find_opcode(p[1]);
    std::string out = std::string("SSI ") + (o ? o->name : "opcode " + hex2(p[1]) + " (unknown)");
    out += p[2] == kSourceDecoder ? " (decoder)" : p[2] == kSourceHost ? " (host)" : " (source " + hex2(p[2]) + ")";
    out += ", " + status_text(p[3]);
    Bytes data = p.subspan(4, len - 4);
    switch (p[1]) {
    case 0xD0:
        break;
    case 0xD1:
        if (!data.empty())
            out += ", cause " + hex2(data[0]) + nak_cause(data[0]);
        break;
    case 0xF3:
        if (!data.empty())
            out += ", " + code_type(data[0]) + ": " + quoted(data.subspan(1));
        break;
    case 0xC6:
        if (!data.empty())
            out += ", beep " + hex2(data[0]) + ":" + params(data.subspan(1), true);
        break;
    case 0xC7:
        out += ":" + params(data, false);
        break;
    default:
        if (!data.empty())
            out += ", data " + hex_list(data);
    }
    const unsigned got = static_cast<unsigned>(p[len] << 8 | p[len + 1]);
    const unsigned want = ssi_checksum(p.subspan(0, len));
    out += ", checksum " + hex4(got) + (got == want ? " good" : " BAD (expected " + hex4(want) + ")");
    if (checksum_ok)
        *checksum_ok = got == want;
    return out;
}

// A decode-data packet's code, gathered over continuation packets: the last
// one's line gets the GS1 view of the whole code.
void Decoder::gs1_of_packet(Decoded &d)
{
    if (d.opcode != 0xF3 || d.bytes.size() < 7)
        return;
    if (!d.checksum_ok) {
        code_.clear();
        return;
    }
    std::size_t len = d.bytes[0];
    code_.insert(code_.end(), d.bytes.begin() + 5, d.bytes.begin() + static_cast<long>(len));
    if (d.bytes[3] & 0x02)
        return;
    const nqs::codetypes::CodeType *t = nqs::codetypes::find(d.bytes[4]);
    d.line += gs1_view(t ? t->aim : nullptr, code_);
    code_.clear();
}

void Decoder::emit(Decoded::Kind kind, std::size_t n, std::string line, std::vector<Decoded> &out)
{
    Decoded d;
    d.kind = kind;
    d.t = t_;
    d.line = std::move(line);
    d.bytes.assign(buf_.begin(), buf_.begin() + static_cast<long>(n));
    if (kind == Decoded::Kind::Ssi) {
        d.opcode = buf_[1];
        describe_ssi_packet(d.bytes, &d.checksum_ok);
        gs1_of_packet(d);
    }
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(n));
    out.push_back(std::move(d));
}

bool Decoder::take_one(bool at_end, std::vector<Decoded> &out)
{
    Bytes b(buf_);
    if (b.empty())
        return false;

    // SSI packets
    if (engine_packet_start(b) || other_packet_start(b)) {
        const std::size_t whole = std::size_t{b[0]} + 2;
        if (b.size() >= whole) {
            bool ok = false;
            std::string line = describe_ssi_packet(b.subspan(0, whole), &ok);
            if (engine_packet_start(b) || ok) {
                emit(Decoded::Kind::Ssi, whole, line, out);
                return true;
            }
            // neither a known opcode nor a good checksum: not a packet
        } else if (engine_packet_start(b)) {
            if (!at_end)
                return false;
            emit(Decoded::Kind::Unframed, b.size(),
                 "SSI packet cut short: " + std::to_string(b.size()) + " of " + std::to_string(whole) + " bytes", out);
            return true;
        } else if (!at_end && next_start(b) == b.size()) {
            return false; // an unknown opcode: whole, it may still check out
        }
    }

    // codes framed by a prefix and a suffix
    for (const Framing &f : kFramings) {
        int m = prefix_match(f, b);
        if (m > 0 && !at_end)
            return false; // the prefix may still come whole
        if (m != -1)
            continue;
        Bytes body = b.subspan(f.prefix_len);
        auto end = std::search(body.begin(), body.end(), f.suffix.begin(),
                               f.suffix.begin() + static_cast<long>(f.suffix_len));
        if (end == body.end()) {
            if (!at_end)
                return false;
            emit(Decoded::Kind::Unframed, b.size(), std::string(f.name) + " cut short (no suffix): " + quoted(body),
                 out);
            return true;
        }
        Bytes code = body.subspan(0, static_cast<std::size_t>(end - body.begin()));
        emit(Decoded::Kind::Framed, f.prefix_len + code.size() + f.suffix_len,
             std::string(f.name) + ": " + quoted(code) + gs1_view(nullptr, code), out);
        return true;
    }

    // a text code up to CR/LF, or up to where a packet starts
    std::size_t n = next_start(b);
    auto eol = std::find_if(b.begin(), b.begin() + static_cast<long>(n), [](std::uint8_t c) {
        return c == '\r' || c == '\n';
    });
    bool ended = eol != b.begin() + static_cast<long>(n);
    if (ended) {
        n = static_cast<std::size_t>(eol - b.begin()) + 1;
        if (*eol == '\r' && n < b.size() && b[n] == '\n')
            ++n;
    } else if (n == b.size() && !at_end) {
        return false;
    }
    Bytes unit = b.subspan(0, n);
    Bytes text = unit;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text = text.first(text.size() - 1);
    bool is_text = !text.empty() && std::all_of(text.begin(), text.end(), [](std::uint8_t c) {
        return printable(c) || c == 0x1D;
    });
    std::string line;
    if (is_text) {
        line = "text " + quoted(text) + gs1_view(nullptr, text);
        if (text.size() < unit.size())
            line += unit.size() - text.size() == 2 ? " + CR LF" : unit.back() == '\r' ? " + CR" : " + LF";
    } else {
        line = "bytes, no packet or code: " + hex_list(unit);
    }
    emit(is_text ? Decoded::Kind::Text : Decoded::Kind::Unframed, n, line, out);
    return true;
}

void Decoder::feed(Bytes bytes, double t, std::vector<Decoded> &out)
{
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    t_ = t;
    while (take_one(false, out)) {
    }
    // a text code ends with the read that brought it, unless a packet or
    // a framed code has begun
    while (!buf_.empty() && !waits_for_more(buf_) && take_one(true, out)) {
    }
}

void Decoder::finish(double t, std::vector<Decoded> &out)
{
    t_ = t;
    while (take_one(true, out)) {
    }
}

} // namespace scanctl
