// The ESC-command engine: ESC, an ASCII command, CR. Option strings travel in
// a 257-byte block followed by the Z2 command.
#include <array>
#include <cstring>
#include <unistd.h>

#include "base/log.h"
#include "base/core.h"
#include "serial/command_port.h"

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

constexpr std::size_t kOptionBlockSize = 257;
constexpr int kMaxOptionPayload = 255; // ESC + 255 bytes + CR fill the block

} // namespace

int esc_defaults()
{
    UniqueFd fd = open_for_plain_write();
    if (!fd)
        return -1;
    NQS_LOGI("-----------doopticonset------------");
    return plain_write(fd.get(), kDefaultSequence);
}

int esc_options(const unsigned char *bytes, int len)
{
    if (len < 0 || len > kMaxOptionPayload || (bytes == nullptr && len > 0))
        return -1;

    std::array<std::uint8_t, kOptionBlockSize> block{};
    UniqueFd fd = open_for_plain_write();
    if (!fd)
        return -1;
    usleep(50000);
    block[0] = ESC;
    if (len > 0)
        std::memcpy(block.data() + 1, bytes, static_cast<std::size_t>(len));
    NQS_LOGD("----------------==---setOptionParams--------size-=%d", len);
    block[static_cast<std::size_t>(len) + 1] = CR;

    const PlainStep steps[] = {{.bytes = block}, {.bytes = kZ2}};
    return plain_write(fd.get(), steps);
}

} // namespace nqs
