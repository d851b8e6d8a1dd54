// SSI parameters by name in scanctl (the table of ssi/parameters.tsv):
// `ssi set NAME=VALUE...`, `ssi get NAME...` / `ssi get all`, `ssi params`,
// and the names the decoder shows beside parameter numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "ssi_parameters.h"

namespace scanctl::named {

// ssi set with NAME=VALUE arguments: the number/value bytes in inv.bytes.
// 1 when it took them, 0 when the arguments are not of that form (hex bytes),
// -1 with err set for a bad name or value.
int parse_set(const std::vector<std::string> &args, Invocation &inv, std::string &err);

// ssi get with NAME arguments (or `all`): the numbers in inv.bytes. As parse_set.
int parse_get(const std::vector<std::string> &args, Invocation &inv, std::string &err);

// What a parameter takes: "off (0), on (1)", "level (0), presentation (7),
// host (8)", "5 to 99 (0.5 to 9.9 s)".
std::string takes(const nqs::ssiparams::Parameter &p);

// A value as ssi set and profiles take it: by its name (on, host), as a
// number (decimal or 0x), or for times in tenths in seconds ("2.5s"). false
// with err set to what the parameter takes ("trigger_mode takes ...").
bool value_of(const nqs::ssiparams::Parameter &p, const std::string &text, int &value, std::string &err);

// A value as a profile writes it: its name, seconds for tenths ("2.5s"), else
// the number.
std::string profile_value(const nqs::ssiparams::Parameter &p, int value);

// ssi params: the table, one parameter a line.
int print_table(const Invocation &inv);

// For the decoder: " (Data Matrix: on)" for a number and value the table
// knows, " (Data Matrix)" for a number alone (value < 0); "" otherwise.
std::string describe(int number, int value);

} // namespace scanctl::named
