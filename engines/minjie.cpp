// The minjie engine: four fixed commands, each its own handshaked write.
#include <cstdint>
#include <span>

#include "base/log.h"
#include "base/messages.h"
#include "base/core.h"

namespace nqs {
namespace {

constexpr std::uint8_t kCommand1[] = {0x32, 0x76, 0x01};
constexpr std::uint8_t kCommand2[] = {0x21, 0x51, 0x43, 0x01};
constexpr std::uint8_t kCommand3[] = {0x21, 0x51, 0xC1, 0x00, 0x01, 0x02};
constexpr std::uint8_t kCommand4[] = {0x21, 0x51, 0xC2, 0x00, 0x01, 0x04};

constexpr std::span<const std::uint8_t> kDefaultSequence[] = {kCommand1, kCommand2, kCommand3,
                                                              kCommand4};

} // namespace

int minjie_defaults()
{
    NQS_LOGE(msg::kMinjieDefaultsEntered);
    int status = 0;
    for (std::span<const std::uint8_t> command : kDefaultSequence)
        if (command_write(command.data(), static_cast<int>(command.size())) != 0)
            status = -1; // the next command is still sent
    return status;
}

} // namespace nqs
