/*
 * Builds and takes apart the bytes that pass between a host and the simulated engine. ssi_frame
 * assembles each outgoing SSI frame, and ssi_packets calls it once per piece of a longer message.
 * Each host write goes through decode, which tries the lead-in bytes of each command family in a
 * fixed order and fills one Command. describe then turns that Command back into one line of text.
 * Parameter numbers share one wire encoding: take_number reads it for parse_settings and
 * parse_numbers, put_number writes it, and number_text shows those wire bytes as hex.
 */
#include "protocol.h"

#include <algorithm>
#include <cstdio>

namespace scansim {

const char *ssi_opcode_name(std::uint8_t opcode)
{
    switch (opcode) {
    case kParamSend: return "PARAM_SEND";
    case kParamRequest: return "PARAM_REQUEST";
    case kParamDefaults: return "PARAM_DEFAULTS";
    case kCmdAck: return "CMD_ACK";
    case kCmdNak: return "CMD_NAK";
    case kScanEnable: return "SCAN_ENABLE";
    case kScanDisable: return "SCAN_DISABLE";
    case kStartDecode: return "START_DECODE";
    case kStopDecode: return "STOP_DECODE";
    case kDecodeData: return "DECODE_DATA";
    default: return nullptr;
    }
}

// The sum wraps at 16 bits and the result is its two's complement, so sum plus checksum is 0
// modulo 65536. Example: 04 d0 04 00 sums to 0xd8, giving ff 28. An empty or all-zero input gives
// 0.
std::uint16_t ssi_checksum(const std::uint8_t *bytes, std::size_t n)
{
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return static_cast<std::uint16_t>(0x10000 - sum);
}

// The length byte counts the four header bytes and the data but not the two checksum bytes. The
// checksum covers everything before it. With empty data the frame is six bytes: 04, opcode, 00,
// status, checksum.
Bytes ssi_frame(std::uint8_t opcode, std::uint8_t status, const Bytes &data)
{
    Bytes f(4 + data.size());
    f[0] = static_cast<std::uint8_t>(4 + data.size());
    f[1] = opcode;
    f[2] = kSourceDecoder;
    f[3] = status;
    std::copy(data.begin(), data.end(), f.begin() + 4);
    std::uint16_t c = ssi_checksum(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return f;
}

std::vector<Bytes> ssi_packets(std::uint8_t opcode, const Bytes &head, const Bytes &data, std::size_t max_data)
{
    // piece is how many data bytes fit after head in one packet. If head alone reaches max_data,
    // it falls back to one byte so the loop still moves forward. Example: max_data 10, a 1-byte
    // head and 20 data bytes give pieces of 9, 9 and 2.
    std::size_t piece = max_data > head.size() ? max_data - head.size() : 1;
    std::vector<Bytes> packets;
    std::size_t at = 0;
    // A do-while, so empty data still yields one packet holding head alone.
    do {
        std::size_t n = std::min(piece, data.size() - at);
        Bytes part = head;
        part.insert(part.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        // at has already moved past this piece, so the continuation bit is set exactly when data
        // remains for a later packet.
        packets.push_back(ssi_frame(opcode, at < data.size() ? kStatusContinuation : 0, part));
    } while (at < data.size());
    return packets;
}

bool is_bank_prefix(std::uint8_t b) { return b == 0xF0 || b == 0xF1 || b == 0xF2 || b == 0xF8; }

namespace {

// Reads one parameter number at p[i]; false when the data ends inside it.
bool take_number(const std::uint8_t *p, std::size_t n, std::size_t &i, std::uint16_t &number)
{
    // 0xF8 must be tested before is_bank_prefix, which also accepts it. Example: f8 04 e6 reads as
    // 0x04e6 = 1254 and uses three bytes.
    if (p[i] == 0xF8) {
        if (i + 2 >= n)
            return false;
        number = static_cast<std::uint16_t>(p[i + 1] << 8 | p[i + 2]);
        i += 3;
    } else if (is_bank_prefix(p[i])) {
        if (i + 1 >= n)
            return false;
        // Bank prefixes f0, f1 and f2 add 256, 512 and 768. Example: f1 98 gives 2 * 256 + 0x98 =
        // 664.
        number = static_cast<std::uint16_t>((p[i] - 0xF0 + 1) * 256 + p[i + 1]);
        i += 2;
    } else {
        number = p[i];
        i += 1;
    }
    return true;
}

} // namespace

bool parse_settings(const std::uint8_t *p, std::size_t n, std::vector<Setting> &out)
{
    for (std::size_t i = 0; i < n;) {
        std::uint16_t number;
        // A number read with no byte left after it is a pair without its value. The pairs already
        // pushed stay in out, and settings_text shows them before its note.
        if (!take_number(p, n, i, number) || i >= n)
            return false;
        out.push_back({number, p[i++]});
    }
    return true;
}

bool parse_numbers(const std::uint8_t *p, std::size_t n, std::vector<std::uint16_t> &out)
{
    for (std::size_t i = 0; i < n;) {
        std::uint16_t number;
        if (!take_number(p, n, i, number))
            return false;
        out.push_back(number);
    }
    return true;
}

void put_number(Bytes &out, std::uint16_t number)
{
    // A lone byte of f0 or above would read back as a prefix, so such a number goes out in the
    // three-byte form. Example: 0xf1 is written f8 00 f1, while 0x8a stays 8a.
    if (number >= 1024 || (number & 0xFF) >= 0xF0) { // 1024 and up, or what no bank can write
        out.push_back(0xF8);
        out.push_back(static_cast<std::uint8_t>(number >> 8));
    } else if (number > 0xFF) {
        // For 256 to 1023, the high byte 1, 2 or 3 selects prefix f0, f1 or f2. Example: 664 is
        // written f1 98.
        out.push_back(static_cast<std::uint8_t>(0xF0 + (number >> 8) - 1));
    }
    out.push_back(static_cast<std::uint8_t>(number & 0xFF));
}

std::string number_text(std::uint16_t number)
{
    Bytes wire;
    // The text shows the number's wire bytes, not its value, so 664 appears as "f198".
    put_number(wire, number);
    std::string out;
    for (std::uint8_t b : wire) {
        char t[4];
        std::snprintf(t, sizeof t, "%02x", b);
        out += t;
    }
    return out;
}

const char *family_name(Family f)
{
    switch (f) {
    case Family::Ssi: return "ssi";
    case Family::Menu: return "menu";
    case Family::Dm30: return "dm30";
    case Family::Esc: return "esc";
    case Family::Zdw: return "zdw";
    case Family::Minjie: return "minjie";
    }
    return "?";
}

std::optional<Family> parse_family(const std::string &name)
{
    // An exact, case-sensitive match against family_name.
    for (Family f : {Family::Ssi, Family::Menu, Family::Dm30, Family::Esc, Family::Zdw, Family::Minjie})
        if (name == family_name(f))
            return f;
    return std::nullopt;
}

std::optional<Family> family_of(Kind kind)
{
    switch (kind) {
    case Kind::WakeBytes:
    case Kind::Ssi: return Family::Ssi;
    case Kind::Menu:
    case Kind::MenuTrigger: return Family::Menu;
    case Kind::Dm30:
    case Kind::Dm30Trigger: return Family::Dm30;
    case Kind::Esc: return Family::Esc;
    case Kind::ZdwAck:
    case Kind::ZdwVersion: return Family::Zdw;
    case Kind::Minjie: return Family::Minjie;
    case Kind::ZeroBlock:
    case Kind::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

bool host_ssi_opcode(std::uint8_t b)
{
    // DECODE_DATA is left out. An unknown opcode can still reach take_ssi through the last test in
    // decode.
    return b == kParamSend || b == kParamRequest || b == kParamDefaults || b == kCmdAck || b == kCmdNak ||
           b == kScanEnable || b == kScanDisable || b == kStartDecode || b == kStopDecode;
}

// Length of the command without the zero bytes that fill its block.
std::size_t unfilled(const std::uint8_t *p, std::size_t n, std::size_t head)
{
    // Trimming stops at head, so zero bytes that belong to the lead-in are never counted as fill.
    while (n > head && p[n - 1] == 0)
        --n;
    return n;
}

// A text command: head lead-in bytes, text, closing byte, zero fill.
void take_text(Command &c, const std::uint8_t *p, std::size_t n, std::size_t head, std::uint8_t close)
{
    // The closing byte is looked for just before the zero fill. Example: with head 1 and close 0d,
    // 1b 41 42 0d 00 00 gives end 4, fill 2 and text "AB".
    std::size_t end = unfilled(p, n, head);
    c.fill = n - end;
    if (end > head && p[end - 1] == close) {
        c.text.assign(p + head, p + end - 1);
    } else {
        // Without the closing byte, the text keeps everything after the lead-in, and the kind set
        // by the caller stays as it is.
        c.text.assign(p + head, p + end);
        char b[64];
        std::snprintf(b, sizeof b, "no closing %02x", close);
        c.error = b;
    }
}

void take_ssi(Command &c, const std::uint8_t *p, std::size_t n)
{
    c.kind = Kind::Ssi;
    c.opcode = n > 1 ? p[1] : 0;
    c.source = n > 2 ? p[2] : 0;
    c.status = n > 3 ? p[3] : 0;
    char b[96];
    std::size_t length = p[0];
    // Six bytes is the shortest frame: four header bytes and two checksum bytes. A length byte
    // below 4 cannot even cover the header.
    if (n < 6 || length < 4) {
        std::snprintf(b, sizeof b, "too short (%zu bytes)", n);
        c.error = b;
        c.damaged = true;
        return;
    }
    // Example: 04 d0 04 00 ff 28 has length 4 and must be 4 + 2 = 6 bytes long.
    if (n != length + 2) {
        std::snprintf(b, sizeof b, "length byte %zu wants %zu bytes, got %zu", length, length + 2, n);
        c.error = b;
        c.damaged = true;
        return;
    }
    c.data.assign(p + 4, p + length);
    // The checksum is recomputed over the first length bytes and compared with the two bytes
    // stored after them, high byte first.
    std::uint16_t want = ssi_checksum(p, length);
    std::uint16_t got = static_cast<std::uint16_t>(p[length] << 8 | p[length + 1]);
    if (want != got) {
        std::snprintf(b, sizeof b, "checksum %02x %02x, should be %02x %02x", got >> 8, got & 0xFF, want >> 8,
                      want & 0xFF);
        c.error = b;
        c.damaged = true;
        return;
    }
    if (c.source != kSourceHost) {
        std::snprintf(b, sizeof b, "message source %02x, not the host's 04", c.source);
        c.error = b;
    }
}

} // namespace

Command decode(const std::uint8_t *p, std::size_t n)
{
    Command c;
    c.raw.assign(p, p + n);
    // An empty write keeps Kind::Unknown and an empty raw.
    if (n == 0)
        return c;

    // Zeros are tested first, so a zero run is never taken for any other family. A run of one or
    // two bytes counts as SSI wake bytes; a longer run is a ZeroBlock.
    if (std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; })) {
        c.kind = n <= 2 ? Kind::WakeBytes : Kind::ZeroBlock;
        c.fill = n;
        return c;
    }
    if (n == 1 && p[0] == 0x04) {
        c.kind = Kind::ZdwAck;
        return c;
    }
    // An SSI frame: a length byte, a host opcode and the host's message source.
    if (n >= 2 && p[0] >= 4 && host_ssi_opcode(p[1]) && (n < 3 || p[2] == kSourceHost)) {
        take_ssi(c, p, n);
        return c;
    }
    if (n >= 3 && p[0] == 0x16 && p[2] == 0x0D) {
        if (p[1] == 0x4D) {
            c.kind = Kind::Menu;
            take_text(c, p, n, 3, '.');
            return c;
        }
        // Example: 16 54 0d 2e 00 00 is a start trigger with fill 2. Any nonzero byte after the
        // '.' makes fill smaller than n - 4, which sets the error.
        if ((p[1] == 'T' || p[1] == 'U') && n >= 4 && p[3] == '.') {
            c.kind = Kind::MenuTrigger;
            c.start = p[1] == 'T';
            c.fill = n - unfilled(p, n, 4);
            if (c.fill != n - 4)
                c.error = "bytes after the closing '.'";
            return c;
        }
    }
    if (n >= 3 && p[0] == 0x02 && p[2] == 0x03) {
        if (p[1] == 0xF0) {
            c.kind = Kind::Dm30;
            take_text(c, p, n, 3, '.');
            return c;
        }
        if (p[1] == 0xF4 || p[1] == 0xF5) {
            c.kind = Kind::Dm30Trigger;
            c.start = p[1] == 0xF4;
            // The DM30 trigger has no closing byte, so the fill is everything after the three-byte
            // command.
            c.fill = n - unfilled(p, n, 3);
            if (c.fill != n - 3)
                c.error = "bytes after the command";
            return c;
        }
    }
    if (n >= 3 && p[0] == 0xFF && p[1] == 0x4D && p[2] == 0x0D) {
        c.kind = Kind::ZdwVersion;
        // The version text keeps everything after the lead-in, including any trailing '.' and
        // zeros. No fill is counted.
        c.text.assign(p + 3, p + n);
        return c;
    }
    // Any write that starts with 1b is taken as ESC, whatever its length.
    if (p[0] == 0x1B) {
        c.kind = Kind::Esc;
        take_text(c, p, n, 1, 0x0D);
        return c;
    }
    // Only the first two bytes are checked. No fields are filled, and describe prints the raw
    // bytes.
    if (n >= 2 && ((p[0] == 0x32 && p[1] == 0x76) || (p[0] == 0x21 && p[1] == 0x51))) {
        c.kind = Kind::Minjie;
        return c;
    }
    // Anything else shaped like a frame (length byte, opcode, host source) is
    // an SSI frame with an opcode the engine does not know.
    if (n >= 3 && p[0] >= 4 && p[2] == kSourceHost) {
        take_ssi(c, p, n);
        return c;
    }
    return c;
}

std::string printable(const std::string &text)
{
    std::string out;
    for (unsigned char ch : text) {
        // A backslash is escaped as \x5c too, so every backslash in the output starts an escape.
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", ch);
            out += b;
        }
    }
    return out;
}

std::string hex(const std::uint8_t *p, std::size_t n)
{
    std::size_t end = n;
    while (end > 0 && p[end - 1] == 0)
        --end;
    std::size_t zeros = n - end;
    // Trailing zeros are only shortened when there are more than four. Example: 04 d0 04 followed
    // by 60 zeros gives "04 d0 04 + 60 x 00", and ten zeros alone give "+ 10 x 00".
    std::size_t shown = zeros > 4 ? end : n;
    std::string out;
    char b[24];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    if (shown != n) {
        std::snprintf(b, sizeof b, "%s+ %zu x 00", shown ? " " : "", zeros);
        out += b;
    }
    return out;
}

std::optional<Bytes> unhex(const std::string &text)
{
    // An empty string gives an empty vector, not nullopt. Separators between digits are not
    // accepted.
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            char ch = text[k];
            unsigned d;
            if (ch >= '0' && ch <= '9')
                d = static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                d = static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                d = static_cast<unsigned>(ch - 'A' + 10);
            else
                return std::nullopt;
            // Two digits, high first, make each byte. Upper and lower case are both accepted.
            v = v * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

namespace {

std::string settings_text(const std::uint8_t *p, std::size_t n)
{
    std::vector<Setting> settings;
    bool ok = parse_settings(p, n, settings);
    std::string out;
    for (const Setting &s : settings) {
        char b[16];
        std::snprintf(b, sizeof b, " %s=%02x", number_text(s.number).c_str(), s.value);
        out += b;
    }
    if (!ok)
        out += " (a number without its value)";
    return out;
}

std::string fill_text(const Command &c)
{
    return c.fill ? " + " + std::to_string(c.fill) + " zero bytes" : "";
}

std::string error_text(const Command &c) { return c.error.empty() ? "" : " -- bad: " + c.error; }

} // namespace

std::string describe(const Command &c)
{
    char b[64];
    switch (c.kind) {
    case Kind::WakeBytes:
        return "SSI wake bytes (" + std::to_string(c.fill) + " x 00)";
    case Kind::ZeroBlock:
        return "zero block (" + std::to_string(c.fill) + " x 00), no command";
    case Kind::Ssi: {
        const char *name = ssi_opcode_name(c.opcode);
        std::snprintf(b, sizeof b, "opcode %02x", c.opcode);
        std::string out = std::string("SSI ") + (name ? name : b);
        // A frame with any error, damaged or not, is described by its opcode and error only. Its
        // data is not parsed.
        if (!c.error.empty())
            return out + " frame" + error_text(c);
        // The first data byte of PARAM_SEND is the beep code, and the settings follow it. Example:
        // status 08 with data ff 8a 08 gives "SSI PARAM_SEND permanent, beep ff: 8a=08".
        if (c.opcode == kParamSend && !c.data.empty()) {
            std::snprintf(b, sizeof b, "%s, beep %02x:", (c.status & kStatusPermanent) ? " permanent" : " temporary",
                          c.data[0]);
            out += b + settings_text(c.data.data() + 1, c.data.size() - 1);
        } else if (c.opcode == kParamRequest) {
            std::vector<std::uint16_t> numbers;
            // Numbers parsed before a cut-short one are still listed before the note.
            bool ok = parse_numbers(c.data.data(), c.data.size(), numbers);
            for (std::uint16_t n : numbers)
                out += " " + number_text(n);
            if (!ok)
                out += " (a number cut short)";
        } else if (c.opcode == kCmdNak && !c.data.empty()) {
            std::snprintf(b, sizeof b, " cause %02x", c.data[0]);
            out += b;
        } else if (!c.data.empty()) {
            out += " data " + hex(c.data);
        }
        return out;
    }
    case Kind::Menu:
        return "menu command \"" + printable(c.text) + "\"" + fill_text(c) + error_text(c);
    case Kind::MenuTrigger:
        return std::string("menu trigger command ") + (c.start ? "T (start reading)" : "U (stop reading)") +
               fill_text(c) + error_text(c);
    case Kind::Dm30:
        return "DM30 command \"" + printable(c.text) + "\"" + fill_text(c) + error_text(c);
    case Kind::Dm30Trigger:
        return std::string("DM30 trigger command ") + (c.start ? "f4 (start reading)" : "f5 (stop reading)") +
               fill_text(c) + error_text(c);
    case Kind::Esc:
        return "ESC command \"" + printable(c.text) + "\"" + fill_text(c) + error_text(c);
    case Kind::ZdwAck:
        return "zdw acknowledgement";
    case Kind::ZdwVersion:
        return "zdw version request \"" + printable(c.text) + "\"";
    case Kind::Minjie:
        return "minjie command " + hex(c.raw);
    case Kind::Unknown:
        // Unknown leaves the switch and gets the generic text below.
        break;
    }
    return "unrecognised bytes";
}

} // namespace scansim
