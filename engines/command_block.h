// Frames of the engines that take ASCII commands: a three-byte lead-in, the
// command text, and (menu-command and DM30) a closing '.'. Single settings
// travel in a zero-filled block that is always written whole: 64 bytes for
// menu-command and DM30 settings and the trigger, 257 for ESC-command options.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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

using CommandBlock = std::array<std::uint8_t, kCommandBlockSize>;

// The 0.05 s the engines take to settle: after their first default command,
// and (ESC-command) between the open of the port and an option block.
inline constexpr unsigned kSettlePauseUs = 50000;

// How a family sends one setting in a block: the block is the lead-in, the
// payload bytes unchanged, the closing byte, zero fill, written whole in one
// plain write.
struct BlockCommand {
    Bytes lead;
    std::uint8_t end = '.';
    unsigned settle_us = 0;          // pause after the open, before the block
    const char *size_log = nullptr;  // logged (debug) with the payload length after the pause
    const char *count_log = nullptr; // logged with the block write's count before it is judged
    Bytes closing = {};              // written after the block when it went out whole
};

// Fills block (zeroed, of the family's size) with the setting and sends it as
// cmd says. Returns 0 when everything went out whole; -1 without opening
// anything when the payload does not fit (len negative, bytes NULL with
// len > 0, or lead-in, payload and closing byte longer than the block); -1
// with the plain write's message on standard output when the port does not
// open or a write falls short.
int send_command_block(const BlockCommand &cmd, std::span<std::uint8_t> block, const unsigned char *bytes,
                       int len);

} // namespace nqs
