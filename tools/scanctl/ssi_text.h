// SSI packets and bytes as text, for the decoder's lines: the opcodes by name,
// one whole packet described, byte strings quoted, hex; and the checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace scanctl {

// "CMD_ACK"; nullptr for an opcode this tool does not know.
const char *opcode_name(std::uint8_t code);
// An opcode the engine sends (else one the host sends, or unknown).
bool engine_opcode(std::uint8_t code);

// The description of one whole SSI packet (length byte to checksum).
std::string describe_ssi_packet(std::span<const std::uint8_t> packet, bool *checksum_ok = nullptr);

// The SSI checksum: the 16-bit two's complement of the byte sum.
std::uint16_t ssi_checksum(std::span<const std::uint8_t> bytes);

// Bytes as text in double quotes, with \r, \n, <GS> and \xNN for what is not printable.
std::string quoted(std::span<const std::uint8_t> bytes);

// "8a"; "04 d0 00"
std::string hex2(unsigned v);
std::string hex_list(std::span<const std::uint8_t> b);

// A byte that shows as itself in a text code.
bool printable(std::uint8_t c);

} // namespace scanctl
