// SSI frames as the host sends them: length, opcode, message source, status,
// data, and a 16-bit checksum, high byte first. The length byte counts itself
// and the data but not the checksum, so a frame is at most 257 bytes on the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace nqs::ssi {

using Bytes = std::span<const std::uint8_t>;

// Opcodes the host sends.
inline constexpr std::uint8_t PARAM_SEND = 0xC6;
inline constexpr std::uint8_t PARAM_REQUEST = 0xC7;
inline constexpr std::uint8_t PARAM_DEFAULTS = 0xC8;
inline constexpr std::uint8_t CMD_ACK = 0xD0;
inline constexpr std::uint8_t CMD_NAK = 0xD1;
inline constexpr std::uint8_t SCAN_ENABLE = 0xE9;
inline constexpr std::uint8_t SCAN_DISABLE = 0xEA;

inline constexpr std::uint8_t kSourceHost = 0x04;
inline constexpr std::uint8_t kStatusTemporary = 0x00;
inline constexpr std::uint8_t kStatusPermanent = 0x08; // change type bit of PARAM_SEND
inline constexpr std::uint8_t kNoBeep = 0xFF;           // beep code leading PARAM_SEND data

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kMaxWireSize = 255 + 2;

// The most parameter bytes a PARAM_REQUEST or PARAM_SEND takes from its
// caller: PARAM_SEND puts its beep code ahead of them, and header, beep code
// and 250 bytes are the 255 the length byte can count.
inline constexpr std::size_t kMaxParamBytes = 250;
static_assert(kHeaderSize + 1 + kMaxParamBytes == 255);

struct Frame {
    std::array<std::uint8_t, kMaxWireSize> bytes{};
    std::size_t size = 0; // on the wire, checksum included

    Bytes wire() const { return Bytes(bytes.data(), size); }
    std::uint8_t checksum_high() const { return bytes[size - 2]; }
    std::uint8_t checksum_low() const { return bytes[size - 1]; }
};

// Builds a frame whose data is head followed by tail. The caller keeps the
// data within what the length byte can count (see kMaxParamBytes).
Frame build(std::uint8_t opcode, std::uint8_t status, Bytes head, Bytes tail = {});

} // namespace nqs::ssi
