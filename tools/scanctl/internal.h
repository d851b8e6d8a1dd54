// What scanctl's own files share beyond commands.h: the argument helpers, the
// runners of the commands that are more than one library call, and how a
// command's report is printed.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "facts.h"
#include "nativeqscanner.h"
#include "tap.h"

namespace scanctl {

using Args = std::vector<std::string>;

// A whole number, decimal or 0x-hex, within lo..hi.
bool parse_number(const std::string &text, long lo, long hi, long &out);

// Seconds: greater than 0, at most a day.
bool parse_seconds(const std::string &text, double &out);

// The C name of the first operation an op calls: "tesma_scan_powerOn".
std::string operation_name(const Op &op);

// Options of read and monitor (PATH, --baud, --count, --packets, --raw,
// --timeout or --duration), of status and of doctor.
bool read_args(const Args &args, Invocation &inv, std::string &err);
bool monitor_args(const Args &args, Invocation &inv, std::string &err);
bool doctor_args(const Args &args, Invocation &inv, std::string &err);

// The runners of the commands that are more than one library call (their
// rows in ops.cpp name them); each prints its report and returns an exit code.
int run_read(const Invocation &inv);
int run_status(const Invocation &inv);
int run_doctor(const Invocation &inv);

// tesma_scan_read with its -2 read again, as the library's contract allows
// (a -2 that comes back at once gets a growing pause, 1 ms doubling up to
// 100 ms). Returns the count, 0 (the port hung up) or -1 (the channel closes,
// or the read failed); retries counts the -2s.
int read_retrying(scan_channel *channel, unsigned char *buf, int size, long &retries);

// Seconds since an arbitrary start, steady.
double now_s();

// How the RTS/CTS handshakes of a call went.
struct CtsWait {
    int handshakes = 0;
    int missed = 0;        // handshakes in which CTS never came
    int polls = 0;         // CTS polls of the longest missed one
    double longest_s = 0;  // the longest wait for a CTS that came
    double waited_s = 0;   // the longest missed wait
    bool never() const { return missed > 0; }
    // For a result line: "" without handshakes, else "CTS came after 5 ms" or
    // "CTS never came ...".
    std::string text() const;
};
CtsWait cts_wait(const tap::Record &rec);

// One library call watched by the tap: its result, duration, record (with
// errno when it returned) and CTS waits.
struct Outcome {
    int rc = 0;
    double took_s = 0;
    tap::Record rec;
    CtsWait cts;
};
Outcome observe(int (*call)(const Invocation &), const Invocation &inv);

// What the library's failed call of a command can be put down to: the tap's
// record (its requests that failed, a GPIO device it made no request on, its
// log lines), errno, and what a look at the devices (Device bits) shows now.
// Lines without a trailing newline.
std::vector<std::string> failure_causes(const tap::Record &rec, unsigned devices);

// The library made no request on the GPIO device: its open failed (open
// itself is not watched).
bool gpio_open_failed(const tap::Record &rec);

// The library's log lines of a record, "library log: E/tesma_scan: ...", a run
// of lines that differ in their numbers only folded into one.
std::vector<std::string> log_lines(const tap::Record &rec);

// The step of a command a device request is: "wake-low, line 66 to 0", "RTS
// raise", "drain of the command port"; "" for another request.
std::string step_name(const tap::DeviceCall &c);

// "No such file or directory (ENOENT)"
std::string errno_text(int e);

// "GPIO device /dev/ominigp", "UART /dev/ttyHSL1", else the path.
std::string device_name(const std::string &path);

// What a look at one device shows: "opens", "does not exist", "cannot be
// opened: Permission denied (EACCES); crw-rw---- uid 0 gid 1000, scanctl runs
// as uid 1000", "held by pid 1234 (name)". ok is set when it opens.
std::string look_at_device(const std::string &path, bool &ok);

} // namespace scanctl
