// The data port channels that are open, and the handles that name them on the
// Java side.
//
// A handle is (generation << 8) | (slot + 1): never 0, and never equal to a
// handle of an earlier channel in the same slot, so a stale or made-up handle
// names nothing. The records live in the table itself, so mapping a pointer or
// a handle to its slot never touches memory that could have been freed.
#pragma once

#include "nativeqscanner.h"

namespace nqs {

// The handle of an open channel, or 0 when channel is not one.
int channel_handle(const scan_channel *channel);

// tesma_scan_read() and tesma_scan_close_fd() for the channel that handle
// names. The handle's generation is checked as the channel is taken, in the
// same step: a handle that dies on the way in names nothing, even when a new
// channel has taken its place by then.
int read_by_handle(int handle, unsigned char *buf, int size);
int close_by_handle(int handle);

} // namespace nqs
