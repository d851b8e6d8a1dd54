// What the simulated engine does with the commands a host writes: one host
// write is one command, acted on when it belongs to the engine's family.
#include <set>

#include "engine.h"
#include "engine_text.h"

namespace scansim {

namespace {

// Each setting becomes " number=vv", with a leading space so the list can follow a label directly.
std::string settings_list(const std::vector<Setting> &settings)
{
    std::string out;
    for (const Setting &s : settings)
        out += fmt(" %s=%02x", number_text(s.number).c_str(), s.value);
    return out;
}

} // namespace

// ---- commands ------------------------------------------------------------------

void Engine::on_write(const std::uint8_t *bytes, std::size_t n)
{
    // The whole command is handled under the engine's mutex, which also orders it against the
    // worker's events.
    std::lock_guard lock(mu_);
    Command c = decode(bytes, n);
    std::string line = "rx " + hex(bytes, n) + "  " + describe(c);
    // Flags a command that arrived while RTS was raised but CTS had not yet come up.
    if (rts_ && !cts_)
        line += " (sent while CTS was low)";
    note(line);
    // The recorder sees every host write, including those ignored below.
    if (recorder_)
        recorder_->rx(bytes, n, config_.baud, describe(c));
    // Bad frames are counted before the power and family checks, so they count even when the
    // command is then ignored.
    if ((c.kind == Kind::Ssi && c.damaged) || c.kind == Kind::Unknown)
        ++counters_.bad_frames;
    if (!powered_) {
        note("  ignored: the engine has no power");
        return;
    }
    std::optional<Family> family = family_of(c.kind);
    if (!family) {
        note("  ignored");
        return;
    }
    if (*family != config_.family) {
        note(fmt("  ignored: not a command of this %s engine", family_name(config_.family)));
        return;
    }
    // Wake bytes, a zdw acknowledgement and an intact SSI CMD_ACK or CMD_NAK are the host
    // answering the engine. They do not count as commands and still get through while the engine
    // boots.
    bool host_handshake = c.kind == Kind::WakeBytes || c.kind == Kind::ZdwAck ||
                          (c.kind == Kind::Ssi && c.error.empty() && (c.opcode == kCmdAck || c.opcode == kCmdNak));
    if (!host_handshake) {
        ++counters_.commands;
        // replies_due_ above zero means an earlier answer is scheduled but not yet sent. The Send
        // event counts it down.
        if (replies_due_ > 0) {
            ++counters_.overlapped;
            note("  came before the answer to the previous command went out");
        }
    }
    switch (*family) {
    case Family::Ssi:
        // While booting, only the host's handshake frames get through to on_ssi.
        if (booting_locked() && !host_handshake) {
            note("  ignored: the engine is still booting");
            return;
        }
        keep_awake();
        on_ssi(c);
        return;
    case Family::Menu:
        on_menu(c);
        return;
    case Family::Dm30:
        on_dm30(c);
        return;
    case Family::Esc:
        on_esc(c);
        return;
    case Family::Zdw:
        on_zdw(c);
        return;
    case Family::Minjie:
        // Minjie commands are kept as raw bytes and not acted on.
        minjie_.push_back(c.raw);
        note("  stored");
        return;
    }
}

void Engine::on_ssi(const Command &c)
{
    // ack, ack_taking and nak capture by reference and are used only within this call.
    auto ack = [&] { reply({ssi_frame(kCmdAck, 0, {})}, "SSI CMD_ACK"); };
    // A setting the engine takes when it answers it: what it sends after its
    // CMD_ACK follows the new value, what it sent before the old one.
    auto ack_taking = [&](std::function<void()> take) {
        // take runs in the Send event just before the CMD_ACK is written, not now.
        reply({ssi_frame(kCmdAck, 0, {})}, "SSI CMD_ACK", false, std::move(take));
    };
    auto nak = [&](std::uint8_t cause, const std::string &why) {
        note("  " + why + ": answer CMD_NAK");
        reply({ssi_frame(kCmdNak, 0, {cause})}, fmt("SSI CMD_NAK cause %02x", cause));
    };

    if (c.kind == Kind::WakeBytes) {
        // Wake bytes get no answer.
        note("  wake bytes: engine awake");
        return;
    }
    if (!c.error.empty()) {
        // A damaged frame asks for a resend. A frame that arrived whole but could not be
        // understood gets the bad-context cause.
        nak(c.damaged ? kNakResend : kNakBadContext, c.damaged ? "damaged frame" : "frame not understood");
        return;
    }
    switch (c.opcode) {
    case kCmdAck:
        on_host_ack();
        return;
    case kCmdNak:
        on_host_nak(c);
        return;
    case kScanEnable:
        scan_enabled_ = true;
        note("  scanning enabled");
        ack();
        update_presentation();
        return;
    case kScanDisable:
        scan_enabled_ = false;
        // Stopping a read in progress also advances read_generation_, so work tagged with the old
        // generation belongs to a read that is over.
        if (reading_) {
            reading_ = false;
            ++read_generation_;
        }
        note("  scanning disabled");
        ack();
        update_presentation();
        return;
    case kStartDecode: // the host starts a decode session, as a trigger press
        ack();
        // The CMD_ACK is scheduled first, then the trigger press happens at once.
        press("START_DECODE");
        return;
    case kStopDecode:
        ack();
        release("STOP_DECODE");
        return;
    case kParamDefaults: {
        // "defaults set" comes where parameter events were on before the defaults
        bool report = event_on_locked(EngineEvent::DefaultsSet);
        ack_taking([this] {
            ssi_permanent_.clear();
            ssi_temporary_.clear();
            note("  parameters back to factory values");
            update_presentation();
        });
        if (report) // due with the CMD_ACK, sent after it
            send_event(EngineEvent::DefaultsSet, config_.reply_ms);
        return;
    }
    case kParamSend: {
        std::vector<Setting> settings;
        // The first data byte is skipped and the rest is parsed as number/value pairs. An empty
        // data field or a short parse gets a NAK, and nothing is stored.
        if (c.data.empty() || !parse_settings(c.data.data() + 1, c.data.size() - 1, settings)) {
            nak(kNakBadContext, "settings cut short");
            return;
        }
        bool permanent = (c.status & kStatusPermanent) != 0;
        ack_taking([this, settings, permanent] {
            for (const Setting &s : settings) {
                if (permanent) {
                    // A permanent value also drops any temporary value for that number.
                    ssi_permanent_[s.number] = s.value;
                    ssi_temporary_.erase(s.number);
                } else {
                    ssi_temporary_[s.number] = s.value;
                }
            }
            note((permanent ? "  stored permanently:" : "  set until power-off:") + settings_list(settings));
            update_presentation();
            // The event switch is read inside take, after the new values are in, so a setting that
            // changes the switch itself counts.
            if (event_on_locked(EngineEvent::ParameterStored))
                send_event(EngineEvent::ParameterStored, 1); // after the CMD_ACK
        });
        return;
    }
    case kParamRequest: {
        std::vector<std::uint16_t> numbers;
        if (c.data.empty() || !parse_numbers(c.data.data(), c.data.size(), numbers)) {
            nak(kNakBadContext, "parameter numbers cut short");
            return;
        }
        // A lone 0xFE asks for all parameters: the table's numbers plus any the host set, merged
        // and sorted by the set.
        if (numbers.size() == 1 && numbers[0] == 0xFE) { // every parameter the engine knows or was told
            std::set<std::uint16_t> all(table_numbers().begin(), table_numbers().end());
            for (auto [k, v] : ssi_permanent_)
                all.insert(k);
            for (auto [k, v] : ssi_temporary_)
                all.insert(k);
            numbers.assign(all.begin(), all.end());
        }
        // a number the engine neither knows nor was told is left out of the answer
        Bytes data{0xFF}; // beep code: none
        std::string unknown;
        for (std::uint16_t number : numbers) {
            // param_locked returns a negative value for a number that is neither in the table nor
            // set by the host.
            int value = param_locked(number);
            if (value < 0) {
                // appended a piece at a time: g++ 12 Release warns
                // (-Wrestrict, falsely) on "literal" + std::string&&
                unknown += ' ';
                unknown += number_text(number);
                continue;
            }
            put_number(data, number);
            data.push_back(static_cast<std::uint8_t>(value));
        }
        if (!unknown.empty())
            note("  not a parameter of this engine, left out of the answer:" + unknown);
        // an answer longer than a packet goes out in continuation packets
        reply(ssi_packets(kParamSend, {}, data, static_cast<std::size_t>(config_.packet_max)),
              "SSI PARAM_SEND (parameter values)", true);
        return;
    }
    default:
        // Valid frames with an unlisted opcode get a NAK.
        nak(kNakBadContext, "unknown opcode");
    }
}

void Engine::on_menu(const Command &c)
{
    // The trigger command's start flag chooses between press and release.
    if (c.kind == Kind::MenuTrigger) {
        if (c.start)
            press("menu trigger command");
        else
            release("menu trigger command");
        return;
    }
    if (!c.error.empty()) {
        note("  malformed: ignored");
        return;
    }
    const std::string &t = c.text;
    // DEFALT clears the stored menu settings, the prefix and the suffix together.
    if (t == "DEFALT") {
        menu_.clear();
        menu_prefix_.clear();
        menu_suffix_.clear();
        note("  factory defaults: settings, prefix and suffix cleared");
    } else if (t == "PRECA2" || t == "SUFCA2") {
        (t[0] == 'P' ? menu_prefix_ : menu_suffix_).clear();
        // The first letter tells PRECA2 from SUFCA2.
        note(t[0] == 'P' ? "  prefix cleared" : "  suffix cleared");
    } else if ((t.rfind("PREBK2", 0) == 0 || t.rfind("SUFBK2", 0) == 0) && t.size() >= 8) {
        // PREBK2 / SUFBK2, a two-digit symbology (99: all), the bytes in hex
        std::optional<Bytes> bytes = unhex(t.substr(8));
        if (!bytes) {
            note("  bad hex: ignored");
            return;
        }
        bool pre = t[0] == 'P';
        (pre ? menu_prefix_ : menu_suffix_) = *bytes;
        note(fmt("  %s now %s", pre ? "prefix" : "suffix", hex(*bytes).c_str()));
    } else {
        // Any other text is stored under its first six characters, with the rest as the value,
        // replacing the value stored earlier for that key. Text of six or fewer characters stores
        // an empty value.
        std::string key = t.substr(0, 6);
        menu_[key] = t.size() > 6 ? t.substr(6) : "";
        note("  stored " + printable(key) + "=" + printable(menu_[key]));
    }
}

void Engine::on_dm30(const Command &c)
{
    if (c.kind == Kind::Dm30Trigger) {
        if (c.start)
            press("DM30 trigger command");
        else
            release("DM30 trigger command");
        return;
    }
    if (!c.error.empty()) {
        note("  malformed: ignored");
        return;
    }
    const std::string &t = c.text;
    // 0D0100 clears the DM30 settings, the prefix and the suffix.
    if (t == "0D0100") {
        dm30_.clear();
        dm30_prefix_.clear();
        dm30_suffix_.clear();
        note("  factory defaults: settings, prefix and suffix cleared");
    } else if ((t.rfind("0804", 0) == 0 || t.rfind("0805", 0) == 0) && t.size() >= 8) {
        // 0804 prefix / 0805 suffix, "00", a two-digit symbology (99: all), the bytes in hex
        std::optional<Bytes> bytes = unhex(t.substr(8));
        if (!bytes) {
            note("  bad hex: ignored");
            return;
        }
        // The fourth character tells 0804 (prefix) from 0805 (suffix).
        bool pre = t[3] == '4';
        (pre ? dm30_prefix_ : dm30_suffix_) = *bytes;
        note(fmt("  %s now %s", pre ? "prefix" : "suffix", hex(*bytes).c_str()));
    } else {
        // Other texts are keyed by their first four characters, and a later text with the same key
        // replaces the value.
        std::string key = t.substr(0, 4);
        dm30_[key] = t.size() > 4 ? t.substr(4) : "";
        note("  stored " + printable(key) + "=" + printable(dm30_[key]));
    }
}

void Engine::on_esc(const Command &c)
{
    if (!c.error.empty()) {
        note("  malformed: ignored");
        return;
    }
    // ESC commands are kept in arrival order, repeats included.
    esc_.push_back(c.text);
    note("  stored");
}

void Engine::on_zdw(const Command &c)
{
    if (c.kind == Kind::ZdwAck) {
        note("  acknowledged");
        return;
    }
    // Every zdw command other than its acknowledgement is answered with the configured version and
    // CRLF.
    std::string answer = config_.version + "\r\n";
    reply({Bytes(answer.begin(), answer.end())}, "zdw version");
}

} // namespace scansim
