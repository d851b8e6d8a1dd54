// What devsim's parts share; not part of its interface (devsim.h).
#pragma once

namespace devsim_internal {

// Drops urgent data still pending (devsim_reset).
void clear_urgent();

} // namespace devsim_internal
