// The software trigger: menu-command and DM30 engines also take a trigger
// command on the serial line, in a 64-byte command block.
#include <cstring>

#include "base/log.h"
#include "base/messages.h"
#include "engines/command_block.h"
#include "base/core.h"

namespace nqs {
namespace {

struct TriggerCommand {
    int engine_type;
    std::uint8_t press[4];   // action 0
    std::uint8_t release[4]; // any other action
    std::size_t size;
};

// Menu-command engines: SYN 'T'/'U' CR '.'; DM30: STX 0xF4/0xF5 ETX.
constexpr TriggerCommand kTriggerCommands[] = {
    {3, {0x16, 0x54, 0x0D, 0x2E}, {0x16, 0x55, 0x0D, 0x2E}, 4},
    {6, {0x16, 0x54, 0x0D, 0x2E}, {0x16, 0x55, 0x0D, 0x2E}, 4},
    {5, {0x02, 0xF4, 0x03}, {0x02, 0xF5, 0x03}, 3},
};

} // namespace

int trigger_command(int action, int engine_type)
{
    CommandBlock block{};
    UniqueFd fd = open_command_port_or_print();
    if (!fd)
        return -1;
    NQS_LOGE(msg::kTriggerArguments, action, engine_type);
    for (const TriggerCommand &cmd : kTriggerCommands)
        if (cmd.engine_type == engine_type)
            std::memcpy(block.data(), action == 0 ? cmd.press : cmd.release, cmd.size);
    const PlainStep step[] = {{.bytes = block, .count_log = msg::kTriggerCount}};
    return plain_write(fd.get(), step);
}

} // namespace nqs
