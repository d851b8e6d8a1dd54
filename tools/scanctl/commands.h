// scanctl's commands: one per operation family of libnativeqscanner, each
// with its help text, its argument parser and the library call(s) it makes.
// Shared by scanctl (the device tool) and scanctl-frame (the same commands
// run against the simulated devices to show the bytes they send).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "families.h"

namespace scanctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // an operation failed
inline constexpr int kExitUsage = 2;  // bad arguments

struct Op;

// One parsed command, ready to run.
struct Invocation {
    const Op *op = nullptr;
    std::vector<std::uint8_t> bytes; // parameter bytes / command text
    int number = 0;                  // trigger mode, NAK cause, trigger action
    int number2 = 0;                 // trigger engine type
    std::string path;      // read: the data port; empty: find it (data_port_path)
    int baud = 9600;
    long count = 0;        // read: stop after this many bytes (0: no limit)
    long packets = 0;      // read, monitor: stop after this many packets or codes (0: no limit)
    double timeout_s = 0;  // read: stop after this long (0: no limit); monitor: --duration; doctor: --wait
    bool raw = false;      // read, monitor: hex and ASCII instead of decoded
    std::string charset;   // read, monitor: the charset of codes without ECI (--charset); "" for none
    bool timeout_fails = true; // read: a timeout short of --count/--packets fails; monitor: it does not
    const families::Family *family = nullptr; // doctor: the engine family
    bool family_given = false; // doctor: --family named it (else the default)
    bool profile = false;  // ssi get --profile: the answer read and written as a profile
    std::string profile_output; // ssi get --profile --output FILE; empty: standard output
};

// The devices a command's library calls open (for the look at them after a
// failure).
enum Device : unsigned { kNoDevice = 0, kGpioDevice = 1, kUartDevice = 2 };

// The control lines a command sets when it returns 0, for the timing picture
// (-1: left alone).
struct LineEffect {
    int power = -1;
    int trigger = -1;
};

struct Op {
    const char *group;     // "ssi"
    const char *name;      // "set"; "" for a command without subcommands
    const char *args;      // "NUM VALUE [NUM VALUE]..."
    const char *summary;   // one line
    const char *details;   // further lines, may be ""
    const char *operation; // the library operation(s) it calls, for messages
    bool sends;            // false: reads only (no frame to show)
    // Parses the arguments after the command words; false with err set.
    bool (*parse)(const std::vector<std::string> &args, Invocation &inv, std::string &err);
    // Calls the library; returns the operation's status result. nullptr for
    // the commands that run more than one call (read, monitor, status, doctor).
    int (*call)(const Invocation &inv);
    const char *example;   // a command line that runs as shown (also on the desk)
    // The commands that are more than one call: runs it, prints its report,
    // returns an exit code. nullptr for a single call (run() reports it).
    int (*runner)(const Invocation &inv) = nullptr;
    unsigned devices = kNoDevice; // Device bits
    LineEffect lines{};
};

const std::vector<Op> &ops();

// The command words of an op: "ssi set", "read".
std::string words(const Op &op);

// What the command line asks for.
struct Request {
    enum class Kind { Run, Help } kind = Kind::Run;
    std::vector<Invocation> chain; // Run: commands joined by "+"
    std::string help;              // Help: the text to print
    std::string hint;              // on a parse error: the command whose --help helps
    std::string lib_output;        // --lib-output FILE / --quiet-lib: where the library's prints go
    std::string vcd;               // --vcd FILE: the timing picture (vcd_record.h)
    bool vcd_text = true;          // --vcd-no-text: without its string signals
    bool version = false;          // --version: print the version, run nothing
    // `scanctl [OPTIONS] frame ARGS...`: the arguments for scanctl-frame
    bool frame = false;
    std::vector<std::string> frame_args;
};

// Is a command group one whose commands all send nothing (read, status)?
bool reads_only(const std::string &group);

// Parses a command line (without the program name). prog names the tool in
// help texts ("scanctl" or "scanctl frame"). false with err set (and the exit
// code is kExitUsage) when it cannot.
bool parse_command_line(const std::vector<std::string> &args, const std::string &prog, bool frame, Request &req,
                        std::string &err);

// Runs one command for real; prints its result. Returns an exit code.
int run(const Invocation &inv);

// scanctl's own output: its results and its messages. Standard output and
// error unless send_library_output_to() moved the library's prints aside.
std::FILE *out();
std::FILE *err();

// From here on, what the library prints on the process's standard output and
// error (its printf and fprintf lines, and on the desk the host log's lines)
// goes to path, appended; scanctl's own output keeps the original two. false
// with why set when path cannot be opened.
bool send_library_output_to(const std::string &path, std::string &why);

// The data port read uses when no PATH is given: the simulated engine's, when
// one runs in this process, else the engine's UART on the terminal.
std::string data_port_path();

// Helpers, public for the frame tool.
std::string hex(const std::uint8_t *p, std::size_t n);

} // namespace scanctl
