/*
 * Turns scanctl's command line into a chain of invocations and runs them through the scan library
 * declared in nativeqscanner.h. parse_command_line first takes the leading output options, then
 * splits the rest at lone '+' words. parse_one matches each part against the ops() table, and the
 * op's own parse function fills an Invocation. run calls the op's library function, or run_read
 * for read, the one op without one, and notes the start and end of each call with vcd_record.
 * Usage, group help and frame mode are all built from the same table and kGroups. out() and err()
 * follow the descriptors moved by send_library_output_to.
 */
#include "commands.h"
#include "vcd_record.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "nativeqscanner.h"

namespace scanctl {

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// ---- argument helpers ------------------------------------------------------------

// A whole number, decimal or 0x-hex, within lo..hi.
bool parse_number(const std::string &text, long lo, long hi, long &out)
{
    // An empty text fails here, before text[0] or text[1] are touched below.
    if (text.empty())
        return false;
    // A "0x" prefix selects base 16; strtol accepts the prefix itself in that base. A bare "0x"
    // (size 2) stays decimal, so strtol stops at 'x' and the end check rejects it.
    bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char *end = nullptr;
    // errno is cleared so an ERANGE from strtol can be told apart from an earlier, unrelated
    // errno.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, is_hex ? 16 : 10);
    // The text is rejected if strtol left trailing characters or overflowed. A leading '-' is also
    // refused whenever the range has no negatives, which catches "-0": v is 0 there and would pass
    // the range test. For example, "0x1ff" with 0..255 gives 511 and fails, while "255" passes.
    if (errno != 0 || *end != '\0' || (text[0] == '-' && lo >= 0) || v < lo || v > hi)
        return false;
    // out is written only on success, so callers keep their old value on failure.
    out = v;
    return true;
}

// Maps one hex digit of either case to 0..15. Anything else gives -1, which callers treat as
// invalid.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hex byte tokens: "8a", "0x8a", "8a08" (pairs of digits).
bool parse_hex_tokens(const Args &tokens, Bytes &out, std::string &err)
{
    // Each token adds its bytes to the end of out, so several tokens build one list: "8a 08" and
    // "8a08" both give 8a 08. If a token fails, the bytes it added before the bad pair stay in
    // out, but the error return makes the caller give up.
    for (const std::string &token : tokens) {
        std::string t = token;
        // The prefix is stripped only when digits follow it. A bare "0x" keeps its 'x' and fails
        // as a non-digit below.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            t = t.substr(2);
        // Tokens must be whole bytes. "8a0" (odd length) or an empty token fails before any digit
        // is read.
        bool ok = !t.empty() && t.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < t.size(); i += 2) {
            int hi = hex_digit(t[i]), lo = hex_digit(t[i + 1]);
            ok = hi >= 0 && lo >= 0;
            if (ok)
                out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        if (!ok) {
            err = "'" + token + "' is not hex bytes (use pairs of hex digits such as 8a or 8a08)";
            return false;
        }
    }
    return true;
}

// Parse function for ops that take no arguments: the first stray word is named in the error.
bool no_args(const Args &args, Invocation &, std::string &err)
{
    if (!args.empty()) {
        err = "unexpected argument '" + args[0] + "'";
        return false;
    }
    return true;
}

// Shared parser for ops whose arguments are raw hex bytes. It appends them to inv.bytes and checks
// that the total count lies within Min..Max. Because of the append, inv.bytes is expected to start
// empty.
template <std::size_t Min, std::size_t Max>
bool hex_list(const Args &args, Invocation &inv, std::string &err)
{
    if (args.empty()) {
        err = "needs parameter bytes in hex";
        return false;
    }
    if (!parse_hex_tokens(args, inv.bytes, err))
        return false;
    // The count is checked after parsing, so the bound applies to the total across all tokens. For
    // example, with hex_list<1,250>, "8a08 f2" is three bytes.
    if (inv.bytes.size() < Min || inv.bytes.size() > Max) {
        err = "takes " + std::to_string(Min) + " to " + std::to_string(Max) + " bytes, not " +
              std::to_string(inv.bytes.size());
        return false;
    }
    return true;
}

// SSI parameter numbers: one byte, or a bank prefix (f0, f1, f2) and a byte.
bool is_bank_prefix(std::uint8_t b) { return b == 0xF0 || b == 0xF1 || b == 0xF2; }

// The parameter number that starts at bytes[i], as text ("8a", "f2b1"); i
// moves past it. false when a bank prefix is the last byte.
bool take_param_number(const Bytes &bytes, std::size_t &i, std::string &number)
{
    // Precondition: i < bytes.size(). The one-byte text is set first so the caller can name a
    // trailing bank prefix in its error message.
    number = hex(&bytes[i], 1);
    if (is_bank_prefix(bytes[i])) {
        if (i + 1 >= bytes.size())
            return false;
        // A bank prefix joins with the next byte into one number: f2 b1 gives "f2b1", and i
        // advances by two in total.
        number = hex(&bytes[i], 1) + hex(&bytes[i + 1], 1);
        ++i;
    }
    ++i;
    return true;
}

// ssi get: parameter numbers, each whole.
bool param_numbers(const Args &args, Invocation &inv, std::string &err)
{
    // After the byte-count check, the list is walked only to validate it; the numbers found are
    // discarded, and inv.bytes goes to the library unchanged.
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // take_param_number advances i itself, so the loop has no increment of its own.
    for (std::size_t i = 0; i < inv.bytes.size();)
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it (e.g. " + number + "b1)";
            return false;
        }
    return true;
}

