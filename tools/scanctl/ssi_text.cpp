// SSI packets as text: the opcodes by name, the status bits, parameter lists,
// code types, and byte strings quoted; the checksum.
#include "ssi_text.h"

#include <array>
#include <cstdio>

#include "code_types.h"
#include "facts.h"
#include "params.h"

namespace scanctl {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Bit 0x02 of the status byte, the same bit status_text names "continuation".
constexpr std::uint8_t kStatusContinuation = 0x02; // more packets of the message follow

struct Opcode {
    std::uint8_t code;
    const char *name;
    bool from_engine; // an opcode the engine sends (else one the host sends)
};

// The table is searched linearly by find_opcode; a code missing from it gives nullptr, shown as
// unknown.
constexpr std::array<Opcode, 18> kOpcodes{{
    {ssi::kCmdAck, "CMD_ACK", true},
    {ssi::kCmdNak, "CMD_NAK", true},
    {ssi::kDecodeData, "DECODE_DATA", true},
    {ssi::kParamSend, "PARAM_SEND", true},
    {ssi::kReplyRevision, "REPLY_REVISION", true},
    {ssi::kEvent, "EVENT", true},
    {ssi::kCapabilitiesReply, "CAPABILITIES_REPLY", true},
    {ssi::kParamRequest, "PARAM_REQUEST", false},
    {ssi::kParamDefaults, "PARAM_DEFAULTS", false},
    {ssi::kScanEnable, "SCAN_ENABLE", false},
    {ssi::kScanDisable, "SCAN_DISABLE", false},
    {ssi::kStartDecode, "START_DECODE", false},
    {ssi::kStopDecode, "STOP_DECODE", false},
    {ssi::kRequestRevision, "REQUEST_REVISION", false},
    {ssi::kCapabilitiesRequest, "CAPABILITIES_REQUEST", false},
    {ssi::kWakeup, "WAKEUP", false},
    {ssi::kSleep, "SLEEP", false},
    {ssi::kLedOn, "LED_ON", false},
}};

const Opcode *find_opcode(std::uint8_t code)
{
    for (const Opcode &o : kOpcodes)
        if (o.code == code)
            return &o;
    return nullptr;
}


using ssi::kSourceDecoder;
using ssi::kSourceHost;

} // namespace

