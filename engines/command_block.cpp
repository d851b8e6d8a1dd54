/*
 * Copies the lead-in, the payload and the closing byte into the caller's zeroed block, then opens
 * the command port, pauses and logs if cmd asks, and writes the whole block. It writes cmd.closing
 * after that when it is not empty. The size checks come first, so a rejected payload never opens
 * the port.
 */
#include "engines/command_block.h"

#include <cstring>
#include <unistd.h>

#include "base/log.h"

namespace nqs {

int send_command_block(const BlockCommand &cmd, std::span<std::uint8_t> block, const unsigned char *bytes,
                       int len)
{
    if (len < 0 || (bytes == nullptr && len > 0) ||
        cmd.lead.size() + static_cast<std::size_t>(len) + 1 > block.size())
        return -1;

    std::memcpy(block.data(), cmd.lead.data(), cmd.lead.size());
    if (len > 0)
        std::memcpy(block.data() + cmd.lead.size(), bytes, static_cast<std::size_t>(len));
    block[cmd.lead.size() + static_cast<std::size_t>(len)] = cmd.end;

    UniqueFd fd = open_command_port_or_print();
    if (!fd)
        return -1;
    if (cmd.settle_us)
        usleep(cmd.settle_us);
    if (cmd.size_log)
        NQS_LOGD(cmd.size_log, len);
    const PlainStep steps[] = {{.bytes = block, .count_log = cmd.count_log}, {.bytes = cmd.closing}};
    // An empty closing frame trims the step list to the block alone, so plain_write sees one step
    // instead of two.
    return plain_write(fd.get(), std::span(steps).first(cmd.closing.empty() ? 1 : 2));
}

} // namespace nqs