// ssi set: NUM VALUE pairs, every number with its value.
bool param_settings(const Args &args, Invocation &inv, std::string &err)
{
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // Each pass takes a number, which leaves i on its value byte; the loop's ++i then skips that
    // value. Trace for 8a 08 f2 b1 4a: 8a with value at 1, then i is 2; f2b1 with value at 4, then
    // i is 5, which ends the loop.
    for (std::size_t i = 0; i < inv.bytes.size(); ++i) {
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it, then a value";
            return false;
        }
        // A number that ends the list has no value. For example, "8a" alone leaves i at 1, which
        // equals the size.
        if (i >= inv.bytes.size()) {
            err = "parameter " + number + " has no value (the bytes are NUM VALUE pairs, e.g. 8a 08)";
            return false;
        }
    }
    return true;
}

// Parses exactly one value from 0 to 255 into inv.number. Used for the trigger mode and for the
// NAK cause byte.
bool one_byte_number(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 1) {
        // With more than one argument, the second is named, since the first is the expected value.
        err = args.empty() ? "needs a value from 0 to 255" : "unexpected argument '" + args[1] + "'";
        return false;
    }
    long v;
    if (!parse_number(args[0], 0, 255, v)) {
        err = "'" + args[0] + "' is not a value from 0 to 255";
        return false;
    }
    inv.number = static_cast<int>(v);
    return true;
}

// TEXT, or --hex BYTES...
template <std::size_t Max>
bool command_text(const Args &args, Invocation &inv, std::string &err)
{
    if (args.empty()) {
        err = "needs the command TEXT (or --hex BYTES...)";
        return false;
    }
    if (args[0] == "--hex") {
        Args rest(args.begin() + 1, args.end());
        if (rest.empty()) {
            err = "--hex needs bytes";
            return false;
        }
        if (!parse_hex_tokens(rest, inv.bytes, err))
            return false;
    } else {
        // Only one TEXT word is allowed, so a command that contains blanks has to arrive as one
        // shell-quoted argument.
        if (args.size() != 1) {
            err = "takes one TEXT; quote it if it holds blanks";
            return false;
        }
        inv.bytes.assign(args[0].begin(), args[0].end());
    }
    if (inv.bytes.size() > Max) {
        err = "takes at most " + std::to_string(Max) + " bytes, not " + std::to_string(inv.bytes.size());
        return false;
    }
    return true;
}

// ACTION becomes inv.number and TYPE becomes inv.number2. The words are shortcuts: start=0,
// stop=1, menu=3, dm30=5. Any other int, negative ones included, is passed through so the
// library's other cases can be reached.
bool trigger_cmd_args(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 2) {
        err = args.size() < 2 ? "needs ACTION and TYPE" : "unexpected argument '" + args[2] + "'";
        return false;
    }
    long v;
    if (args[0] == "start")
        inv.number = 0;
    else if (args[0] == "stop")
        inv.number = 1;
    else if (parse_number(args[0], -2147483647L - 1, 2147483647L, v))
        inv.number = static_cast<int>(v);
    else {
        err = "ACTION '" + args[0] + "' is not start, stop or a number";
        return false;
    }
    if (args[1] == "menu")
        inv.number2 = 3;
    else if (args[1] == "dm30")
        inv.number2 = 5;
    else if (parse_number(args[1], -2147483647L - 1, 2147483647L, v))
        inv.number2 = static_cast<int>(v);
    else {
        err = "TYPE '" + args[1] + "' is not menu, dm30 or a number";
        return false;
    }
    return true;
}

// Accepts at most one positional PATH, plus --baud, --count and --timeout, each given as
// --opt=value or --opt value. Unset fields keep the defaults that Invocation already holds.
bool read_args(const Args &args, Invocation &inv, std::string &err)
{
    bool have_path = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool has_value = false;
        if (a.rfind("--", 0) == 0) {
            std::size_t eq = a.find('=');
            // The "=" form splits here. Otherwise the value is taken from the next word, whatever
            // that word is.
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                has_value = true;
            }
            if (a != "--baud" && a != "--count" && a != "--timeout") {
                err = "unknown option '" + a + "'";
                return false;
            }
            if (!has_value) {
                if (i + 1 >= args.size()) {
                    err = a + " needs a value";
                    return false;
                }
                value = args[++i];
            }
            long v;
            if (a == "--baud") {
                // Besides the range check, the library's getBaudrate must accept the rate. A
                // negative result marks a rate the port cannot be set to.
                if (!parse_number(value, 0, 4000000, v) || getBaudrate(static_cast<int>(v)) < 0) {
                    err = "'" + value + "' is not a baud rate the data port supports";
                    return false;
                }
                inv.baud = static_cast<int>(v);
            } else if (a == "--count") {
                // The count is capped at 2^30 bytes. A zero count is rejected, because run_read
                // treats count 0 as "no byte limit".
                if (!parse_number(value, 1, 1L << 30, v)) {
                    err = "--count wants a number of bytes from 1 up, not '" + value + "'";
                    return false;
                }
                inv.count = v;
            } else {
                char *end = nullptr;
                double s = std::strtod(value.c_str(), &end);
                // The !(s > 0) test rejects zero, negative values and NaN together; the upper
                // limit is one day in seconds.
                if (value.empty() || *end != '\0' || !(s > 0) || s > 86400) {
                    err = "--timeout wants seconds greater than 0, not '" + value + "'";
                    return false;
                }
                inv.timeout_s = s;
            }
        } else if (!have_path) {
            inv.path = a;
            have_path = true;
        } else {
            err = "unexpected argument '" + a + "'";
            return false;
        }
    }
    return true;
}

