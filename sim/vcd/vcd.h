// A VCD (value change dump) writer for timing pictures of the engine's lines:
// one-bit wires (power, wake, trigger, RTS, CTS), serial lines drawn as UART
// bit streams (start bit, 8 data bits LSB first, stop bit, idle high) at a
// baud rate, and string-valued signals that name a step (GTKWave shows them;
// sigrok's import does not take them, so a file can be written without).
// Time is in microseconds from the recording's start. Changes may be added
// out of order (a UART frame reaches into the future); they are written in
// time order once nothing earlier can come. Not thread-safe: the caller locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vcd {

class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Declares a one-bit wire with its level at time 0 (-1: unknown, x), or a
    // string-valued signal. Returns its handle. Only before open().
    int wire(const std::string &name, int initial = -1);
    int text(const std::string &name);
    // The header's version line: which program recorded the file (default
    // "scansim VCD recorder"). Only before open().
    void version(const std::string &text) { version_ = text; }

    // Creates the file and writes the header with every signal declared so
    // far (string signals left out when `with_text` is false). False with err
    // set when the file cannot be created.
    bool open(const std::string &path, bool with_text, std::string &err);
    bool is_open() const { return file_ != nullptr; }

    // A level at time t (microseconds).
    void set(int wire, std::int64_t t, bool level);
    // A string value at time t (spaces become '_'; empty: the signal shows nothing).
    void set_text(int signal, std::int64_t t, const std::string &value);
    // One byte on a serial line at `baud`: it starts at t, or when the line's
    // previous byte has ended if that is later. Returns the time it ends.
    std::int64_t uart_byte(int wire, std::int64_t t, std::uint8_t byte, int baud);

    // Writes every change before time t (nothing earlier can come any more).
    void flush_before(std::int64_t t);
    // Writes everything and closes the file (the last time stamp is `end`, or
    // the last change if later). Also done by the destructor.
    void close(std::int64_t end = 0);

private:
    std::string version_ = "scansim VCD recorder";
    struct Signal {
        std::string name;
        bool is_text = false;
        int initial = -1;
        std::string id;
        std::int64_t line_free = 0; // serial lines: when the last byte ends
    };
    struct Change {
        int signal;
        std::string value; // "0", "1" or the text
    };
    void add(std::int64_t t, int signal, std::string value);
    void write_change(const Change &c);

    std::vector<Signal> signals_;
    std::multimap<std::int64_t, Change> pending_;
    std::FILE *file_ = nullptr;
    bool with_text_ = true;
    std::int64_t written_ = -1; // the last time stamp written
};

// Microseconds one bit takes at baud (rounded to the microsecond by the caller's use).
double bit_us(int baud);

} // namespace vcd
