// The doctor's look at how an SSI engine is set. See doctor_settings.h.
#include "doctor_settings.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>

#include "facts.h"
#include "params.h"
#include "ssi_parameters.h"
#include "ssi_text.h"

namespace scanctl::doctor_settings {

namespace sp = nqs::ssiparams;

namespace {

// The settings beside the symbology enables that decide whether and how a
// working engine reads.
constexpr std::array<const char *, 6> kAlsoAsked{"trigger_mode", "decode_session_timeout", "transmit_no_read",
                                                 "decode_data_packet_format", "transmit_code_id",
                                                 "software_handshaking"};

// Tested on the status byte, bytes[3]: while a PARAM_SEND packet carries it, answered keeps
// waiting and gathered_param_send keeps joining.
constexpr std::uint8_t kContinuation = 0x02; // SSI status bit: more packets follow

bool is_param_send(const Decoded &d)
{
    // Six bytes at least, so the length at bytes[0], the status at bytes[3] and the first packet's
    // data at bytes[5] can be read without further checks.
    return d.kind == Decoded::Kind::Ssi && d.checksum_ok && d.opcode == ssi::kParamSend && d.bytes.size() >= 6;
}

// "Trigger Mode: level" for a number and value the table knows
std::string shown(int number, int value)
{
    // Keeps describe's text without its first two characters and its last one; a text of three
    // characters or fewer yields "".
    std::string d = named::describe(number, value);
    return d.size() > 3 ? d.substr(2, d.size() - 3) : "";
}

} // namespace

std::vector<std::uint8_t> request()
{
    std::vector<std::uint8_t> out;
    // Only the first wire_size() bytes of the parameter's wire form are appended.
    auto add = [&](const sp::Parameter &p) { out.insert(out.end(), p.wire.begin(), p.wire.begin() + p.wire_size()); };
    // Symbology enables are the entries with a code_type of zero or more, the same test read uses
    // to count them.
    for (const sp::Parameter &p : sp::table)
        if (p.code_type >= 0)
            add(p);
    // A name that find_name does not know is left out of the request.
    for (const char *name : kAlsoAsked)
        if (const sp::Parameter *p = sp::find_name(name))
            add(*p);
    return out;
}

bool answered(std::span<const Decoded> items)
{
    for (const Decoded &d : items) {
        // A refusal also ends the wait; read then finds no PARAM_SEND, so the settings stay
        // unknown.
        if (d.kind == Decoded::Kind::Ssi && d.checksum_ok && d.opcode == ssi::kCmdNak)
            return true;
        if (is_param_send(d) && !(d.bytes[3] & kContinuation))
            return true;
    }
    return false;
}

std::vector<std::uint8_t> gathered_param_send(std::span<const Decoded> items)
{
    std::vector<std::uint8_t> out;
    bool first = true;
    for (const Decoded &d : items) {
        if (!is_param_send(d))
            continue;
        // bytes[0] is the length up to the checksum: a first packet with length 9 gives bytes 5 to
        // 8, a later one bytes 4 to 8. A packet no longer than its header adds nothing but still
        // counts as the first.
        const std::size_t len = d.bytes[0];
        // the data between the four header bytes and the checksum; the beep
        // code leads the first packet only
        const std::size_t from = first ? 5 : 4;
        if (len > from)
            out.insert(out.end(), d.bytes.begin() + static_cast<long>(from), d.bytes.begin() + static_cast<long>(len));
        first = false;
        // Stops at the last packet, so a later PARAM_SEND in the same items is not joined to this
        // answer.
        if (!(d.bytes[3] & kContinuation))
            break;
    }
    return out;
}

Settings read(std::span<const Decoded> items)
{
    Settings s;
    const std::vector<std::uint8_t> list = gathered_param_send(items);
    for (const ParamPair &pair : param_pairs(list, true)) {
        const sp::Parameter *p = sp::find(pair.number);
        // Numbers the table does not know, and negative values, are skipped without marking the
        // settings known.
        if (!p || pair.value < 0)
            continue;
        s.known = true;
        // Symbology enables are only counted and listed, not put in the summary; one whose default
        // is nonzero and that is 0 now goes to off_by_choice.
        if (p->code_type >= 0) {
            ++s.symbologies;
            if (pair.value == 0) {
                s.off.push_back(p->name);
                if (p->default_value != 0)
                    s.off_by_choice.push_back(p->name);
            }
            continue;
        }
        if (p->name == std::string_view("trigger_mode"))
            s.trigger_mode = pair.value;
        else if (p->name == std::string_view("transmit_no_read"))
            s.no_read = pair.value;
        s.summary += (s.summary.empty() ? "" : ", ") + shown(pair.number, pair.value);
    }
    // With 20 enables of which 3 are off, this appends "17 of 20 symbologies on".
    if (s.known)
        s.summary += (s.summary.empty() ? "" : "; ") + std::to_string(s.symbologies - s.off.size()) + " of " +
                     std::to_string(s.symbologies) + " symbologies on";
    return s;
}

std::string simulated_mode()
{
    using ModeFn = const char *(*)();
    // The symbol is looked up again on each call; on a terminal it is absent, so the mode is "".
    auto mode = reinterpret_cast<ModeFn>(dlsym(RTLD_DEFAULT, "scansim_mode"));
    const char *m = mode ? mode() : nullptr;
    return m ? m : "";
}

std::string set_not_to_read(const Settings &s, const std::string &mode)
{
    // Checked before s.known, so disabled scanning is reported even when no settings answer came.
    if (mode.find("scanning disabled") != std::string::npos)
        return "scanning is disabled (SCAN_DISABLE): the engine ignores the trigger; 'scanctl ssi unlock' "
               "enables it";
    if (!s.known)
        return "";
    // Every enable off outranks the list below; enables that are off and also off by default are
    // never reported.
    if (s.symbologies > 0 && s.off.size() == static_cast<std::size_t>(s.symbologies))
        return "every symbology is off: the engine reads no code at all; 'scanctl ssi defaults' turns them on "
               "again (or 'scanctl ssi set code_128=on' one of them)";
    if (!s.off_by_choice.empty()) {
        std::string names, fix;
        for (const std::string &n : s.off_by_choice) {
            names += (names.empty() ? "" : ", ") + n;
            fix += " " + n + "=on";
        }
        // Off by choice {code_128, ean_13} gives "'scanctl ssi set code_128=on ean_13=on'".
        return "symbologies off: " + names + "; a code of those types is not read: 'scanctl ssi set" + fix +
               "' (or 'scanctl ssi defaults')";
    }
    return "";
}

bool is_no_read(const Decoded &d)
{
    static constexpr std::uint8_t kNr[] = {'N', 'R'};
    // Both ranges must match in length too, so only a code of exactly "NR" counts, not "NRX".
    return !d.code.empty() && std::equal(d.code.begin(), d.code.end(), std::begin(kNr), std::end(kNr));
}

} // namespace scanctl::doctor_settings