// ---- the table -----------------------------------------------------------------------

const std::uint8_t *data(const Invocation &inv) { return inv.bytes.data(); }
// The cast to int is safe for every op that calls it: the parsers cap the byte lists at 255.
int size(const Invocation &inv) { return static_cast<int>(inv.bytes.size()); }

// A top-level command word and its one-line summary. Used for the main usage list and to decide
// which first words are known commands.
struct Group {
    const char *name;
    const char *summary;
};

const Group kGroups[] = {
    {"power", "power the engine on or off (control lines)"},
    {"trigger", "press or release the hardware trigger (line 62)"},
    {"read", "read the data port, print hex and ASCII"},
    {"ssi", "SSI engines: lock, unlock, defaults, get, set, trigger-mode, ack, nak"},
    {"menu", "menu-command engines: defaults, set"},
    {"dm30", "DM30 engines: defaults, set"},
    {"esc", "ESC-command engines: defaults, set"},
    {"zdw", "zdw engines: ack, version"},
    {"minjie", "minjie engines: defaults"},
    {"trigger-cmd", "the software trigger command of menu-command and DM30 engines"},
};

// Extra usage text printed under some groups' usage line; every other group gets an empty string.
const char *group_details(const std::string &group)
{
    if (group == "ssi")
        return "SSI commands pull the wake line low, send their frame (length, opcode, source 04,\n"
               "status, data, checksum) with the RTS/CTS handshake, and release the wake line.\n"
               "The engine's answer (CMD_ACK, CMD_NAK, parameter values) comes on the data port.\n";
    if (group == "menu" || group == "dm30" || group == "esc")
        return "These commands are plain writes to /dev/ttyHSL1: no handshake, no answer read.\n";
    return "";
}

} // namespace

