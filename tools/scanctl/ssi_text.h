// SSI packets and bytes as text, for the decoder's lines: the opcodes by name,
// one whole packet described, byte strings quoted, hex; and the checksum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scanctl {

// "CMD_ACK"; nullptr for an opcode this tool does not know.
const char *opcode_name(std::uint8_t code);
// An opcode the engine sends (else one the host sends, or unknown).
bool engine_opcode(std::uint8_t code);

// A PARAM_SEND answer over continuation packets, as a reader gathers it: the
// first packet's beep code and the list so far, this packet's piece included.
struct ParamSendSoFar {
    std::uint8_t beep = 0;
    std::vector<std::uint8_t> list;
};

// The description of one whole SSI packet (length byte to checksum). A
// PARAM_SEND packet of an answer over continuation packets is described with
// `gathered`: one that more follow says so, the last one shows the whole list.
std::string describe_ssi_packet(std::span<const std::uint8_t> packet, bool *checksum_ok = nullptr,
                                const ParamSendSoFar *gathered = nullptr);

// The SSI checksum: the 16-bit two's complement of the byte sum.
std::uint16_t ssi_checksum(std::span<const std::uint8_t> bytes);

// Bytes as text in double quotes, with \r, \n, <GS> and \xNN for what is not printable.
std::string quoted(std::span<const std::uint8_t> bytes);

// "8a"; "04 d0 00"
std::string hex2(unsigned v);
std::string hex_list(std::span<const std::uint8_t> b);

// One parameter of a PARAM_REQUEST or PARAM_SEND list: its number as the
// table counts it (256 + F0 xx, ..., F8 hi lo), where its bytes start and how
// many there are, and its value (-1: none, or the list ends before it).
struct ParamPair {
    int number;
    std::size_t at, size;
    int value;
};
std::vector<ParamPair> param_pairs(std::span<const std::uint8_t> list, bool with_values);

// A byte that shows as itself in a text code.
bool printable(std::uint8_t c);

} // namespace scanctl
