// What the simulated engine understands of the bytes a host writes to the
// command port: one host write is one command (the library writes every
// frame, block and wake run with a single write call), recognised by its
// lead-in bytes and taken apart into the fields the engine acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scansim {

using Bytes = std::vector<std::uint8_t>;

// ---- SSI --------------------------------------------------------------------

inline constexpr std::uint8_t kParamSend = 0xC6;
inline constexpr std::uint8_t kParamRequest = 0xC7;
inline constexpr std::uint8_t kParamDefaults = 0xC8;
inline constexpr std::uint8_t kCmdAck = 0xD0;
inline constexpr std::uint8_t kCmdNak = 0xD1;
inline constexpr std::uint8_t kScanEnable = 0xE9;
inline constexpr std::uint8_t kScanDisable = 0xEA;
inline constexpr std::uint8_t kStartDecode = 0xE4;
inline constexpr std::uint8_t kStopDecode = 0xE5;
inline constexpr std::uint8_t kDecodeData = 0xF3;

inline constexpr std::uint8_t kSourceDecoder = 0x00;
inline constexpr std::uint8_t kSourceHost = 0x04;
inline constexpr std::uint8_t kStatusRetransmit = 0x01;   // a packet sent again
inline constexpr std::uint8_t kStatusContinuation = 0x02; // more packets of this message follow
inline constexpr std::uint8_t kStatusPermanent = 0x08;

// CMD_NAK causes the engine uses.
inline constexpr std::uint8_t kNakResend = 0x01;     // frame damaged: length or checksum
inline constexpr std::uint8_t kNakBadContext = 0x02; // frame whole but not understood

// Name of an SSI opcode ("PARAM_SEND"), or nullptr for one the engine does not know.
const char *ssi_opcode_name(std::uint8_t opcode);

// 16-bit two's complement of the byte sum.
std::uint16_t ssi_checksum(const std::uint8_t *bytes, std::size_t n);

// A frame as the engine sends it: message source 0x00 (decoder).
Bytes ssi_frame(std::uint8_t opcode, std::uint8_t status, const Bytes &data);

// A message as the engine sends it: packets of at most max_data data bytes,
// each starting with `head` (DECODE_DATA: the code type) and carrying the
// next piece of data; all but the last have the continuation bit set. One
// packet (with `head` alone) when data is empty.
std::vector<Bytes> ssi_packets(std::uint8_t opcode, const Bytes &head, const Bytes &data, std::size_t max_data);

// A parameter number, as one value: a byte up to 0xEF is itself; 0xF0, 0xF1,
// 0xF2 and a byte are 256, 512, 768 + the byte; 0xF8 and two bytes are those
// two bytes, high first (1024 and up).
struct Setting {
    std::uint16_t number;
    std::uint8_t value;
};
bool is_bank_prefix(std::uint8_t b); // F0, F1, F2 or F8
// Number/value pairs; false when the data ends inside a pair.
bool parse_settings(const std::uint8_t *p, std::size_t n, std::vector<Setting> &out);
// Parameter numbers; false when the data ends inside a number.
bool parse_numbers(const std::uint8_t *p, std::size_t n, std::vector<std::uint16_t> &out);
// The number as it goes on the wire (1, 2 or 3 bytes).
void put_number(Bytes &out, std::uint16_t number);
std::string number_text(std::uint16_t number); // "8a", "f098", "f804e6"

// ---- every command family ----------------------------------------------------

enum class Family { Ssi, Menu, Dm30, Esc, Zdw, Minjie };
const char *family_name(Family f); // "ssi", "menu", ...
std::optional<Family> parse_family(const std::string &name);

enum class Kind {
    WakeBytes,   // one or two 0x00: an SSI host waking the engine
    ZeroBlock,   // a longer run of 0x00 only (the trigger block of an unknown engine type)
    Ssi,         // an SSI frame, good or bad (see Command::error)
    Menu,        // 0x16 0x4D 0x0D text "."
    MenuTrigger, // 0x16 'T'|'U' 0x0D "."
    Dm30,        // 0x02 0xF0 0x03 text "."
    Dm30Trigger, // 0x02 0xF4|0xF5 0x03
    Esc,         // 0x1B text 0x0D
    ZdwAck,      // the single byte 0x04
    ZdwVersion,  // 0xFF 0x4D 0x0D "8310133."
    Minjie,      // 0x32 0x76 ... or 0x21 0x51 ...
    Unknown,
};

// The family a kind of command belongs to; none for zero blocks and unknown bytes.
std::optional<Family> family_of(Kind kind);

struct Command {
    Kind kind = Kind::Unknown;
    // SSI: the header fields and the data between status and checksum.
    std::uint8_t opcode = 0;
    std::uint8_t source = 0;
    std::uint8_t status = 0;
    Bytes data;
    // What is wrong with the command (an SSI frame whose length or checksum
    // does not hold, a text command without its closing byte); empty if nothing.
    std::string error;
    // SSI: the frame's length or checksum does not hold (the engine asks for
    // it again); other errors mean a whole frame it cannot use.
    bool damaged = false;
    // Menu, DM30, ESC, zdw version: the command text.
    std::string text;
    // Trigger commands: true for the first form (start reading), false for the second.
    bool start = false;
    // Zero bytes that followed the command in its block.
    std::size_t fill = 0;
    // The bytes as received.
    Bytes raw;
};

Command decode(const std::uint8_t *p, std::size_t n);
inline Command decode(const Bytes &b) { return decode(b.data(), b.size()); }

// One line of text for a command: "SSI PARAM_SEND permanent, beep ff: 8a=08".
std::string describe(const Command &c);

// "04 d0 04 00"; a run of trailing zero bytes longer than four is shortened
// to "+ 60 x 00".
std::string hex(const std::uint8_t *p, std::size_t n);
inline std::string hex(const Bytes &b) { return hex(b.data(), b.size()); }

// Text with bytes outside printable ASCII shown as \xNN.
std::string printable(const std::string &text);

// "0D0100" style hex text to bytes; nullopt for odd length or a non-hex digit.
std::optional<Bytes> unhex(const std::string &text);

} // namespace scansim
