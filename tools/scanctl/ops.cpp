// The command table: every command's words, help, argument parser and the
// library call(s) it makes, with the argument helpers they share.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "nativeqscanner.h"
#include "params.h"
#include "profile.h"

namespace scanctl {

using Bytes = std::vector<std::uint8_t>;

// Parses a whole decimal or 0x-hex integer in [lo, hi]. For example, "0x8a" in 0..255 gives 138,
// "256" fails, and "010" is ten because the base is never 8.
bool parse_number(const std::string &text, long lo, long hi, long &out)
{
    if (text.empty())
        return false;
    // "0x" alone is too short to count as hex, and base 10 then stops at the x, so it fails.
    bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, is_hex ? 16 : 10);
    // errno catches values outside long's range. A leading '-' is refused outright when lo is not
    // negative, which also rejects "-0".
    if (errno != 0 || *end != '\0' || (text[0] == '-' && lo >= 0) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool parse_seconds(const std::string &text, double &out)
{
    char *end = nullptr;
    double s = std::strtod(text.c_str(), &end);
    // !(s > 0) refuses zero, negative values and NaN, and the 86400 cap refuses infinity. For
    // example, "2.5" is accepted and "0" is not.
    if (text.empty() || *end != '\0' || !(s > 0) || s > 86400)
        return false;
    out = s;
    return true;
}

namespace {

// Returns -1 for anything that is not a hex digit, and callers treat that as a failed pair.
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
    // Bytes from every token are appended to out in order. For example, "8a" and "0x8a08" give 8a
    // 8a 08.
    for (const std::string &token : tokens) {
        std::string t = token;
        // Only a prefix followed by digits is stripped. "0x" alone stays as it is and then fails
        // on the x.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            t = t.substr(2);
        // An odd digit count such as "8" or "8a0" is refused before any pair is read.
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

// Used by commands that take no words. The first extra word is named in the error.
bool no_args(const Args &args, Invocation &, std::string &err)
{
    if (!args.empty()) {
        err = "unexpected argument '" + args[0] + "'";
        return false;
    }
    return true;
}

// Min and Max bound the total byte count after every token is parsed, not the number of tokens.
// For example, "8a08 f0" counts as three bytes.
template <std::size_t Min, std::size_t Max>
bool hex_list(const Args &args, Invocation &inv, std::string &err)
{
    if (args.empty()) {
        err = "needs parameter bytes in hex";
        return false;
    }
    if (!parse_hex_tokens(args, inv.bytes, err))
        return false;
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
    // Precondition: i < bytes.size(). On failure number holds the prefix alone, which the callers
    // put into their error text.
    number = hex(&bytes[i], 1);
    if (is_bank_prefix(bytes[i])) {
        if (i + 1 >= bytes.size())
            return false;
        // A bank prefix and the byte after it form one number. For example, f2 b1 gives "f2b1",
        // and i moves on by two.
        number = hex(&bytes[i], 1) + hex(&bytes[i + 1], 1);
        ++i;
    }
    ++i;
    return true;
}

// ssi get: parameter names (params.cpp), or numbers, each whole.
bool param_numbers(const Args &given, Invocation &inv, std::string &err)
{
    Args args = given;
    // Option parsing works on a copy so that the --profile words can be removed. A negative result
    // is an error already described in err; a positive one means --profile was given.
    int profile = profile::take_options(args, inv, err);
    if (profile < 0)
        return false;
    // A nonzero result means the names parser handled the words: positive for success, negative
    // for failure with err set. Zero falls through to hex numbers.
    if (int named = named::parse_get(args, inv, err))
        return named > 0;
    // --profile is only allowed with names or all, so raw numbers given with it are refused here.
    if (profile) {
        err = "--profile takes parameter names or all";
        return false;
    }
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // Only checks that every prefix has its byte. inv.bytes is left whole, in the order given, for
    // getProperties.
    for (std::size_t i = 0; i < inv.bytes.size();)
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it (e.g. " + number + "b1)";
            return false;
        }
    return true;
}

// ssi set: NAME=VALUE settings (params.cpp), or NUM VALUE pairs, every number with its value.
bool param_settings(const Args &args, Invocation &inv, std::string &err)
{
    // Same rule as in param_numbers: a nonzero result from the names parser is final, and zero
    // means hex pairs follow.
    if (int named = named::parse_set(args, inv, err))
        return named > 0;
    if (!hex_list<1, 250>(args, inv, err))
        return false;
    std::string number;
    // take_param_number moves i past the number, the check below needs a value byte there, and the
    // loop's ++i skips it. Tracing 8a 08 f2 b1 4a: 8a at 0 with value at 1, then f2b1 at 2..3 with
    // value at 4, ending at 5.
    for (std::size_t i = 0; i < inv.bytes.size(); ++i) {
        if (!take_param_number(inv.bytes, i, number)) {
            err = "bank prefix " + number + " needs the parameter number after it, then a value";
            return false;
        }
        // For example, "8a" alone, or "8a 08 8b", leaves a number with no byte after it.
        if (i >= inv.bytes.size()) {
            err = "parameter " + number + " has no value (the bytes are NUM VALUE pairs, e.g. 8a 08)";
            return false;
        }
    }
    return true;
}

// A single word from 0 to 255, decimal or 0x-hex, stored in inv.number for trigger-mode and nak.
bool one_byte_number(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 1) {
        // With more than one word, the error names the second word.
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
    // --hex is only recognised as the first word, and every word after it is parsed as hex bytes.
    if (args[0] == "--hex") {
        Args rest(args.begin() + 1, args.end());
        if (rest.empty()) {
            err = "--hex needs bytes";
            return false;
        }
        if (!parse_hex_tokens(rest, inv.bytes, err))
            return false;
    } else {
        // A TEXT with blanks arrives as several words unless it is quoted, so more than one word
        // is refused rather than joined.
        if (args.size() != 1) {
            err = "takes one TEXT; quote it if it holds blanks";
            return false;
        }
        // The characters are copied as raw bytes, with no terminator added.
        inv.bytes.assign(args[0].begin(), args[0].end());
    }
    // Checked after either form, so --hex is bound by the same Max: 60 for menu and dm30 set, 255
    // for esc set.
    if (inv.bytes.size() > Max) {
        err = "takes at most " + std::to_string(Max) + " bytes, not " + std::to_string(inv.bytes.size());
        return false;
    }
    return true;
}

// Fills inv.number with the action and inv.number2 with the type, each a full int.
bool trigger_cmd_args(const Args &args, Invocation &inv, std::string &err)
{
    if (args.size() != 2) {
        err = args.size() < 2 ? "needs ACTION and TYPE" : "unexpected argument '" + args[2] + "'";
        return false;
    }
    long v;
    // The words start and stop map to 0 and 1. Any other word must be a number in int's range,
    // decimal or 0x-hex, and it may be negative.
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
    // A family name counts only when that family has a nonzero trigger_type. Any other name falls
    // to number parsing and is refused with the list of names that do count.
    if (const families::Family *f = families::find(args[1]); f && f->trigger_type != 0)
        inv.number2 = f->trigger_type;
    else if (parse_number(args[1], -2147483647L - 1, 2147483647L, v))
        inv.number2 = static_cast<int>(v);
    else {
        err = "TYPE '" + args[1] + "' is not " + families::trigger_names() + " or a number";
        return false;
    }
    return true;
}



// data() and size() adapt inv.bytes to the pointer-and-int-length form that the library calls
// take. The byte limits above keep the size well inside int.
const std::uint8_t *data(const Invocation &inv) { return inv.bytes.data(); }
int size(const Invocation &inv) { return static_cast<int>(inv.bytes.size()); }
} // namespace

// Builds the table once, on the first call, as a function-local static, and every later call
// returns the same vector.
const std::vector<Op> &ops()
{
    // Group and name are a command's words, and an empty name makes a one-word command. Every
    // entry whose flag after the operation text is true has a library call in the slot after its
    // parser. The five with false (read, monitor, status, doctor, ssi params) leave that slot null
    // and name a runner after their example instead. read and monitor share run_read and differ
    // only by their parser. The last field or fields give the devices an entry touches, and for
    // the four power and trigger entries a pair.
    static const std::vector<Op> table = {
        {"power", "on", "", "power line 98 high, wake line 66 high, trigger line 62 low", "",
         "tesma_scan_powerOn (Java openScan)", true, no_args, [](const Invocation &) { return tesma_scan_powerOn(); },
         "power on", nullptr, kGpioDevice, {1, 0}},
        {"power", "off", "", "power line 98 low", "", "tesma_scan_powerOff (Java closeScan)", true, no_args,
         [](const Invocation &) { return tesma_scan_powerOff(); }, "power on + power off",
         nullptr, kGpioDevice, {0, -1}},
        {"trigger", "down", "", "press the trigger: line 62 high; the engine reads a code", "",
         "tesma_scan_trigger_down (Java scanDown)", true, no_args,
         [](const Invocation &) { return tesma_scan_trigger_down(); },
         "power on + trigger down + read --count 13 --timeout 2 + trigger up", nullptr, kGpioDevice, {-1, 1}},
        {"trigger", "up", "", "release the trigger: line 62 low", "", "tesma_scan_trigger_up (Java scanUp)", true,
         no_args, [](const Invocation &) { return tesma_scan_trigger_up(); }, "power on + trigger down + trigger up",
         nullptr, kGpioDevice, {-1, 0}},
        {"read", "", "[PATH] [--baud N] [--count N | --packets N] [--timeout SEC] [--charset NAME] [--raw]",
         "read the data port and print what arrives, decoded",
         "PATH is the data port, opened raw 8N1 at --baud (default 9600). Without PATH:\n"
         "the simulated engine's data port when the simulator is loaded (on the desk),\n"
         "else " SCANCTL_UART_PATH ", the engine's UART on the terminal.\n"
         "Each SSI packet is shown by name with its status bits, data and checksum\n"
         "verdict (good, or BAD with the expected value); menu-command and DM30 codes\n"
         "with their framing; other codes as text. --raw shows hex and ASCII instead.\n"
         "A code with bytes above 7F or ECIs also shows its text in the terminal's\n"
         "charset, the charset named: under ECI each part in its ECI's charset;\n"
         "without, UTF-8 where the bytes are, else --charset NAME (GB18030, ...),\n"
         "else ISO-8859-1.\n"
         "Reads until Ctrl-C, until --count bytes or --packets packets and codes have\n"
         "arrived, or until --timeout seconds have passed; a timeout short of --count\n"
         "or --packets is a failure. Ctrl-C and the timeout end the read by closing\n"
         "the channel, which wakes the blocked read exactly as closeSerialFd does.\n",
         "tesma_scan_open_fd / tesma_scan_read / tesma_scan_close_fd (Java openSerialFd, serialRead, closeSerialFd)",
         false, read_args, nullptr, "power on + ssi set 8a 08 + ssi get 8a + read --packets 2 --timeout 2", run_read},
        {"monitor", "", "[PATH] [--baud N] [--duration SEC] [--packets N] [--charset NAME] [--raw]",
         "watch the data port, decoded, until Ctrl-C or --duration ends",
         "The same view as read; the end of --duration is not a failure.\n",
         "tesma_scan_open_fd / tesma_scan_read / tesma_scan_close_fd (Java openSerialFd, serialRead, closeSerialFd)",
         false, monitor_args, nullptr, "power on + trigger down + monitor --duration 0.5", run_read},
        {"status", "", "", "what can be seen from a shell: devices, modem lines, the simulated engine",
         "The GPIO device and the UART: present and openable (else the errno text and\n"
         "the permission bits), whether another process holds them; the UART's modem\n"
         "lines RTS, CTS, DTR, DSR and CD; on the desk the simulated engine's family and\n"
         "control lines. Exit 0 when it could look, whatever it saw.\n",
         "none (it opens the devices itself)", false, no_args, nullptr, "status", run_status},
        {"doctor", "", "[--family F] [PATH] [--baud N] [--wait SEC]",
         "walk a command's path and name the first step that fails",
         "Steps: the devices open; power on; the command port opens; CTS comes within\n"
         "its wait; the engine answers a request that changes nothing (SSI: parameter\n"
         "8a; zdw: the version; unanswered, the other one follows: an answer names\n"
         "the family; for the families that never answer, an ssi and a zdw request\n"
         "must go unanswered); a trigger press yields a code within --wait\n"
         "seconds (default 3); menu and DM30 engines get their trigger command.\n"
         "F: ssi (default), menu, dm30, esc, zdw, minjie. PATH, --baud: the data port.\n"
         "Unreadable bytes are skipped, a -2 from the read is read again. The engine\n"
         "is left powered. Exit status, one per verdict:\n"
         "  0 works, 3 a device is missing or cannot be opened, 4 not powered,\n"
         "  5 the command port does not open, 6 CTS never came, 7 wrong family or baud\n"
         "  rate (bytes came, but not this family's), 8 engine silent, 9 no code from\n"
         "  a trigger press, 10 the data port hung up, 11 the engine is set not to read\n"
         "  (SSI: its settings, asked after the answer, name the setting and its fix).\n",
         "tesma_scan_powerOn, getProperties or dogetzdwversion, tesma_scan_trigger_down / up", false, doctor_args,
         nullptr, "doctor", run_doctor, kGpioDevice | kUartDevice},
        {"ssi", "lock", "", "SCAN_DISABLE: the engine stops reading codes", "", "tesma_scan_lock (Java lockTriggle)",
         true, no_args, [](const Invocation &) { return tesma_scan_lock(); },
         "power on + ssi lock + read --count 6 --timeout 2", nullptr, kGpioDevice | kUartDevice},
        {"ssi", "unlock", "", "SCAN_ENABLE: the engine reads codes again", "", "tesma_scan_unlock (Java unlockTriggle)",
         true, no_args, [](const Invocation &) { return tesma_scan_unlock(); },
         "power on + ssi lock + ssi unlock + trigger down + read --count 25 --timeout 2",
         nullptr, kGpioDevice | kUartDevice},
        {"ssi", "defaults", "", "PARAM_DEFAULTS, then the library's permanent default parameters",
         "Takes a little over a second (a 1 s pause between the two frames). Among the\n"
         "defaults, parameter ee = 01 makes the engine send codes as DECODE_DATA packets.\n",
         "dodefaultset (Java doDefaultSet)", true, no_args, [](const Invocation &) { return dodefaultset(); },
         "power on + ssi defaults + read --count 12 --timeout 3", nullptr, kGpioDevice | kUartDevice},
        {"ssi", "get", "NAME... | all | NUM... [--profile [--output FILE]]",
         "PARAM_REQUEST for parameters by name, all of them, or numbers in hex",
         "NAME is a parameter's name (scanctl ssi params lists them): trigger_mode,\n"
         "data_matrix, ... all asks for every parameter (fe). NUM: hex bytes, numbers\n"
         "above ef with their prefix (f024, f804e6). 1 to 250 bytes. The engine answers\n"
         "on the data port; chain a read to see it, the values named.\n"
         "--profile (with names or all): reads the answer itself and writes it as a\n"
         "profile that ssi apply takes back (all: every parameter of the table), on\n"
         "standard output or with --output in FILE; its report goes to standard error.\n",
         "getProperties (Java getProperties)", true, param_numbers,
         [](const Invocation &inv) { return getProperties(data(inv), size(inv)); },
         "power on + ssi get trigger_mode data_matrix + read --packets 1 --timeout 2", nullptr,
         kGpioDevice | kUartDevice},
        {"ssi", "set", "NAME=VALUE... | NUM VALUE...", "PARAM_SEND, permanent: settings by name, or hex pairs",
         "NAME=VALUE: a parameter's name and a value it takes, by its name (on, off,\n"
         "host), as a number, or for times in seconds (decode_session_timeout=2.5s);\n"
         "a value it does not take is refused with what it takes. NUM VALUE: the bytes\n"
         "follow the beep code unchanged: 8a 08 sets the trigger mode to 8, f2b1 4a a\n"
         "parameter of bank f2. Every number needs its value. 1 to 250 bytes.\n",
         "setProperties (Java setProperties)", true, param_settings,
         [](const Invocation &inv) { return setProperties(data(inv), size(inv)); },
         "power on + ssi set trigger_mode=host data_matrix=off + read --count 6 --timeout 2", nullptr,
         kGpioDevice | kUartDevice},
        {"ssi", "apply", "FILE", "PARAM_SEND, permanent: the settings of a profile file",
         "FILE holds name = value lines, one parameter each, with the values ssi set\n"
         "takes, and # comments (docs/profiles.md); raw N sends a value the table does\n"
         "not give as it is. Every line is checked before anything is sent: a bad file\n"
         "is refused with each bad line and why. The settings go out in as few\n"
         "setProperties as whole pairs within 250 bytes allow. ssi get all --profile\n"
         "writes such a file.\n",
         "setProperties (Java setProperties)", true, profile::parse_apply, profile::apply,
         "power on + ssi apply <(printf 'trigger_mode = host\\ncode_39 = off\\n') + read --count 6 --timeout 2", nullptr,
         kGpioDevice | kUartDevice},
        {"ssi", "params", "", "the SSI parameters scanctl knows by name, with defaults and values",
         "From the project's parameter table: the number as sent, the name, the factory\n"
         "default (unknown where public sources do not agree on it: ask the engine), the\n"
         "kind of value and the values it takes.\n",
         "none (it prints the table)", false, no_args, nullptr, "ssi params", named::print_table},
        {"ssi", "trigger-mode", "MODE", "PARAM_SEND, temporary: parameter 8a (trigger mode) = MODE (0..255)", "",
         "setTriggerMode (Java setTriggerMode)", true, one_byte_number,
         [](const Invocation &inv) { return setTriggerMode(inv.number); }, "power on + ssi trigger-mode 8",
         nullptr, kGpioDevice | kUartDevice},
        {"ssi", "ack", "", "CMD_ACK: acknowledge the engine's last message", "", "doack (Java doAck)", true, no_args,
         [](const Invocation &) { return doack(); }, "power on + ssi ack", nullptr, kUartDevice},
        {"ssi", "nak", "CAUSE", "CMD_NAK with a cause byte (0..255)", "", "donack (Java doNack)", true,
         one_byte_number, [](const Invocation &inv) { return donack(inv.number); }, "power on + ssi nak 1",
         nullptr, kUartDevice},
        {"menu", "defaults", "", "the menu-command default sequence (16 commands)", "",
         "dohonywareset (Java dohonywareset)", true, no_args, [](const Invocation &) { return dohonywareset(); },
         "power on + menu defaults", nullptr, kUartDevice},
        {"menu", "set", "TEXT | --hex BYTES...", "one menu command, 16 4d 0d TEXT 2e, in a 64-byte block",
         "TEXT is the bare command (at most 60 bytes), e.g. TRGSTO5000.\n", "setHWProperties (Java setHWProperties)",
         true, command_text<60>, [](const Invocation &inv) { return setHWProperties(data(inv), size(inv)); },
         "power on + menu set TRGSTO5000", nullptr, kUartDevice},
        {"dm30", "defaults", "", "the DM30 default sequence (7 commands)", "",
         "resetDM30Scanner (Java resetDM30Scanner)", true, no_args,
         [](const Invocation &) { return resetDM30Scanner(); }, "power on + dm30 defaults", nullptr, kUartDevice},
        {"dm30", "set", "TEXT | --hex BYTES...", "one DM30 command, 02 f0 03 TEXT 2e, in a 64-byte block",
         "TEXT is the bare command (at most 60 bytes), e.g. 0E0105.\n", "setDM30Properties (Java setDM30Properties)",
         true, command_text<60>, [](const Invocation &inv) { return setDM30Properties(data(inv), size(inv)); },
         "power on + dm30 set 0E0105", nullptr, kUartDevice},
        {"esc", "defaults", "", "the ESC-command default sequence (5 commands)", "", "doopticonset (Java doopticonset)",
         true, no_args, [](const Invocation &) { return doopticonset(); }, "power on + esc defaults",
         nullptr, kUartDevice},
        {"esc", "set", "TEXT | --hex BYTES...", "one ESC command, 1b TEXT 0d, in a 257-byte block, then Z2",
         "TEXT is the bare command (at most 255 bytes).\n", "setOptionParams (Java setOptionParams)", true,
         command_text<255>, [](const Invocation &inv) { return setOptionParams(data(inv), size(inv)); },
         "power on + esc set --hex 43 31", nullptr, kUartDevice},
        {"zdw", "ack", "", "the zdw acknowledgement 04, sent with RTS raised (no CTS wait)", "",
         "doack_zdw (Java doAckzdw)", true, no_args, [](const Invocation &) { return doack_zdw(); },
         "power on + zdw ack", nullptr, kUartDevice},
        {"zdw", "version", "", "the zdw version request, between two 1 s pauses",
         "A zdw engine answers on the data port.\n", "dogetzdwversion (Java doGetZdwVersion)", true, no_args,
         [](const Invocation &) { return dogetzdwversion(); }, "power on + zdw version", nullptr, kUartDevice},
        {"minjie", "defaults", "", "the four minjie default commands, each with the RTS/CTS handshake", "",
         "dominjiedefaultset (Java dominjiedefaultset)", true, no_args,
         [](const Invocation &) { return dominjiedefaultset(); }, "power on + minjie defaults", nullptr, kUartDevice},
        {"trigger-cmd", "", "ACTION TYPE", "the software trigger command, in a 64-byte block",
         "ACTION: start (0), stop (1) or any number (0 is the first form, anything else\n"
         "the second). TYPE: menu (3), dm30 (5) or a number: 3 and 6 are menu-command\n"
         "engines (16 54|55 0d 2e), 5 is DM30 (02 f4|f5 03), others get an all-zero block.\n",
         "triggerCmd (Java triggerCmd)", true, trigger_cmd_args,
         [](const Invocation &inv) { return triggerCmd(inv.number, inv.number2); },
         "power on + trigger-cmd start menu + trigger-cmd stop menu", nullptr, kUartDevice},
    };
    return table;
}

// name is a C string, so its first character tells a one-word command. For example, "read" stays
// "read" and group "ssi" with name "get" gives "ssi get".
std::string words(const Op &op) { return *op.name ? std::string(op.group) + " " + op.name : op.group; }

std::string operation_name(const Op &op)
{
    std::string s = op.operation;
    // Keeps the operation text up to its first blank or slash. For example, "tesma_scan_open_fd /
    // ..." gives "tesma_scan_open_fd" and "none (it prints the table)" gives "none". With neither
    // present, npos keeps the whole string.
    return s.substr(0, s.find_first_of(" /"));
}

} // namespace scanctl
