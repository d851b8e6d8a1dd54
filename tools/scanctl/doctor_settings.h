// The doctor's look at how an SSI engine is set: one PARAM_REQUEST of what
// can silence a working engine, and what its answer says about reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode.h"

namespace scanctl::doctor_settings {

// The numbers to ask for: every symbology enable of the parameter table,
// trigger mode, decode session timeout, transmit no-read, decode data packet
// format, transmit code ID, software handshaking.
std::vector<std::uint8_t> request();

// The engine's PARAM_SEND answer has come whole (its last packet without the
// continuation bit), or it refused the request (CMD_NAK).
bool answered(std::span<const Decoded> items);

// The parameter list of a PARAM_SEND answer gathered over its continuation
// packets: the first packet's beep code dropped, the pieces joined.
std::vector<std::uint8_t> gathered_param_send(std::span<const Decoded> items);

struct Settings {
    bool known = false;                 // a PARAM_SEND answer came
    int symbologies = 0;                // symbology enables in the answer
    std::vector<std::string> off;       // of them the ones off, by name
    std::vector<std::string> off_by_choice; // of those, the ones not on at power-on
    int trigger_mode = -1;
    int no_read = -1;
    std::string summary;                // "trigger_mode=level decode_session_timeout=9.9 s ..."
};
Settings read(std::span<const Decoded> items);

// The simulated engine's mode in this process ("" on a terminal): scanning
// disabled shows there.
std::string simulated_mode();

// Why a working engine set this way reads no code, with the command that
// fixes it; "" when its settings let it read.
std::string set_not_to_read(const Settings &s, const std::string &mode);

// A no-read message ("NR", sent at a decode session's end when transmit
// no-read is on) rather than a code.
bool is_no_read(const Decoded &d);

} // namespace scanctl::doctor_settings
