// The command port: the engine's UART at a fixed path, opened for each
// command and closed again before the command returns. Two ways of writing
// go through it: the RTS/CTS handshaked write, and the plain write of a fixed
// sequence of buffers.
#pragma once

#include <cstdint>
#include <span>

#include "base/unique_fd.h"

namespace nqs {

using Bytes = std::span<const std::uint8_t>;

inline constexpr char kCommandPortPath[] = "/dev/ttyHSL1";

// Opens the command port (O_RDWR|O_SYNC). An open that yields 0 or less counts
// as failed; a descriptor 0 is closed again. errno stays as the open left it.
UniqueFd open_command_port();

// How a handshake reports what it does; the SSI acknowledgements and the zdw
// acknowledgement make the same exchange as the handshaked write with other
// messages.
struct HandshakeStyle {
    bool wait_for_cts = true;        // poll CTS before writing
    bool log_cts_polls = false;      // "cts poll:%d\n" for every poll that finds CTS low
    bool log_write_count = false;    // "w ret =%x.\n"
    bool log_drain_result = false;   // "tcdrain ret =%x.\n"
    bool log_rts_drop = false;       // "Setting %x.\n" after the RTS drop to the log, not stderr
    const char *readback_log = nullptr; // read the lines again after the drop and log them with this text
};

// Runs the exchange on an open command port: dump the modem lines, raise RTS,
// wait for CTS (at most 100 polls, 10 ms apart), write bytes in one call, drain,
// drop RTS. Returns what the write returned; errno is the write's.
long handshake(int fd, Bytes bytes, const HandshakeStyle &style);

// One buffer of a plain-write sequence.
struct PlainStep {
    Bytes bytes;
    unsigned pause_after_us = 0;            // usleep after a complete write
    const char *failure_text = nullptr;     // printed with errno when short; "write uart error %d\n" if null
    const char *count_log = nullptr;        // logged with the write's count before it is judged
};

// Opens the command port for a plain write; prints "open uart error %d\n" to
// standard output when it does not open.
UniqueFd open_for_plain_write();

// Writes steps in order, each with one write call of its exact length. At the
// first write that returns anything else, prints that step's failure text with
// errno to standard output and returns -1; the later steps are not sent.
// Returns 0 when every step went out whole.
int plain_write(int fd, std::span<const PlainStep> steps);

// Opens the command port, writes steps as plain_write() does, closes it.
int plain_write(std::span<const PlainStep> steps);

} // namespace nqs
