// The library's operations as its own code calls them. The exported names
// (include/nativeqscanner.h) are thin entry points over these; nothing inside
// the library calls an exported name, so another library in the process that
// exports the same generic name cannot step into our frames.
#pragma once

#include "nativeqscanner.h"

namespace nqs {

// ---- data port channel (serial/data_port.cpp) ----
int baud_code(int baud);
scan_channel *open_data_port(const char *path, int baud);
int read_data_port(scan_channel *channel, unsigned char *buf, int size);
int close_data_port(scan_channel *channel);

// The handles that name open channels on the Java side. A handle is
// (generation << 8) | (slot + 1): never 0, and never equal to a handle of an
// earlier channel in the same slot, so a stale or made-up handle names
// nothing. The records live in the table itself, so mapping a pointer or a
// handle to its slot never touches memory that could have been freed.

// The handle of an open channel, or 0 when channel is not one.
int channel_handle(const scan_channel *channel);

// read_data_port() and close_data_port() for the channel that handle names.
// The handle's generation is checked as the channel is taken, in the same
// step: a handle that dies on the way in names nothing, even when a new
// channel has taken its place by then.
int read_by_handle(int handle, unsigned char *buf, int size);
int close_by_handle(int handle);

// ---- command port (serial/command_port.cpp) ----
int command_write(const unsigned char *data, int len);

// ---- control lines (lines/control_lines.cpp) ----
int power_on();
int power_off();
int trigger_up();
int trigger_down();
int wake();
int unwake();
int set_indicator(int on);

// ---- SSI engines (ssi/) ----
namespace ssi {
void checksum(unsigned char *data, int len);
int ack();
int nak(int cause);
int scan_enable();
int scan_disable();
int default_set();
int request_params(const unsigned char *bytes, int len);
int send_params(const unsigned char *bytes, int len);
int set_trigger_mode(int mode);
} // namespace ssi

// ---- engines that take ASCII commands (engines/) ----
int menu_defaults();
int menu_setting(const unsigned char *bytes, int len);
int dm30_defaults();
int dm30_setting(const unsigned char *bytes, int len);
int trigger_command(int action, int engine_type);
int esc_defaults();
int esc_options(const unsigned char *bytes, int len);
int zdw_ack();
int zdw_version();
int minjie_defaults();

} // namespace nqs