const std::vector<Op> &ops()
{
    // The fields of each entry are, in order: group, subcommand name (empty for a command with no
    // subcommand), usage of the arguments, summary, extra details, the library call named in help,
    // whether it sends bytes (shown in frame mode), argument parser, call (nullptr only for read,
    // which run handles itself) and an example chain. The static is built once, on first use, and
    // then shared.
    static const std::vector<Op> table = {
        {"power", "on", "", "power line 98 high, wake line 66 high, trigger line 62 low", "",
         "tesma_scan_powerOn (Java openScan)", true, no_args, [](const Invocation &) { return tesma_scan_powerOn(); },
         "power on"},
        {"power", "off", "", "power line 98 low", "", "tesma_scan_powerOff (Java closeScan)", true, no_args,
         [](const Invocation &) { return tesma_scan_powerOff(); }, "power on + power off"},
        {"trigger", "down", "", "press the trigger: line 62 high; the engine reads a code", "",
         "tesma_scan_trigger_down (Java scanDown)", true, no_args,
         [](const Invocation &) { return tesma_scan_trigger_down(); },
         "power on + trigger down + read --count 13 --timeout 2 + trigger up"},
        {"trigger", "up", "", "release the trigger: line 62 low", "", "tesma_scan_trigger_up (Java scanUp)", true,
         no_args, [](const Invocation &) { return tesma_scan_trigger_up(); }, "power on + trigger down + trigger up"},
        {"read", "", "[PATH] [--baud N] [--count N] [--timeout SEC]",
         "read the data port and print what arrives, in hex and ASCII",
         "PATH is the data port, opened raw 8N1 at --baud (default 9600). Without PATH:\n"
         "the simulated engine's data port when the simulator is loaded (on the desk),\n"
         "else /dev/ttyHSL1, the engine's UART on the terminal.\n"
         "Reads until Ctrl-C, until --count bytes have arrived or until --timeout seconds\n"
         "have passed; with --count, a timeout before that many bytes is a failure.\n"
         "Ctrl-C and the timeout end the read by closing the channel, which wakes the\n"
         "blocked read exactly as closeSerialFd does in an app.\n",
         "tesma_scan_open_fd / tesma_scan_read / tesma_scan_close_fd (Java openSerialFd, serialRead, closeSerialFd)",
         false, read_args, nullptr, "power on + trigger down + read --count 13 --timeout 2"},
        {"ssi", "lock", "", "SCAN_DISABLE: the engine stops reading codes", "", "tesma_scan_lock (Java lockTriggle)",
         true, no_args, [](const Invocation &) { return tesma_scan_lock(); },
         "power on + ssi lock + read --count 6 --timeout 2"},
        {"ssi", "unlock", "", "SCAN_ENABLE: the engine reads codes again", "", "tesma_scan_unlock (Java unlockTriggle)",
         true, no_args, [](const Invocation &) { return tesma_scan_unlock(); },
         "power on + ssi lock + ssi unlock + trigger down + read --count 25 --timeout 2"},
        {"ssi", "defaults", "", "PARAM_DEFAULTS, then the library's permanent default parameters",
         "Takes a little over a second (a 1 s pause between the two frames). Among the\n"
         "defaults, parameter ee = 01 makes the engine send codes as DECODE_DATA packets.\n",
         "dodefaultset (Java doDefaultSet)", true, no_args, [](const Invocation &) { return dodefaultset(); },
         "power on + ssi defaults + read --count 12 --timeout 3"},
        {"ssi", "get", "NUM...", "PARAM_REQUEST for parameter numbers, in hex (bank numbers as f0xx, f2xx)",
         "1 to 250 bytes. The engine answers on the data port; chain a read to see it.\n",
         "getProperties (Java getProperties)", true, param_numbers,
         [](const Invocation &inv) { return getProperties(data(inv), size(inv)); },
         "power on + ssi get 8a + read --count 9 --timeout 2"},
        {"ssi", "set", "NUM VALUE [NUM VALUE]...", "PARAM_SEND, permanent: parameter settings in hex",
         "The bytes follow the beep code unchanged: 8a 08 sets the trigger mode to 8,\n"
         "f2b1 4a a parameter of bank f2. Every number needs its value. 1 to 250 bytes.\n",
         "setProperties (Java setProperties)", true, param_settings,
         [](const Invocation &inv) { return setProperties(data(inv), size(inv)); },
         "power on + ssi set 8a 08 f2b1 4a + read --count 6 --timeout 2"},
        {"ssi", "trigger-mode", "MODE", "PARAM_SEND, temporary: parameter 8a (trigger mode) = MODE (0..255)", "",
         "setTriggerMode (Java setTriggerMode)", true, one_byte_number,
         [](const Invocation &inv) { return setTriggerMode(inv.number); }, "power on + ssi trigger-mode 8"},
        {"ssi", "ack", "", "CMD_ACK: acknowledge the engine's last message", "", "doack (Java doAck)", true, no_args,
         [](const Invocation &) { return doack(); }, "power on + ssi ack"},
        {"ssi", "nak", "CAUSE", "CMD_NAK with a cause byte (0..255)", "", "donack (Java doNack)", true,
         one_byte_number, [](const Invocation &inv) { return donack(inv.number); }, "power on + ssi nak 1"},
        {"menu", "defaults", "", "the menu-command default sequence (16 commands)", "",
         "dohonywareset (Java dohonywareset)", true, no_args, [](const Invocation &) { return dohonywareset(); },
         "power on + menu defaults"},
        {"menu", "set", "TEXT | --hex BYTES...", "one menu command, 16 4d 0d TEXT 2e, in a 64-byte block",
         "TEXT is the bare command (at most 60 bytes), e.g. TRGSTO5000.\n", "setHWProperties (Java setHWProperties)",
         true, command_text<60>, [](const Invocation &inv) { return setHWProperties(data(inv), size(inv)); },
         "power on + menu set TRGSTO5000"},
        {"dm30", "defaults", "", "the DM30 default sequence (7 commands)", "",
         "resetDM30Scanner (Java resetDM30Scanner)", true, no_args,
         [](const Invocation &) { return resetDM30Scanner(); }, "power on + dm30 defaults"},
        {"dm30", "set", "TEXT | --hex BYTES...", "one DM30 command, 02 f0 03 TEXT 2e, in a 64-byte block",
         "TEXT is the bare command (at most 60 bytes), e.g. 0E0105.\n", "setDM30Properties (Java setDM30Properties)",
         true, command_text<60>, [](const Invocation &inv) { return setDM30Properties(data(inv), size(inv)); },
         "power on + dm30 set 0E0105"},
        {"esc", "defaults", "", "the ESC-command default sequence (5 commands)", "", "doopticonset (Java doopticonset)",
         true, no_args, [](const Invocation &) { return doopticonset(); }, "power on + esc defaults"},
        {"esc", "set", "TEXT | --hex BYTES...", "one ESC command, 1b TEXT 0d, in a 257-byte block, then Z2",
         "TEXT is the bare command (at most 255 bytes).\n", "setOptionParams (Java setOptionParams)", true,
         command_text<255>, [](const Invocation &inv) { return setOptionParams(data(inv), size(inv)); },
         "power on + esc set --hex 43 31"},
        {"zdw", "ack", "", "the zdw acknowledgement 04, sent with RTS raised (no CTS wait)", "",
         "doack_zdw (Java doAckzdw)", true, no_args, [](const Invocation &) { return doack_zdw(); },
         "power on + zdw ack"},
        {"zdw", "version", "", "the zdw version request, between two 1 s pauses",
         "A zdw engine answers on the data port.\n", "dogetzdwversion (Java doGetZdwVersion)", true, no_args,
         [](const Invocation &) { return dogetzdwversion(); }, "power on + zdw version"},
        {"minjie", "defaults", "", "the four minjie default commands, each with the RTS/CTS handshake", "",
         "dominjiedefaultset (Java dominjiedefaultset)", true, no_args,
         [](const Invocation &) { return dominjiedefaultset(); }, "power on + minjie defaults"},
        {"trigger-cmd", "", "ACTION TYPE", "the software trigger command, in a 64-byte block",
         "ACTION: start (0), stop (1) or any number (0 is the first form, anything else\n"
         "the second). TYPE: menu (3), dm30 (5) or a number: 3 and 6 are menu-command\n"
         "engines (16 54|55 0d 2e), 5 is DM30 (02 f4|f5 03), others get an all-zero block.\n",
         "triggerCmd (Java triggerCmd)", true, trigger_cmd_args,
         [](const Invocation &inv) { return triggerCmd(inv.number, inv.number2); },
         "power on + trigger-cmd start menu + trigger-cmd stop menu"},
    };
    return table;
}

