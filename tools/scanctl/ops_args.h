// The argument parsers of the command table (ops.cpp): each takes the words
// after the command and fills the invocation, or says what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "internal.h"

namespace scanctl::op_args {

bool no_args(const Args &args, Invocation &inv, std::string &err);
// hex bytes, 1 to 250
bool hex_list(const Args &args, Invocation &inv, std::string &err);
// ssi get: parameter numbers (a bank prefix with its number), by number or name
bool param_numbers(const Args &given, Invocation &inv, std::string &err);
// ssi set: NAME=VALUE settings or NUM VALUE pairs
bool param_settings(const Args &args, Invocation &inv, std::string &err);
bool one_byte_number(const Args &args, Invocation &inv, std::string &err);
// menu, dm30, esc set: the command TEXT, or --hex BYTES..., at most max bytes
bool command_text_up_to(std::size_t max, const Args &args, Invocation &inv, std::string &err);
template <std::size_t Max> bool command_text(const Args &args, Invocation &inv, std::string &err)
{
    return command_text_up_to(Max, args, inv, err);
}
bool trigger_cmd_args(const Args &args, Invocation &inv, std::string &err);

// The invocation's bytes, as the library's calls take them.
const std::uint8_t *data(const Invocation &inv);
int size(const Invocation &inv);

} // namespace scanctl::op_args
