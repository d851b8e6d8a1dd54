// The command port: the engine's UART at a fixed path, opened for each
// command and closed again before the command returns. Two ways of writing
// go through it: the RTS/CTS handshaked write, and the plain write of a fixed
// sequence of buffers.
#pragma once

#include <cstdint>
#include <span>

#include "base/messages.h"
#include "base/unique_fd.h"

namespace nqs {

using Bytes = std::span<const std::uint8_t>;

inline constexpr char kCommandPortPath[] = "/dev/ttyHSL1";

// Opens the command port (O_RDWR|O_SYNC). An open that yields 0 or less counts
// as failed; a descriptor 0 is closed again. errno stays as the open left it.
UniqueFd open_command_port();

// What a handshake tells as it goes. The handshaked write, the SSI
// acknowledgements and the zdw acknowledgement make the same exchange; each
// of these operation families has its own reporter with its own messages.
// A step without a function tells nothing.
struct HandshakeReporter {
    void (*cts_low)(int poll) = nullptr;   // a CTS poll found CTS low
    void (*written)(long count) = nullptr; // the write returned count
    void (*drained)(int result) = nullptr; // the drain returned result
    void (*rts_dropped)(int lines) = print_rts_dropped;
    // Non-null: the lines are read again after the drop and told.
    void (*read_back)(int lines) = nullptr;

    // The modem-line dump of the RTS drop on standard error.
    static void print_rts_dropped(int lines);
};

// Runs the exchange on an open command port: dump the modem lines, raise RTS,
// wait for CTS when wait_for_cts (at most 100 polls, 10 ms apart), write bytes
// in one call, drain, drop RTS. Returns what the write returned; errno is the
// write's.
long handshake(int fd, Bytes bytes, bool wait_for_cts, const HandshakeReporter &report);

// One buffer of a plain-write sequence.
struct PlainStep {
    Bytes bytes;
    unsigned pause_after_us = 0;            // usleep after a complete write
    const char *failure_text = msg::kWriteUartError; // printed with errno when short
    const char *count_log = nullptr;        // logged with the write's count before it is judged
};

// Opens the command port as open_command_port() does; when it does not open,
// prints msg::kOpenUartError with errno to standard output, as the plain
// writes and the acknowledgements report it.
UniqueFd open_command_port_or_print();

// Writes steps in order, each with one write call of its exact length. At the
// first write that returns anything else, prints that step's failure text with
// errno to standard output and returns -1; the later steps are not sent.
// Returns 0 when every step went out whole.
int plain_write(int fd, std::span<const PlainStep> steps);

// Opens the command port, writes steps as plain_write() does, closes it.
int plain_write(std::span<const PlainStep> steps);

} // namespace nqs
