// Frames of the engines that take ASCII commands: a three-byte lead-in, the
// command text, and (menu-command and DM30) a closing '.'. Single settings
// travel in a zero-filled 64-byte command block that is always written whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "serial/command_port.h"

namespace nqs {

using LeadIn = std::array<std::uint8_t, 3>;

inline constexpr LeadIn kMenuLeadIn = {0x16, 0x4D, 0x0D}; // SYN 'M' CR
inline constexpr LeadIn kDm30LeadIn = {0x02, 0xF0, 0x03};

// A complete frame from a lead-in and a text as the engine's manual writes it
// (closing '.' included): lead-in + text, no terminator.
template <std::size_t N>
constexpr std::array<std::uint8_t, N + 2> frame(LeadIn lead, const char (&text)[N])
{
    std::array<std::uint8_t, N + 2> f{};
    f[0] = lead[0];
    f[1] = lead[1];
    f[2] = lead[2];
    for (std::size_t i = 0; i + 1 < N; ++i)
        f[3 + i] = static_cast<std::uint8_t>(text[i]);
    return f;
}

inline constexpr std::size_t kCommandBlockSize = 64;
inline constexpr int kMaxBlockPayload = 60; // lead-in + 60 bytes + '.' fill the block

using CommandBlock = std::array<std::uint8_t, kCommandBlockSize>;

// Sends one setting: lead-in, the len payload bytes unchanged, '.', zero
// fill, as one 64-byte write; count_log is logged with the write's count.
// -1 without opening anything when the payload does not fit (len outside
// 0..60, or bytes NULL with len > 0).
int send_command_block(LeadIn lead, const unsigned char *bytes, int len, const char *count_log);

// The 0.05 s the engines take to settle after their first default command.
inline constexpr unsigned kSettlePauseUs = 50000;

} // namespace nqs
