#include "engines/command_block.h"

#include <cstring>

namespace nqs {

int send_command_block(LeadIn lead, const unsigned char *bytes, int len, const char *count_log)
{
    if (len < 0 || len > kMaxBlockPayload || (bytes == nullptr && len > 0))
        return -1;

    CommandBlock block{};
    std::memcpy(block.data(), lead.data(), lead.size());
    if (len > 0)
        std::memcpy(block.data() + lead.size(), bytes, static_cast<std::size_t>(len));
    block[lead.size() + static_cast<std::size_t>(len)] = '.';

    const PlainStep step[] = {{.bytes = block, .count_log = count_log}};
    return plain_write(step);
}

} // namespace nqs