// Names an op as the user types it: "ssi set", or just "read" when the op has no subcommand name.
std::string words(const Op &op) { return *op.name ? std::string(op.group) + " " + op.name : op.group; }

namespace {

// The C name of the first operation an op calls: "tesma_scan_powerOn".
std::string operation_name(const Op &op)
{
    // Cuts the operation text at the first blank or '/'. "tesma_scan_open_fd / tesma_scan_read
    // ..." gives "tesma_scan_open_fd", and "dodefaultset (Java doDefaultSet)" gives
    // "dodefaultset".
    std::string s = op.operation;
    return s.substr(0, s.find_first_of(" /"));
}

// In frame mode the text describes only the dry run. It leaves out read, the frame command itself
// and the output options, because parse_command_line reads no options in that mode.
std::string top_help(const std::string &prog, bool frame)
{
    std::string out;
    if (frame) {
        out += "usage: " + prog + " COMMAND [ARGS] [+ COMMAND [ARGS]]...\n"
               "Prints the bytes a command would send, the control-line requests it makes and\n"
               "its pauses, without opening any device: the command runs against simulated\n"
               "devices inside this process. Every command but read can be shown.\n\n";
    } else {
        out += "usage: " + prog + " COMMAND [ARGS] [+ COMMAND [ARGS]]...\n"
               "       " + prog + " frame COMMAND [ARGS]...\n"
               "Drives the terminal's scan engine through libnativeqscanner: the control lines\n"
               "on /dev/ominigp, commands on /dev/ttyHSL1 and the engine's data port.\n\n";
    }
    out += "Commands:\n";
    char line[160];
    for (const Group &g : kGroups) {
        if (frame && std::strcmp(g.name, "read") == 0)
            continue;
        // Names are padded to 13 columns so the summaries line up; snprintf cuts any line that
        // would pass the 160-byte buffer.
        std::snprintf(line, sizeof line, "  %-13s %s\n", g.name, g.summary);
        out += line;
    }
    if (!frame) {
        std::snprintf(line, sizeof line, "  %-13s %s\n", "frame", "print the bytes a command would send, opening nothing");
        out += line;
    }
    out += "\nJoin commands with a lone '+' to run them in order in one process.\n"
           "Byte lists are hex (8a 08 or 8a08); single numbers are decimal or 0x-hex.\n";
    if (!frame)
        out += "\nOptions, before the command:\n"
               "  --lib-output FILE  the library's own prints (\"Flags are 0.\", \"open uart\n"
               "                     error 2\", log lines on the desk) go to FILE; scanctl's\n"
               "                     stay on standard output (results) and standard error\n"
               "                     (messages)\n"
               "  --quiet-lib        the same, to /dev/null\n"
               "  --vcd FILE         a timing picture (VCD) of the lines scanctl set and the\n"
               "                     bytes it read, for GTKWave or PulseView\n"
               "\nExit status: 0 done, 1 an operation failed, 2 bad arguments. The library's own\n"
               "messages go to the Android log (tag tesma_scan).\n";
    out += "\nExamples:\n";
    if (frame)
        out += "  " + prog + " ssi set 8a 08\n"
               "  " + prog + " power on + trigger down\n";
    else
        out += "  " + prog + " power on + trigger down + read --count 13 --timeout 2 + trigger up\n"
               "  " + prog + " --quiet-lib power on + ssi get 8a + read --count 9 --timeout 2\n"
               "  " + prog + " frame ssi set 8a 08\n";
    out += "\n'" + prog + " COMMAND --help' tells more.\n";
    return out;
}

// The example of an op as prog shows it. `scanctl frame` shows the op's own
// part of the example chain (frames are shown one command at a time anyway,
// and read has none).
std::string example_line(const std::string &prog, const Op &op, bool frame)
{
    // Outside frame mode the whole example chain is shown. In frame mode it is reduced to the
    // first ' + ' part that is this op's own words, bare or followed by arguments.
    std::string ex = op.example;
    const std::string w = words(op);
    // The loop runs only when frame is true. It ends at the first match, or after the last part
    // with no match, and in that case ex keeps the full chain.
    for (std::string rest = ex; frame;) {
        std::size_t next = rest.find(" + ");
        std::string part = rest.substr(0, next);
        // The trailing blank in w + " " keeps "trigger up" from matching "trigger down". For
        // example, "power on + ssi get 8a + read ..." reduces to "ssi get 8a".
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

// One usage line per op in group help: the words and argument usage are padded to 32 columns, then
// the summary follows.
std::string op_line(const Op &op)
{
    std::string usage = words(op) + (*op.args ? std::string(" ") + op.args : "");
    char line[200];
    std::snprintf(line, sizeof line, "  %-32s %s\n", usage.c_str(), op.summary);
    return line;
}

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
    out += "Calls " + std::string(op.operation) + ".\n";
    out += "\nExample:\n" + example_line(prog, op, frame);
    return out;
}

bool is_help(const std::string &a) { return a == "--help" || a == "-h"; }

// Known means listed in kGroups, except that read is unknown in frame mode.
bool group_exists(const std::string &name, bool frame)
{
    for (const Group &g : kGroups)
        if (name == g.name)
            return !(frame && name == "read");
    return false;
}

// Parses one command (the words between '+').
bool parse_one(const Args &args, const std::string &prog, bool frame, Request &req, Invocation &inv,
               std::string &err)
{
    // Precondition: args is non-empty (parse_command_line rejects empty parts before calling
    // this).
    const std::string &group = args[0];
    if (!group_exists(group, frame)) {
        err = group == "read" && frame ? "read sends nothing: there is no frame to show"
                                       : "unknown command '" + group + "'";
        return false;
    }
    const Op *single = nullptr;
    // A group whose op has an empty name (read, trigger-cmd) is a single command. Its arguments
    // start at args[1], and no subcommand is looked up.
    for (const Op &op : ops())
        if (group == op.group && !*op.name)
            single = &op;

    const Op *op = single;
    std::size_t first_arg = 1;
    if (!single) {
        // A group with subcommands needs one. "ssi" alone is an error, while "ssi --help" gives
        // the group's help.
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
    Args rest(args.begin() + static_cast<long>(first_arg), args.end());
    // --help or -h anywhere among the op's arguments wins over argument checking. So "ssi set 8a
    // --help" shows help even though 8a lacks its value.
    for (const std::string &a : rest)
        if (is_help(a)) {
            req.kind = Request::Kind::Help;
            req.help = op_help(prog, *op, frame);
            return true;
        }
    inv.op = op;
    // inv.op is set before parsing, and the parser adds the invocation's bytes or numbers.
    if (!op->parse(rest, inv, err)) {
        err = words(*op) + ": " + err;
        // The hint is narrowed from the group to the full op words, so help can point at the exact
        // subcommand.
        req.hint = words(*op);
        return false;
    }
    return true;
}

} // namespace

bool parse_command_line(const Args &args, const std::string &prog, bool frame, Request &req, std::string &err)
{
    // The request is reset first, so no field from an earlier call survives.
    req = Request{};
    // options before the command
    std::size_t first = 0;
    // Options are read only outside frame mode and only before the command. The loop stops at the
    // first word that is not one of them, which leaves 'first' on the command.
    for (; first < args.size() && !frame; ++first) {
        if (args[first] == "--quiet-lib") {
            req.lib_output = "/dev/null";
        } else if (args[first] == "--lib-output") {
            if (first + 1 >= args.size() || args[first + 1].empty()) {
                err = "--lib-output needs a FILE";
                return false;
            }
            req.lib_output = args[++first];
        } else if (args[first] == "--vcd" || args[first].rfind("--vcd=", 0) == 0) {
            // Takes --vcd FILE or --vcd=FILE. A missing next word or an empty value after '='
            // leaves vcd empty, and that is reported just below.
            req.vcd = args[first] == "--vcd" ? (first + 1 < args.size() ? args[++first] : "") : args[first].substr(6);
            if (req.vcd.empty()) {
                err = "--vcd needs a FILE";
                return false;
            }
        } else if (args[first].rfind("--lib-output=", 0) == 0) {
            // The 13 characters cut here are exactly "--lib-output=".
            req.lib_output = args[first].substr(13);
            if (req.lib_output.empty()) {
                err = "--lib-output needs a FILE";
                return false;
            }
        } else {
            break;
        }
    }
    if (first >= args.size()) {
        err = "missing command";
        return false;
    }
    // A bare "help" is accepted as well as --help and -h, but only in the command position.
    if (is_help(args[first]) || args[first] == "help") {
        req.kind = Request::Kind::Help;
        req.help = top_help(prog, frame);
        return true;
    }
    // Any other word starting with "--" here is an option in the wrong place, or an unknown one,
    // rather than a command.
    if (args[first].rfind("--", 0) == 0 && args[first] != "--help") {
        err = "unknown option '" + args[first] + "'";
        return false;
    }
    // split at '+'
    std::vector<Args> parts(1);
    // Only a lone "+" word splits the line, so a '+' inside an argument stays part of it. Leading,
    // trailing or doubled '+' words leave an empty part, which is rejected below.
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
        // The hint names the first word of the failing command when that word is a known group,
        // and is empty otherwise. parse_one may narrow it further.
        if (!group_exists(part[0], frame) || part.size() < 2)
            req.hint = group_exists(part[0], frame) ? part[0] : "";
        else
            req.hint = part[0];
        if (!parse_one(part, prog, frame, req, inv, err))
            return false;
        // A help request anywhere in the chain ends parsing and replaces the run. Invocations
        // already pushed are left unused.
        if (req.kind == Request::Kind::Help)
            return true;
        // Only commands that parse fully are added, so one bad command fails the whole line. This
        // function itself runs nothing.
        req.chain.push_back(inv);
    }
    return true;
}

// Lowercase two-digit hex, separated by single spaces: {0x8a, 0x08} gives "8a 08", and n = 0 gives
// "". The 4-byte buffer holds " ff" and its terminator.
std::string hex(const std::uint8_t *p, std::size_t n)
{
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        out += b;
    }
    return out;
}

