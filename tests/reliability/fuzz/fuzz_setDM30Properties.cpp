// setDM30Properties: the DM30 block (see block_target.h).
#include "block_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    return fuzz::block_target(data, size, setDM30Properties, {0x02, 0xF0, 0x03});
}
