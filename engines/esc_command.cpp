// The ESC-command engine: ESC, an ASCII command, CR. Option strings travel in
// a 257-byte block followed by the Z2 command.
#include <array>

#include "base/log.h"
#include "base/messages.h"
#include "base/core.h"
#include "engines/command_block.h"

namespace nqs {
namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t CR = 0x0D;

template <std::size_t N>
constexpr std::array<std::uint8_t, N + 1> esc(const char (&text)[N])
{
    std::array<std::uint8_t, N + 1> c{};
    c[0] = ESC;
    for (std::size_t i = 0; i + 1 < N; ++i)
        c[1 + i] = static_cast<std::uint8_t>(text[i]);
    c[N] = CR;
    return c;
}

constexpr auto kStep1 = esc("U2");
constexpr auto kStep2 = esc("RY1B$2$3");
constexpr auto kStep3 = esc("RZ1C");
constexpr auto kStep4 = esc("B0S1Y3B3F0HEB6OGB2D5C0D9R4HNR8G0E1[D4LJS4A4GR1E4E86QR2R3R4R6E6");
constexpr auto kZ2 = esc("Z2"); // closes the default sequence and every option block
static_assert(kStep4.size() == 64 && kZ2.size() == 4);

constexpr PlainStep kDefaultSequence[] = {
    {.bytes = kStep1}, {.bytes = kStep2}, {.bytes = kStep3}, {.bytes = kStep4}, {.bytes = kZ2},
};

// An option block: ESC, up to 255 bytes of text, CR, zero fill to 257 bytes,
// then the Z2 command; the port settles first.
constexpr std::uint8_t kEscLeadIn[] = {ESC};
constexpr BlockCommand kOptions{
    .lead = kEscLeadIn,
    .end = CR,
    .settle_us = kSettlePauseUs,
    .size_log = msg::kEscOptionsSize,
    .closing = kZ2,
};
constexpr std::size_t kOptionBlockSize = 257;

} // namespace

int esc_defaults()
{
    UniqueFd fd = open_command_port_or_print();
    if (!fd)
        return -1;
    NQS_LOGI(msg::kEscDefaultsEntered);
    return plain_write(fd.get(), kDefaultSequence);
}

int esc_options(const unsigned char *bytes, int len)
{
    std::array<std::uint8_t, kOptionBlockSize> block{};
    return send_command_block(kOptions, block, bytes, len);
}

} // namespace nqs