// ---- running -----------------------------------------------------------------------

namespace {

// g_out and g_err are set together, only after send_library_output_to fully succeeds. They then
// hold the copies of the original standard output and standard error.
std::FILE *g_out = nullptr; // set when the library's prints go aside
std::FILE *g_err = nullptr;

} // namespace

// scanctl's own output always goes through these functions, so it reaches the original streams
// even after descriptors 1 and 2 point at the library's file.
std::FILE *out() { return g_out ? g_out : stdout; }
std::FILE *err() { return g_err ? g_err : stderr; }

bool send_library_output_to(const std::string &path, std::string &why)
{
    // The library prints with printf/fprintf and (on the desk) the host log
    // writes to descriptor 2: they are the process's own standard output and
    // error, so those two descriptors move to the file and scanctl keeps
    // copies of the originals for itself.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    // Anything still buffered in stdout or stderr is flushed first, so it goes to its original
    // destination before the descriptors move.
    std::fflush(stdout);
    std::fflush(stderr);
    // The copies get descriptors 3 or above, so they cannot take slots 0 to 2. With close-on-exec
    // set, no child process inherits them.
    int own_out = fcntl(1, F_DUPFD_CLOEXEC, 3), own_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::FILE *o = own_out >= 0 ? fdopen(own_out, "w") : nullptr;
    std::FILE *e = own_err >= 0 ? fdopen(own_err, "w") : nullptr;
    if (o == nullptr || e == nullptr || dup2(file, 1) < 0 || dup2(file, 2) < 0) {
        why = std::string("cannot move the library's output: ") + std::strerror(errno);
        close(file);
        return false;
    }
    // Descriptors 1 and 2 now refer to the file, so the descriptor from open is no longer needed.
    close(file);
    // The copy of standard error is unbuffered, as stderr itself is, so messages appear at once.
    setvbuf(e, nullptr, _IONBF, 0);
    g_out = o;
    g_err = e;
    return true;
}

