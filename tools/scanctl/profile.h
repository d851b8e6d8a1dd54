// Profiles in scanctl: `ssi apply FILE` takes an engine's settings from a
// file of `name = value` lines (every line checked before anything is sent),
// and `ssi get all --profile` writes the engine's values as such a file. The
// format is the Java layer's ScanProfile, line for line (docs/profiles.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

namespace scanctl::profile {

// ssi apply: reads and checks FILE; its number/value pairs, in the file's
// order, in inv.bytes. false with err naming every bad line and why.
bool parse_apply(const std::vector<std::string> &args, Invocation &inv, std::string &err);

// ssi apply's library calls: the pairs in as few setProperties as whole pairs
// within 250 bytes allow; the first failure's result, else 0.
int apply(const Invocation &inv);

// Number/value pairs cut into commands of at most max bytes, in order, never
// splitting a pair: as few as whole pairs allow.
std::vector<std::vector<std::uint8_t>> commands(const std::vector<std::uint8_t> &pairs, std::size_t max);

// ssi get --profile [--output FILE]: takes the two options off args (the rest
// are ssi get's arguments: names or all); 1 when --profile was given, 0 when
// not, -1 with err set.
int take_options(std::vector<std::string> &args, Invocation &inv, std::string &err);

// ssi get with --profile: asks for the parameters, reads the engine's answer
// on the data port (acknowledging it) and writes it as a profile, to
// standard output or inv.profile_output. Its own report goes to standard
// error. An exit code.
int run_get(const Invocation &inv);

} // namespace scanctl::profile
