// scanctl's commands: one per operation family of libnativeqscanner, each
// with its help text, its argument parser and the library call(s) it makes.
// Shared by scanctl (the device tool) and scanctl-frame (the same commands
// run against the simulated devices to show the bytes they send).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
    double timeout_s = 0;  // read: stop after this long (0: no limit)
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
    // Calls the library; returns the operation's status result.
    int (*call)(const Invocation &inv);
    const char *example;   // a command line that runs as shown (also on the desk)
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
};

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