std::string data_port_path()
{
    // The simulated engine, preloaded on the desk, says where it published
    // its data port; on a terminal the engine answers on its UART.
    using Fn = const char *(*)();
    // RTLD_DEFAULT searches every object already loaded in the process. The symbol resolves only
    // when the simulator is present, and a null or empty path falls through to the UART.
    if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "scansim_data_port")))
        if (const char *path = fn(); path && *path)
            return path;
    return "/dev/ttyHSL1";
}

namespace {

// Prints one read: a time stamp, then hex and ASCII, 16 bytes a line.
void print_chunk(double t, const std::uint8_t *p, std::size_t n)
{
    // t is seconds since the read began, with millisecond precision.
    std::fprintf(out(), "[+%.3f s] %zu byte%s\n", t, n, n == 1 ? "" : "s");
    for (std::size_t off = 0; off < n; off += 16) {
        std::size_t k = std::min<std::size_t>(16, n - off);
        std::string h = hex(p + off, k);
        std::string a;
        for (std::size_t i = 0; i < k; ++i)
            a += (p[off + i] >= 0x20 && p[off + i] < 0x7F) ? static_cast<char>(p[off + i]) : '.';
        // The 47 columns fit 16 bytes as "xx " triples minus the last blank, so the ASCII column
        // lines up even on a short final line. The flush shows data live while the read waits.
        std::fprintf(out(), "  %-47s  |%s|\n", h.c_str(), a.c_str());
    }
    std::fflush(out());
}

// Opens the port, then prints each chunk the library returns. The loop stops at --count, a stop
// signal, the timeout or a read error. Stop signals and timeouts do not interrupt the read
// directly: a watcher thread closes the channel, and the blocked tesma_scan_read returns -1.
// Returns kExitOk or kExitFailed.
int run_read(const Invocation &inv)
{
    const std::string path = inv.path.empty() ? data_port_path() : inv.path;
    scan_channel *channel = tesma_scan_open_fd(path.c_str(), inv.baud, 0);
    if (channel == nullptr) {
        std::fprintf(err(),
                     "scanctl: read: failed at tesma_scan_open_fd: %s could not be opened and set up at %d baud "
                     "(the library's messages in the log say why)\n",
                     path.c_str(), inv.baud);
        return kExitFailed;
    }

    // Ctrl-C and the timeout reach a watcher thread, which closes the channel:
    // the blocked read wakes up as an app's reader does on closeSerialFd.
    sigset_t stop_signals, old_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // SIGINT and SIGTERM are blocked before signalfd and before the watcher starts, and the
    // watcher inherits the mask. With every thread blocking them, the signals stay pending for the
    // signalfd instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);
    int sig_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    int done_pipe[2];
    // If either setup step fails, the channel is closed and the old mask restored before
    // returning.
    if (sig_fd < 0 || pipe2(done_pipe, O_CLOEXEC) != 0) {
        std::fprintf(err(), "scanctl: read: cannot set up the stop signals: %s\n", std::strerror(errno));
        tesma_scan_close_fd(channel);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        return kExitFailed;
    }
    enum { kByCount, kBySignal, kByTimeout, kByError };
    // ended_by records why the read stopped; it stays kByCount when the count was reached or the
    // data port closed on its own. closing lets the main loop tell a -1 caused by the watcher's
    // close from a failing read. Both are atomic because the two threads share them.
    std::atomic<int> ended_by{kByCount};
    std::atomic<bool> closing{false};
    // Seconds are rounded to the nearest millisecond: 2 gives 2000, 1.2345 gives 1235. With no
    // timeout, -1 makes poll wait without limit.
    int timeout_ms = inv.timeout_s > 0 ? static_cast<int>(inv.timeout_s * 1000 + 0.5) : -1;
    std::thread watcher([&] {
        // The watcher waits for a stop signal, the timeout, or the byte on done_pipe that the main
        // thread writes once its loop ends. Whichever comes first, it closes the channel.
        pollfd p[2] = {{sig_fd, POLLIN, 0}, {done_pipe[0], POLLIN, 0}};
        int r;
        // EINTR only restarts the wait, and it restarts with the full timeout_ms again.
        do
            r = poll(p, 2, timeout_ms);
        while (r < 0 && errno == EINTR);
        // A zero result means neither descriptor became ready before timeout_ms.
        if (r == 0)
            ended_by = kByTimeout;
        else if (p[0].revents & POLLIN) {
            signalfd_siginfo info;
            (void)!read(sig_fd, &info, sizeof info); // taken: it must not fire once unblocked
            ended_by = kBySignal;
        }
        // closing is set before the close, so the main loop already sees it when the close wakes
        // its read with -1.
        closing = true;
        tesma_scan_close_fd(channel);
    });

    // The Ctrl-C hint appears only when nothing else would end the read.
    std::fprintf(err(), "reading %s at %d baud%s\n", path.c_str(), inv.baud,
                 inv.count || timeout_ms > 0 ? "" : " (Ctrl-C to stop)");
    auto start = std::chrono::steady_clock::now();
    long total = 0;
    int reads = 0;
    int last = 0;
    unsigned char buf[4096];
    for (;;) {
        // A positive result is a byte count. 0, -1 and -2 end the loop, and are sorted out after
        // it.
        last = tesma_scan_read(channel, buf, sizeof buf);
        if (last <= 0)
            break;
        // The bytes go to the VCD timing record together with the baud rate.
        vcd_record::bytes_read(buf, static_cast<std::size_t>(last), inv.baud);
        ++reads;
        total += last;
        print_chunk(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), buf,
                    static_cast<std::size_t>(last));
        // The count is checked only after a whole chunk is printed, so the total may pass it. For
        // example, --count 13 with one 20-byte chunk prints all 20.
        if (inv.count && total >= inv.count)
            break;
    }
    // -1 is the close unless nobody closed: then the port's read failed
    if (last == -2 || last == 0 || (last == -1 && !closing))
        ended_by = kByError;
    (void)!write(done_pipe[1], "x", 1);
    // Cleanup order matters: the watcher must finish its close before the descriptors it polls are
    // closed and before the signal mask is restored.
    watcher.join();
    close(sig_fd);
    close(done_pipe[0]);
    close(done_pipe[1]);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    std::fprintf(err(), "read: %ld byte%s in %d read%s\n", total, total == 1 ? "" : "s", reads, reads == 1 ? "" : "s");
    // 0 and -2, and a -1 that no close caused, count as failures of the port. The message maps
    // each code to a reason.
    if (ended_by == kByError) {
        std::fprintf(err(), "scanctl: read: failed at tesma_scan_read (returned %d: %s)\n", last,
                     last == 0 ? "the port reported end of data"
                     : last == -1 ? "reading the port failed"
                                  : "the wait for data failed");
        return kExitFailed;
    }
    // A timeout fails only when --count was given and not reached. Without --count, a timeout or
    // Ctrl-C is the normal end of a read.
    if (ended_by == kByTimeout && inv.count && total < inv.count) {
        std::fprintf(err(), "scanctl: read: timed out after %g s with %ld of %ld bytes from %s\n", inv.timeout_s,
                     total, inv.count, path.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

int run(const Invocation &inv)
{
    const Op &op = *inv.op;
    vcd_record::command_started(inv);
    // Library calls report 0 on success. For read, run_read's exit code is turned into the same
    // form (0 or -1), so the VCD record sees one kind of result for every op.
    int rc = op.call ? op.call(inv) : run_read(inv) == kExitOk ? 0 : -1;
    vcd_record::command_ended(inv, rc);
    // read prints its own messages and summary, so it gets no "ok" line here.
    if (!op.call)
        return rc == 0 ? kExitOk : kExitFailed;
    if (rc == 0) {
        std::fprintf(out(), "%s: ok\n", words(op).c_str());
        std::fflush(out());
        return kExitOk;
    }
    // Pending results on out() are flushed before the error is written, so the two streams stay in
    // order when they share a terminal.
    std::fflush(out());
    std::fprintf(err(),
                 "scanctl: %s: failed at %s (returned %d); the library's messages in the log (tag tesma_scan) "
                 "say why\n",
                 words(op).c_str(), operation_name(op).c_str(), rc);
    return kExitFailed;
}

} // namespace scanctl
