// The exported names: each one a thin entry point over the library's own
// operation (base/core.h).
#include "base/core.h"
#include "nativeqscanner.h"

extern "C" {

// Each entry point here passes its arguments to the core unchanged and returns the core's result
// unchanged, so null pointers and negative lengths reach the core exactly as the caller gave them.
int getBaudrate(int baud) { return nqs::baud_code(baud); }
// The third argument exists only to keep the exported signature and is dropped; only path and baud
// reach the data port open.
scan_channel *tesma_scan_open_fd(const char *path, int baud, int /*unused*/) { return nqs::open_data_port(path, baud); }
int tesma_scan_read(scan_channel *channel, unsigned char *buf, int size) { return nqs::read_data_port(channel, buf, size); }
int tesma_scan_close_fd(scan_channel *channel) { return nqs::close_data_port(channel); }

int tesma_scan_cfg(const unsigned char *data, int len) { return nqs::command_write(data, len); }

int tesma_scan_powerOn(void) { return nqs::power_on(); }
int tesma_scan_powerOff(void) { return nqs::power_off(); }
int tesma_scan_trigger_up(void) { return nqs::trigger_up(); }
int tesma_scan_trigger_down(void) { return nqs::trigger_down(); }
int tesma_scan_wake(void) { return nqs::wake(); }
int tesma_scan_unwake(void) { return nqs::unwake(); }
// The blue symbol below is an alias of this definition, so renaming or removing this function also
// breaks that export. Both names drive the same indicator operation with the same argument.
int tesma_scan_set_indicator_red(int on) { return nqs::set_indicator(on); }
// The second name of the indicator operation: the same code under another symbol.
int tesma_scan_set_indicator_blue(int on) __attribute__((alias("tesma_scan_set_indicator_red"), visibility("default")));

// The core's checksum reports no result, so any effect it has can only come through data.
void checksum(unsigned char *data, int len) { nqs::ssi::checksum(data, len); }
int doack(void) { return nqs::ssi::ack(); }
int donack(int cause) { return nqs::ssi::nak(cause); }
// Unlock maps to enabling scanning and lock to disabling it.
int tesma_scan_unlock(void) { return nqs::ssi::scan_enable(); }
int tesma_scan_lock(void) { return nqs::ssi::scan_disable(); }
int dodefaultset(void) { return nqs::ssi::default_set(); }
int getProperties(const unsigned char *bytes, int len) { return nqs::ssi::request_params(bytes, len); }
int setProperties(const unsigned char *bytes, int len) { return nqs::ssi::send_params(bytes, len); }
int setTriggerMode(int mode) { return nqs::ssi::set_trigger_mode(mode); }

// The family-specific defaults and settings calls below each forward to one per-family core
// function.
int dohonywareset(void) { return nqs::menu_defaults(); }
int setHWProperties(const unsigned char *bytes, int len) { return nqs::menu_setting(bytes, len); }
int resetDM30Scanner(void) { return nqs::dm30_defaults(); }
int setDM30Properties(const unsigned char *bytes, int len) { return nqs::dm30_setting(bytes, len); }
int triggerCmd(int action, int engine_type) { return nqs::trigger_command(action, engine_type); }
int doopticonset(void) { return nqs::esc_defaults(); }
int setOptionParams(const unsigned char *bytes, int len) { return nqs::esc_options(bytes, len); }
int doack_zdw(void) { return nqs::zdw_ack(); }
int dogetzdwversion(void) { return nqs::zdw_version(); }
int dominjiedefaultset(void) { return nqs::minjie_defaults(); }

} // extern "C"
