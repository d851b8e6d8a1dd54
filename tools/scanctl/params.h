// SSI parameters by name in scanctl (the table of ssi/parameters.tsv):
// `ssi set NAME=VALUE...`, `ssi get NAME...` / `ssi get all`, `ssi params`,
// and the names the decoder shows beside parameter numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

namespace scanctl::named {

// ssi set with NAME=VALUE arguments: the number/value bytes in inv.bytes.
// 1 when it took them, 0 when the arguments are not of that form (hex bytes),
// -1 with err set for a bad name or value.
int parse_set(const std::vector<std::string> &args, Invocation &inv, std::string &err);

// ssi get with NAME arguments (or `all`): the numbers in inv.bytes. As parse_set.
int parse_get(const std::vector<std::string> &args, Invocation &inv, std::string &err);

// ssi params: the table, one parameter a line.
int print_table(const Invocation &inv);

// For the decoder: " (Data Matrix: on)" for a number and value the table
// knows, " (Data Matrix)" for a number alone (value < 0); "" otherwise.
std::string describe(int number, int value);

} // namespace scanctl::named
