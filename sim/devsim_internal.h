// What devsim's parts share; not part of its interface (devsim.h).
#pragma once

#include <string>

namespace devsim_internal {

// Drops urgent data still pending (devsim_reset).
void clear_urgent();

// A scripted fault took effect: the transcript line it made and the control
// that scripted it. Held for the calling thread and handed to the fault hook
// (devsim_set_fault_hook) by deliver_faults(), once the rig's lock is released.
void fault_taken(const std::string &line, const char *cause);
void deliver_faults();

} // namespace devsim_internal
