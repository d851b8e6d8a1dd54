// The command line: help texts on every level, the options before the
// command, and commands joined by '+'.
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace scanctl {

namespace {

// The command groups in the order the top help lists them. A summary that
// ends in ':' is followed by the group's subcommands, from the command rows.
struct Group {
    std::string name;
    // A summary ending in ':' gets the group's subcommand names appended by group_summary. Any
    // other summary is printed as written.
    std::string summary;
};

// Built once on first call, with thread-safe static initialisation. The order is fixed: the six
// built-in groups, then one group per family in families::all() order, then trigger-cmd last.
const std::vector<Group> &groups()
{
    static const std::vector<Group> list = [] {
        std::vector<Group> out = {
            {"power", "power the engine on or off (control lines)"},
            {"trigger", "press or release the hardware trigger (line 62)"},
            {"read", "read the data port, print what arrives decoded (or --raw)"},
            {"monitor", "watch the data port, decoded, until Ctrl-C or a duration ends"},
            {"status", "the devices, the UART's modem lines, the simulated engine"},
            {"doctor", "walk a command's path and name the first step that fails"},
        };
        for (const families::Family &f : families::all())
            out.push_back({std::string(f.name), std::string(f.title)});
        // The engines that take a software trigger are named inside the summary itself, so the top
        // help lists them without a separate table.
        out.push_back({"trigger-cmd", "the software trigger command of the engines that take one (" + families::trigger_names() + ")"});
        return out;
    }();
    return list;
}

// "SSI engines: lock, unlock, ..." (frame: the subcommands that send)
std::string group_summary(const Group &g, bool frame)
{
    // Appends the names of the group's ops, the first after a space and the rest after ", ". With
    // frame set, only ops that send are listed, so "SSI engines:" with sending ops lock and unlock
    // becomes "SSI engines: lock, unlock".
    std::string out = g.summary;
    if (out.empty() || out.back() != ':')
        return out;
    std::string names;
    for (const Op &op : ops())
        if (g.name == op.group && (!frame || op.sends))
            names += (names.empty() ? " " : ", ") + std::string(op.name);
    return out + names;
}

// Extra text for a group's help. The packets flag is checked before plain_writes, and groups that
// are no family get "".
const char *group_details(const std::string &group)
{
    const families::Family *f = families::find(group);
    if (f && f->packets)
        return "SSI commands pull the wake line low, send their frame (length, opcode, source 04,\n"
               "status, data, checksum) with the RTS/CTS handshake, and release the wake line.\n"
               "The engine's answer (CMD_ACK, CMD_NAK, parameter values) comes on the data port.\n";
    // SCANCTL_UART_PATH is joined to the literal at compile time, so the function can return a
    // const char* with no allocation.
    if (f && f->plain_writes)
        return "These commands are plain writes to " SCANCTL_UART_PATH ": no handshake, no answer read.\n";
    return "";
}

// The doctor's help: the families, and how their bytes tell them apart.
std::string family_lines()
{
    // Each name is padded to an 8-column field: 8 - min(7, length) spaces. A 3-letter name gets 5
    // spaces, and names of 7 or more letters get just one.
    std::string out = "Families, and how the doctor tells each from the others by its bytes:\n";
    for (const families::Family &f : families::all())
        out += "  " + std::string(f.name) + std::string(8 - std::min<std::size_t>(7, f.name.size()), ' ') +
               std::string(f.told_by) + "\n";
    return out;
}

// Options before the command. A row per option: its name, whether it takes
// a value, and what it sets in the request.
struct GlobalOption {
    const char *name;
    bool takes_value;
    // Writes this option's effect into the request. Options that take no value are called with "".
    void (*apply)(Request &req, const std::string &value);
};

// --quiet-lib and --lib-output both set lib_output, so whichever comes later on the command line
// wins.
const GlobalOption kGlobalOptions[] = {
    {"--lib-output", true, [](Request &req, const std::string &v) { req.lib_output = v; }},
    {"--quiet-lib", false, [](Request &req, const std::string &) { req.lib_output = "/dev/null"; }},
    {"--vcd", true, [](Request &req, const std::string &v) { req.vcd = v; }},
    {"--vcd-no-text", false, [](Request &req, const std::string &) { req.vcd_text = false; }},
    {"--version", false, [](Request &req, const std::string &) { req.version = true; }},
};

// Takes the option at args[i] (i moves past it and its value); false with
// err set when it is not one or lacks its value, or when it is not an option.
bool take_global_option(const Args &args, std::size_t &i, Request &req, std::string &err, bool &taken)
{
    // Tries each row in turn. A flag must match exactly, while a value option accepts "--vcd FILE"
    // or "--vcd=FILE".
    taken = false;
    const std::string &a = args[i];
    for (const GlobalOption &o : kGlobalOptions) {
        const std::string name = o.name;
        if (a == name && !o.takes_value) {
            o.apply(req, "");
            taken = true;
        } else if (o.takes_value && (a == name || a.rfind(name + "=", 0) == 0)) {
            // In the separate form, ++i moves onto the value, and the ++i below then moves past
            // it. A missing next argument gives "".
            std::string value = a == name ? (i + 1 < args.size() ? args[++i] : "") : a.substr(name.size() + 1);
            // An empty value fails: "--vcd=" or "--vcd" as the last argument both give "--vcd
            // needs a FILE".
            if (value.empty()) {
                err = name + " needs a FILE";
                return false;
            }
            o.apply(req, value);
            taken = true;
        }
        if (taken) {
            ++i;
            return true;
        }
    }
    // No row matched, so taken stays false. The caller treats this as the end of the options and
    // not as an error.
    return true;
}


// In frame mode the text leaves out groups that only read, the frame line and the options section,
// since those do not apply there.
std::string top_help(const std::string &prog, bool frame)
{
    std::string out;
    if (frame) {
        out += "usage: " + prog + " COMMAND [ARGS] [+ COMMAND [ARGS]]...\n"
               "Prints the bytes a command would send, the control-line requests it makes and\n"
               "its pauses, without opening any device: the command runs against simulated\n"
               "devices inside this process. Every command that sends can be shown.\n\n";
    } else {
        out += "usage: " + prog + " [OPTIONS] COMMAND [ARGS] [+ COMMAND [ARGS]]...\n"
               "       " + prog + " [OPTIONS] frame COMMAND [ARGS]...\n"
               "       " + prog + " --version | --help\n"
               "OPTIONS: --lib-output FILE | --quiet-lib, --vcd FILE [--vcd-no-text]\n"
               "Drives the terminal's scan engine through libnativeqscanner: the control lines\n"
               "on " SCANCTL_GPIO_PATH ", commands on " SCANCTL_UART_PATH " and the engine's data port.\n\n";
    }
    out += "Commands:\n";
    char line[160];
    for (const Group &g : groups()) {
        if (frame && reads_only(g.name))
            continue;
        // %-13s aligns the summaries in one column. line holds 159 characters, so snprintf cuts a
        // longer summary short instead of overflowing.
        std::snprintf(line, sizeof line, "  %-13s %s\n", g.name.c_str(), group_summary(g, frame).c_str());
        out += line;
    }
    if (!frame) {
        std::snprintf(line, sizeof line, "  %-13s %s\n", "frame", "print the bytes a command would send, opening nothing");
        out += line;
    }
    out += "\nJoin commands with a lone '+' to run them in order in one process.\n"
           "Byte lists are hex (8a 08 or 8a08); single numbers are decimal or 0x-hex.\n";
    // The doctor's exit codes 3 to 11 are only named here. Their meanings live in the doctor's own
    // help.
    if (!frame)
        out += "\nOptions, before the command:\n"
               "  --lib-output FILE  the library's own prints (\"Flags are 0.\", \"open uart\n"
               "                     error 2\", log lines on the desk) go to FILE; scanctl's\n"
               "                     stay on standard output (results) and standard error\n"
               "                     (messages)\n"
               "  --quiet-lib        the same, to /dev/null\n"
               "  --vcd FILE         a timing picture (VCD) of the lines scanctl set and the\n"
               "                     bytes it read, for GTKWave or PulseView\n"
               "  --vcd-no-text      the timing picture without its string signal (the\n"
               "                     command names), for a quiet import into sigrok\n"
               "  --version          print scanctl's version and exit\n"
               "  --help, -h         this text; 'COMMAND --help' for a command's\n"
               "\nEach command reports how it went: its duration, the CTS wait of its handshakes,\n"
               "and on a failure the failed device requests, what the devices show now and the\n"
               "library's log lines.\n"
               "\nExit status: 0 done, 1 an operation failed, 2 bad arguments; doctor has one\n"
               "code per verdict, 3 to 11 (scanctl doctor --help).\n";
    out += "\nExamples:\n";
    if (frame)
        out += "  " + prog + " ssi set 8a 08\n"
               "  " + prog + " power on + trigger down\n";
    else
        out += "  " + prog + " power on + trigger down + read --count 13 --timeout 2 + trigger up\n"
               "  " + prog + " --quiet-lib power on + ssi get 8a + read --packets 1 --timeout 2\n"
               "  " + prog + " --quiet-lib doctor\n"
               "  " + prog + " frame ssi set 8a 08\n";
    out += "\n'" + prog + " COMMAND --help' tells more.\n";
    return out;
}

// The example of an op as prog shows it. `scanctl frame` shows the op's own
// part of the example chain (frames are shown one command at a time anyway,
// and read has none).
std::string example_line(const std::string &prog, const Op &op, bool frame)
{
    // With frame unset, the full chained example is used as written.
    std::string ex = op.example;
    const std::string w = words(op);
    // The loop runs only in frame mode. It cuts the example at " + " and keeps the first part that
    // is the op's words or starts with them plus a space. If the op's words are "trigger down",
    // then "power on + trigger down + read" gives "trigger down". If no part matches, the whole
    // example stays.
    for (std::string rest = ex; frame;) {
        std::size_t next = rest.find(" + ");
        std::string part = rest.substr(0, next);
        if (part == w || part.rfind(w + " ", 0) == 0) {
            ex = part;
            break;
        }
        if (next == std::string::npos)
            break;
        rest = rest.substr(next + 3);
    }
    return "  " + prog + " " + ex + "\n";
}

std::string op_line(const Op &op)
{
    // op.args is a C string; an empty one adds no trailing space.
    std::string usage = words(op) + (*op.args ? std::string(" ") + op.args : "");
    char line[200];
    // The usage is padded to 32 columns so the summaries line up. line holds 199 characters, so
    // snprintf cuts longer lines short.
    std::snprintf(line, sizeof line, "  %-32s %s\n", usage.c_str(), op.summary);
    return line;
}

// Uses the same filter as group_summary, so the listed subcommands and their examples match what
// the top help names.
std::string group_help(const std::string &prog, const std::string &group, bool frame)
{
    std::string out = "usage: " + prog + " " + group + " SUBCOMMAND [ARGS]\n" + group_details(group) + "\n";
    std::string examples;
    for (const Op &op : ops())
        if (group == op.group && (!frame || op.sends)) {
            out += op_line(op);
            examples += example_line(prog, op, frame);
        }
    out += "\nExamples:\n" + examples;
    out += "\n'" + prog + " " + group + " SUBCOMMAND --help' tells more.\n";
    return out;
}

std::string op_help(const std::string &prog, const Op &op, bool frame)
{
    std::string out = "usage: " + prog + " " + words(op) + (*op.args ? std::string(" ") + op.args : "") + "\n";
    out += std::string(op.summary) + ".\n" + op.details;
    // The doctor is recognised by its runner function pointer, and only it gets the list of
    // families.
    if (op.runner == run_doctor)
        out += family_lines();
    out += "Calls " + std::string(op.operation) + ".\n";
    out += "\nExample:\n" + example_line(prog, op, frame);
    return out;
}

bool is_help(const std::string &a) { return a == "--help" || a == "-h"; }

// An unknown group gives false. So does a group with no sending op in frame mode, so it cannot be
// chosen there.
bool group_exists(const std::string &name, bool frame)
{
    for (const Group &g : groups())
        if (name == g.name)
            return !(frame && reads_only(name));
    return false;
}

// Parses one command (the words between '+').
bool parse_one(const Args &args, const std::string &prog, bool frame, Request &req, Invocation &inv,
               std::string &err)
{
    // Expects args to be non-empty; parse_command_line rejects empty parts before calling this.
    const std::string &group = args[0];
    if (!group_exists(group, frame)) {
        // In frame mode, a known group that only reads gets its own message instead of "unknown
        // command".
        err = reads_only(group) && frame ? group + " sends nothing: there is no frame to show"
                                       : "unknown command '" + group + "'";
        return false;
    }
    // An op with an empty name stands for the whole group, so the group takes no subcommand word
    // and its arguments start at args[1].
    const Op *single = nullptr;
    for (const Op &op : ops())
        if (group == op.group && !*op.name)
            single = &op;

    const Op *op = single;
    std::size_t first_arg = 1;
    if (!single) {
        // "GROUP" alone is an error, but "GROUP --help" or "GROUP -h" gives the group's help.
        if (args.size() < 2 || is_help(args[1])) {
            if (args.size() >= 2) {
                req.kind = Request::Kind::Help;
                req.help = group_help(prog, group, frame);
                return true;
            }
            err = group + ": missing subcommand";
            return false;
        }
        for (const Op &o : ops())
            if (group == o.group && args[1] == o.name)
                op = &o;
        if (!op) {
            err = "unknown " + group + " subcommand '" + args[1] + "'";
            return false;
        }
        first_arg = 2;
    }
    // rest holds the arguments after the group word and, if any, the subcommand word.
    Args rest(args.begin() + static_cast<long>(first_arg), args.end());
    // --help anywhere among the arguments wins over parsing them, so even malformed arguments
    // still show the op's help.
    for (const std::string &a : rest)
        if (is_help(a)) {
            req.kind = Request::Kind::Help;
            req.help = op_help(prog, *op, frame);
            return true;
        }
    inv.op = op;
    // On failure the op's words are put before the message, and hint is set to them so the caller
    // can point at that command's help.
    if (!op->parse(rest, inv, err)) {
        err = words(*op) + ": " + err;
        req.hint = words(*op);
        return false;
    }
    return true;
}

} // namespace

// True only if the group has at least one op and none of its ops sends. An unknown group gives
// false.
bool reads_only(const std::string &group)
{
    bool any = false;
    for (const Op &op : ops())
        if (group == op.group) {
            if (op.sends)
                return false;
            any = true;
        }
    return any;
}

bool parse_command_line(const Args &args, const std::string &prog, bool frame, Request &req, std::string &err)
{
    // Resets the request, so nothing from an earlier call carries over.
    req = Request{};
    // options before the command
    std::size_t first = 0;
    // Options are read only outside frame mode, one per pass, until take_global_option finds no
    // match or fails.
    while (first < args.size() && !frame) {
        bool taken = false;
        if (!take_global_option(args, first, req, err, taken))
            return false;
        if (!taken)
            break;
    }
    // --version ends parsing at once, even when a command follows.
    if (req.version)
        return true;
    if (first >= args.size()) {
        err = "missing command";
        return false;
    }
    if (is_help(args[first]) || args[first] == "help") {
        req.kind = Request::Kind::Help;
        req.help = top_help(prog, frame);
        return true;
    }
    // Reached only when the word is no global option, so any other "--" word here is unknown.
    if (args[first].rfind("--", 0) == 0 && args[first] != "--help") {
        err = "unknown option '" + args[first] + "'";
        return false;
    }
    // The words after "frame" are stored unparsed in frame_args, and no chain is built here.
    if (!frame && args[first] == "frame") {
        req.frame = true;
        req.frame_args.assign(args.begin() + static_cast<long>(first) + 1, args.end());
        return true;
    }
    // split at '+'
    std::vector<Args> parts(1);
    // Splits at each lone '+'. "power on + trigger down" gives [power on] and [trigger down]. A
    // leading, trailing or doubled '+' leaves an empty part, which the loop below rejects.
    for (const std::string &a : Args(args.begin() + static_cast<long>(first), args.end())) {
        if (a == "+")
            parts.emplace_back();
        else
            parts.back().push_back(a);
    }
    for (const Args &part : parts) {
        if (part.empty()) {
            err = "empty command before or after '+'";
            return false;
        }
        Invocation inv;
        // Both branches come to the same thing: hint is the group word when that group exists,
        // otherwise "". parse_one may then narrow it to the op's words.
        if (!group_exists(part[0], frame) || part.size() < 2)
            req.hint = group_exists(part[0], frame) ? part[0] : "";
        else
            req.hint = part[0];
        if (!parse_one(part, prog, frame, req, inv, err))
            return false;
        // A help request in any part ends parsing and returns that help, even if earlier parts
        // were already added to the chain.
        if (req.kind == Request::Kind::Help)
            return true;
        req.chain.push_back(inv);
    }
    return true;
}

std::string hex(const std::uint8_t *p, std::size_t n)
{
    std::string out;
    // Room for " xx" plus the terminating NUL. The output is lower-case, space-separated pairs, as
    // "04 d0 04 00".
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    return out;
}
} // namespace scanctl
