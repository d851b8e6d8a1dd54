// scanctl --vcd FILE: a timing picture of what scanctl drove and read, in
// the same kind of VCD file the simulated engine records (SCANSIM_VCD): the
// lines its power and trigger commands set (power, trigger), the bytes each
// read returned as UART frames on the engine's transmit line (engine_tx, at
// the read's baud rate, each read's bytes ending when the read returned), and
// each command's name while it ran (command). Time in microseconds from the
// start of the first command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scanctl {

struct Invocation;

namespace vcd_record {

// Starts the recording (one per process), with its string signal unless
// with_text is false; version names the recorder in the file's header. False
// with err set when the file cannot be created.
bool open(const std::string &path, bool with_text, const std::string &version, std::string &err);
// Around each command of the chain: its name, and the lines its row says it
// sets, once it returned 0 (status).
void command_started(const Invocation &inv);
void command_ended(const Invocation &inv, int status);
// Bytes a read returned, now.
void bytes_read(const std::uint8_t *p, std::size_t n, int baud);
// Writes the rest and closes the file; nothing when no recording runs.
void close();

} // namespace vcd_record
} // namespace scanctl
