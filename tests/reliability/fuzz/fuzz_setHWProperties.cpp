// setHWProperties: the menu-command block (see block_target.h).
#include "block_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    return fuzz::block_target(data, size, setHWProperties, {0x16, 0x4D, 0x0D});
}