std::string hex2(unsigned v)
{
    char b[8];
    // Masking to 0xFF keeps the output to exactly two digits.
    std::snprintf(b, sizeof b, "%02x", v & 0xFF);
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

namespace {

std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}

std::string status_text(std::uint8_t status)
{
    // Status 09 gives "status 09 (retransmit, permanent)"; substr(2) drops the leading ", ", and
    // bits other than 0x01, 0x02 and 0x08 are not named.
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

// A parameter list: numbers (with their prefix f0, f1, f2, or f8 and two
// bytes), and with values when with_values; names from the parameter table
// beside them (params.cpp).
std::string params(Bytes b, bool with_values)
{
    std::string out;
    // Each number is printed as its raw bytes with no spaces, so F8 01 23 with value 05 shows as
    // "f80123=05" followed by the table's description.
    for (const ParamPair &p : param_pairs(b, with_values)) {
        out += ' ';
        for (std::uint8_t c : b.subspan(p.at, p.size))
            out += hex2(c);
        if (with_values) {
            // A pair whose value byte is missing ends the list with "=?".
            if (p.value < 0) {
                out += "=?";
                break;
            }
            out += '=';
            out += hex2(static_cast<unsigned>(p.value));
        }
        out += named::describe(p.number, with_values ? p.value : -1);
    }
    return out;
}

std::string code_type(std::uint8_t type)
{
    // A type missing from the code-type table is marked unknown rather than left bare.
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

// The event codes of an EVENT packet, by the names the engine guides give
// their classes; nullptr for a code they do not list.
const char *event_name(std::uint8_t code)
{
    switch (code) {
    case 0x01: return "decode";
    case 0x03: return "boot up";
    case 0x07: return "parameter entry error";
    case 0x08: return "parameter stored";
    case 0x0A: return "defaults set";
    case 0x0F: return "number expected";
    default: return nullptr;
    }
}

} // namespace

std::vector<ParamPair> param_pairs(Bytes b, bool with_values)
{
    std::vector<ParamPair> out;
    for (std::size_t i = 0; i < b.size();) {
        // A number defaults to its single byte; F8 followed by two bytes gives a big-endian
        // number, F8 01 23 giving 0x0123; F0, F1 or F2 followed by one byte gives (prefix - 0xF0 +
        // 1) * 256 + byte, so F0 10 is 0x110 and F2 05 is 0x305.
        ParamPair p{.number = b[i], .at = i, .size = 1, .value = -1};
        // A prefix without enough bytes after it is read as a one-byte number itself.
        if (b[i] == 0xF8 && i + 2 < b.size()) {
            p.number = b[i + 1] << 8 | b[i + 2];
            p.size = 3;
        } else if ((b[i] == 0xF0 || b[i] == 0xF1 || b[i] == 0xF2) && i + 1 < b.size()) {
            p.number = (b[i] - 0xF0 + 1) * 256 + b[i + 1];
            p.size = 2;
        }
        i += p.size;
        // With values, the byte after the number is its value; when none is left the value stays
        // -1 and the loop stops after this pair.
        if (with_values && i < b.size())
            p.value = b[i++];
        out.push_back(p);
        if (with_values && p.value < 0)
            break;
    }
    return out;
}

// Printable ASCII from space up to, but not including, DEL.
bool printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

const char *opcode_name(std::uint8_t code)
{
    const Opcode *o = find_opcode(code);
    return o ? o->name : nullptr;
}

bool engine_opcode(std::uint8_t code)
{
    const Opcode *o = find_opcode(code);
    return o && o->from_engine;
}

std::uint16_t ssi_checksum(Bytes bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // The result is the two's complement of the byte sum cut to 16 bits, so the sum plus the
    // checksum is 0 mod 65536; bytes 04 c6 04 00 sum to 0xce and give 0xff32.
    return static_cast<std::uint16_t>(-sum);
}

std::string quoted(Bytes bytes)
{
    std::string out = "\"";
    for (std::uint8_t c : bytes) {
        // CR, LF, the quote and the backslash are escaped, GS is shown by name, and any other byte
        // outside printable ASCII is shown as \x and two hex digits.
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

std::string describe_ssi_packet(Bytes p, bool *checksum_ok, const ParamSendSoFar *gathered)
{
    // p[0] is the length of everything before the checksum: opcode at 1, source at 2, status at 3,
    // data from 4 up to len; p must hold at least len + 2 bytes, with len of at least 4.
    const std::size_t len = p[0];
    const Opcode *o = find_opcode(p[1]);
    std::string out = std::string("SSI ") + (o ? o->name : "opcode " + hex2(p[1]) + " (unknown)");
    Bytes data = p.subspan(4, len - 4);
    // The event name is looked up only for an EVENT packet with at least one data byte.
    const char *event = p[1] == ssi::kEvent && !data.empty() ? event_name(data[0]) : nullptr;
    if (event) // EVENT boot up
        out += std::string(" ") + event;
    out += p[2] == kSourceDecoder ? " (decoder)" : p[2] == kSourceHost ? " (host)" : " (source " + hex2(p[2]) + ")";
    out += ", " + status_text(p[3]);
    switch (p[1]) {
    case ssi::kCmdAck:
        break;
    case ssi::kCmdNak:
        if (!data.empty())
            out += ", cause " + hex2(data[0]) + nak_cause(data[0]);
        break;
    case ssi::kDecodeData:
        if (!data.empty())
            out += ", " + code_type(data[0]) + ": " + quoted(data.subspan(1));
        break;
    case ssi::kParamSend:
        // With gathered, a packet that has more to follow shows only its beep, and the last one
        // shows the whole list collected across packets; without gathered, the packet's own first
        // data byte is the beep and the rest its list.
        if (gathered && (p[3] & kStatusContinuation))
            out += ", beep " + hex2(gathered->beep) + ": the list goes on in the next packet";
        else if (gathered)
            out += ", beep " + hex2(gathered->beep) + ":" + params(gathered->list, true);
        else if (!data.empty())
            out += ", beep " + hex2(data[0]) + ":" + params(data.subspan(1), true);
        break;
    case ssi::kParamRequest:
        // A request carries parameter numbers only, so no values are read.
        out += ":" + params(data, false);
        break;
    case ssi::kEvent:
        if (!data.empty())
            out += ", event " + hex2(data[0]) + (event ? "" : " (unknown)");
        if (data.size() > 1)
            out += ", data " + hex_list(data.subspan(1));
        break;
    default:
        if (!data.empty())
            out += ", data " + hex_list(data);
    }
    // The two checksum bytes follow the data, high byte first, and cover the len bytes from the
    // length byte up to the last data byte.
    const unsigned got = static_cast<unsigned>(p[len] << 8 | p[len + 1]);
    const unsigned want = ssi_checksum(p.subspan(0, len));
    out += ", checksum " + hex4(got) + (got == want ? " good" : " BAD (expected " + hex4(want) + ")");
    // checksum_ok may be null when the caller needs only the text.
    if (checksum_ok)
        *checksum_ok = got == want;
    return out;
}

} // namespace scanctl
