// What scanctl's own files share beyond commands.h: the argument helpers, the
// runners of the commands that are more than one library call, and how a
// command's report is printed.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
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

// Commands that are more than one library call; each returns an exit code.
int run_read(const Invocation &inv);
int run_status(const Invocation &inv);
int run_doctor(const Invocation &inv);

// Seconds since an arbitrary start, steady.
double now_s();

// What the library's failed call of a command can be put down to: the tap's
// record (its opens and requests that failed, its log lines) and what a look
// at the devices shows now. Lines without a trailing newline.
std::vector<std::string> failure_causes(const tap::Record &rec, const std::vector<std::string> &devices);

// The library's log lines of a record, "library log: E/tesma_scan: ...", a run
// of lines that differ in their numbers only folded into one.
std::vector<std::string> log_lines(const tap::Record &rec);

// How the handshakes of a record went, for a result line: "" when the
// command made no CTS wait, else "CTS came after 5 ms" or "CTS never came ...".
std::string cts_summary(const tap::Record &rec);

// What a look at one device shows: "opens", "does not exist", "cannot be
// opened: Permission denied (EACCES); crw-rw---- uid 0 gid 1000, scanctl runs
// as uid 1000", "held by pid 1234 (name)". ok is set when it opens.
std::string look_at_device(const std::string &path, bool &ok);

} // namespace scanctl
