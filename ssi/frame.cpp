/*
 * Assembles host frames in a fixed buffer: header and data are laid down, then the two checksum
 * bytes are appended after the bytes the length counts.
 */
#include "ssi/frame.h"

#include <cstring>

#include "base/core.h"

namespace nqs::ssi {

Frame build(std::uint8_t opcode, std::uint8_t status, Bytes head, Bytes tail)
{
    Frame f;
    std::size_t length = kHeaderSize + head.size() + tail.size();
    f.bytes[0] = static_cast<std::uint8_t>(length);
    f.bytes[1] = opcode;
    f.bytes[2] = kSourceHost;
    f.bytes[3] = status;
    if (!head.empty())
        std::memcpy(&f.bytes[kHeaderSize], head.data(), head.size());
    if (!tail.empty())
        std::memcpy(&f.bytes[kHeaderSize + head.size()], tail.data(), tail.size());
    checksum(f.bytes.data(), static_cast<int>(length));
    f.size = length + 2;
    return f;
}

void checksum(unsigned char *data, int len)
{
    if (data == nullptr || len < 0)
        return;
    std::uint16_t sum = 0;
    for (int i = 0; i < len; ++i)
        sum = static_cast<std::uint16_t>(sum + data[i]);
    // The checksum is the 16-bit negation of the byte sum. For SCAN_ENABLE's header 04 E9 04 00
    // the sum is 0xF1, giving FF 0F.
    auto c = static_cast<std::uint16_t>(-sum);
    data[len] = static_cast<unsigned char>(c >> 8);
    data[len + 1] = static_cast<unsigned char>(c & 0xFF);
}

} // namespace nqs::ssi
