#include "engine.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devsim.h"

namespace scansim {

namespace {

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string settings_list(const std::vector<Setting> &settings)
{
    std::string out;
    for (const Setting &s : settings)
        out += fmt(" %s=%02x", number_text(s.number).c_str(), s.value);
    return out;
}

bool all_digits(const std::string &s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// Code type byte of an SSI DECODE_DATA frame, guessed from the barcode's shape.
std::uint8_t code_type(const std::string &barcode)
{
    if (all_digits(barcode)) {
        if (barcode.size() == 13)
            return 0x0B; // EAN-13
        if (barcode.size() == 8)
            return 0x0A; // EAN-8
        if (barcode.size() == 12)
            return 0x08; // UPC-A
    }
    return 0x03; // Code 128
}

// The rig's own CTS fault (devsim_set_cts_after) holds CTS low over the engine's word.
bool rig_holds_cts() { return (devsim_modem_word() & TIOCM_CTS) == 0; }
constexpr const char *held_note = " -- but the rig's CTS fault holds it low";

// The devsim hook forwards to the engine.
void hook_write(void *ctx, const unsigned char *bytes, size_t len) { static_cast<Engine *>(ctx)->on_write(bytes, len); }
void hook_line(void *ctx, int line, int level) { static_cast<Engine *>(ctx)->on_line_level(line, level); }
void hook_modem(void *ctx, int word) { static_cast<Engine *>(ctx)->on_modem_set(word); }

} // namespace

Engine::Engine(Config config, int data_fd, Sink sink)
    : config_(std::move(config)), data_fd_(data_fd), sink_(std::move(sink))
{
    worker_ = std::thread([this] { run(); });
}

Engine::~Engine()
{
    detach();
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

void Engine::attach()
{
    devsim_set_virtual_time(config_.virtual_time ? 1 : 0);
    devsim_force_cts(0);
    devsim_engine hooks{hook_write, hook_line, hook_modem, this};
    devsim_set_engine(&hooks);
    std::lock_guard lock(mu_);
    std::string list;
    for (const std::string &b : config_.barcodes)
        list += (list.empty() ? "" : ", ") + printable(b);
    note(fmt("%s engine attached: no power yet; decode %d ms, CTS %d ms after RTS, data at %d baud; barcodes: %s",
             family_name(config_.family), config_.decode_ms, config_.cts_delay_ms, config_.baud, list.c_str()));
}

void Engine::detach()
{
    devsim_set_engine(nullptr);
    devsim_force_cts(-1);
}

void Engine::set_port_baud_probe(std::function<int()> probe)
{
    std::lock_guard lock(mu_);
    baud_probe_ = std::move(probe);
}

void Engine::note(const std::string &line)
{
    if (sink_)
        sink_(line);
}

// ---- the worker: everything that happens later --------------------------------

void Engine::run()
{
    // signals are the host process's business (a tool's Ctrl-C handling must
    // not find the engine's thread taking them)
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mu_);
    while (!stopping_) {
        if (events_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto it = events_.begin();
        if (Clock::now() < it->first) {
            Clock::time_point when = it->first; // the event may be gone when the wait ends
            cv_.wait_until(lock, when);
            continue;
        }
        Event e = std::move(it->second);
        events_.erase(it);
        fire(e);
    }
}

void Engine::schedule(int after_ms, Event e)
{
    events_.emplace(Clock::now() + std::chrono::milliseconds(after_ms > 0 ? after_ms : 0), std::move(e));
    cv_.notify_all();
}

void Engine::fire(const Event &e)
{
    switch (e.type) {
    case EventType::Cts:
        if (e.generation != cts_generation_ || !rts_ || !powered_)
            return;
        cts_ = true;
        devsim_force_cts(1);
        note(fmt("CTS up (%lld ms after RTS)%s",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - rts_since_).count()),
                 rig_holds_cts() ? held_note : ""));
        return;
    case EventType::Send:
        if (replies_due_ > 0)
            --replies_due_;
        if (!powered_)
            return;
        if (e.handshake)
            send_packets({e.bytes}, e.label);
        else
            transmit(e.bytes, e.label);
        return;
    case EventType::Decode: {
        if (e.generation != read_generation_ || !reading_)
            return;
        reading_ = false;
        if (!powered_ || config_.barcodes.empty())
            return;
        const std::string &barcode = config_.barcodes[next_barcode_++ % config_.barcodes.size()];
        ++counters_.codes;
        note("decoded \"" + printable(barcode) + "\"");
        std::vector<Bytes> frames = framed_locked(barcode);
        if (config_.family == Family::Ssi && frames[0].size() >= 6 && frames[0][1] == kDecodeData)
            send_packets(std::move(frames), "barcode");
        else
            transmit(frames[0], "barcode");
        keep_awake();
        return;
    }
    case EventType::AckTimeout:
        if (e.generation != ack_generation_ || !in_flight_)
            return;
        if (tries_ < 3)
            resend(fmt("no CMD_ACK within %d ms", config_.ack_timeout_ms).c_str());
        else
            give_up(fmt("no CMD_ACK after %d tries", tries_));
        return;
    case EventType::Chunk: {
        if (out_.empty()) {
            chunking_ = false;
            return;
        }
        std::size_t k = config_.fault_chunk > 0 ? static_cast<std::size_t>(config_.fault_chunk) : out_.size();
        Bytes piece(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(std::min(k, out_.size())));
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(piece.size()));
        ssize_t n = ::write(data_fd_, piece.data(), piece.size());
        if (n < 0 || static_cast<std::size_t>(n) != piece.size())
            note(fmt("  piece of %zu bytes: only %zd written: the host is not reading", piece.size(), n));
        if (out_.empty())
            chunking_ = false;
        else
            schedule(config_.fault_chunk_gap_ms, Event{EventType::Chunk, 0, {}, {}});
        return;
    }
    }
}

void Engine::send_now(const Bytes &bytes, const std::string &label)
{
    if (baud_probe_) {
        int baud = baud_probe_();
        if (baud > 0 && baud != config_.baud)
            note(fmt("  the data port is set to %d baud, the engine sends at %d: a real host would read garbage", baud,
                     config_.baud));
    }
    if (config_.fault_chunk > 0 || chunking_) {
        // written a piece at a time by the worker (fault SCANSIM_FAULT_CHUNK)
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        note("tx " + hex(bytes) + "  " + label +
             (config_.fault_chunk > 0 ? fmt(" (in pieces of %d bytes, %d ms apart)", config_.fault_chunk,
                                            config_.fault_chunk_gap_ms)
                                      : std::string()));
        if (!chunking_) {
            chunking_ = true;
            schedule(0, Event{EventType::Chunk, 0, {}, {}});
        }
        return;
    }
    ssize_t n = ::write(data_fd_, bytes.data(), bytes.size());
    std::string line = "tx " + hex(bytes) + "  " + label;
    if (n < 0)
        line += fmt(" -- lost: %s", std::strerror(errno));
    else if (static_cast<std::size_t>(n) != bytes.size())
        line += fmt(" -- only %zd bytes fit: the host is not reading", n);
    note(line);
}

void Engine::reply(const Bytes &bytes, const std::string &label, bool handshake)
{
    ++replies_due_;
    schedule(config_.reply_ms, Event{EventType::Send, 0, bytes, label, handshake});
}

// One transmission: a packet, a raw code or a text answer. The faults that
// act on what goes out act here.
void Engine::transmit(Bytes frame, const std::string &label)
{
    if (config_.fault_noise > 0) {
        Bytes noise(static_cast<std::size_t>(config_.fault_noise));
        for (std::uint8_t &b : noise) { // xorshift: the same noise in every run
            noise_state_ ^= noise_state_ << 13;
            noise_state_ ^= noise_state_ >> 17;
            noise_state_ ^= noise_state_ << 5;
            b = static_cast<std::uint8_t>(noise_state_ >> 24);
        }
        send_now(noise, "noise (fault SCANSIM_FAULT_NOISE)");
    }
    ++counters_.packets_sent;
    std::string what = label;
    if (config_.fault_damage_packet > 0 && counters_.packets_sent == config_.fault_damage_packet && !frame.empty()) {
        frame.back() ^= 0x55;
        what += " -- damaged: last byte flipped (fault SCANSIM_FAULT_DAMAGE_PACKET)";
    }
    send_now(frame, what);
}

// ---- the SSI handshake of the engine's own packets ---------------------------------

void Engine::send_packets(std::vector<Bytes> frames, const std::string &label)
{
    if (config_.ack_timeout_ms <= 0) { // no handshake: everything goes out at once
        for (Bytes &f : frames)
            transmit(std::move(f), label);
        return;
    }
    unsigned message = ++next_message_;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string what = label;
        if (frames.size() > 1)
            what += fmt(" (packet %zu of %zu)", i + 1, frames.size());
        waiting_.push_back(Packet{std::move(frames[i]), what, message});
    }
    if (!in_flight_)
        next_packet();
}

void Engine::next_packet()
{
    if (waiting_.empty())
        return;
    Packet p = std::move(waiting_.front());
    waiting_.pop_front();
    start_packet(std::move(p));
}

void Engine::start_packet(Packet p)
{
    in_flight_ = std::move(p);
    tries_ = 1;
    transmit(in_flight_->frame, in_flight_->label);
    await_ack();
}

// The wait for the host's CMD_ACK starts when the last piece is out.
void Engine::await_ack()
{
    int pieces = config_.fault_chunk > 0
                     ? static_cast<int>((out_.size() + static_cast<std::size_t>(config_.fault_chunk) - 1) /
                                        static_cast<std::size_t>(config_.fault_chunk))
                     : 0;
    schedule(config_.ack_timeout_ms + pieces * config_.fault_chunk_gap_ms,
             Event{EventType::AckTimeout, ++ack_generation_, {}, {}});
}

void Engine::resend(const char *why)
{
    ++tries_;
    ++counters_.resends;
    Bytes f = in_flight_->frame;
    f[3] |= 0x01; // retransmit
    std::size_t len = f[0];
    std::uint16_t c = ssi_checksum(f.data(), len);
    f[len] = static_cast<std::uint8_t>(c >> 8);
    f[len + 1] = static_cast<std::uint8_t>(c & 0xFF);
    note(std::string("  ") + why + ": sent again");
    transmit(f, in_flight_->label + ", resent");
    await_ack();
}

void Engine::give_up(const std::string &why)
{
    ++counters_.gave_up;
    unsigned message = in_flight_->message;
    note("  " + why + ": " + in_flight_->label + " given up");
    in_flight_.reset();
    ++ack_generation_;
    std::size_t before = waiting_.size();
    std::erase_if(waiting_, [&](const Packet &p) { return p.message == message; });
    if (waiting_.size() != before)
        note(fmt("  the %zu packet(s) after it dropped too", before - waiting_.size()));
    next_packet();
}

void Engine::on_host_ack()
{
    ++counters_.host_ack;
    if (config_.fault_ignore_ack > 0 && counters_.host_ack == config_.fault_ignore_ack) {
        note("  acknowledgement ignored (fault SCANSIM_FAULT_IGNORE_ACK)");
        return;
    }
    if (!in_flight_) {
        note("  host acknowledgement: no packet awaits one");
        return;
    }
    note("  host acknowledged " + in_flight_->label);
    in_flight_.reset();
    ++ack_generation_;
    next_packet();
}

void Engine::on_host_nak(const Command &c)
{
    ++counters_.host_nak;
    std::uint8_t cause = c.data.empty() ? 0 : c.data[0];
    if (!in_flight_) {
        note("  host CMD_NAK: no packet awaits an acknowledgement");
        return;
    }
    if (cause != kNakResend) {
        give_up(fmt("host refused it (CMD_NAK cause %02x)", cause));
        return;
    }
    if (tries_ < 3)
        resend("host asked for it again (CMD_NAK cause 01)");
    else
        give_up(fmt("CMD_NAK cause 01 after %d tries", tries_));
}

void Engine::drop_output()
{
    in_flight_.reset();
    waiting_.clear();
    ++ack_generation_;
    out_.clear();
}

// ---- power, sleep and the handshake ------------------------------------------

bool Engine::awake_locked() const
{
    if (!powered_)
        return false;
    if (config_.family != Family::Ssi)
        return true;
    return wake_low_ || Clock::now() < awake_until_;
}

void Engine::keep_awake() { awake_until_ = Clock::now() + std::chrono::milliseconds(config_.awake_ms); }

void Engine::power_on()
{
    powered_ = true;
    scan_enabled_ = true;
    keep_awake();
    note("  engine on: awake, scanning enabled");
    decide_cts();
}

void Engine::power_off()
{
    powered_ = false;
    ssi_temporary_.clear();
    if (reading_) {
        reading_ = false;
        ++read_generation_;
    }
    events_.clear(); // answers not yet sent, reads, CTS, pieces not yet written
    replies_due_ = 0;
    chunking_ = false;
    drop_output();
    drop_cts();
    note("  engine off: silent, temporary settings dropped");
}

void Engine::decide_cts()
{
    if (!rts_ || cts_)
        return;
    if (!powered_) {
        note("  CTS stays low: the engine has no power");
        return;
    }
    if (!awake_locked()) {
        note("  CTS stays low: the engine is asleep (wake line high)");
        return;
    }
    if (config_.virtual_time) {
        // the library's polls take no time: count them instead
        int polls = (config_.cts_delay_ms + 9) / 10;
        devsim_force_cts_after_polls(polls);
        cts_ = true;
        note(fmt("  CTS high after %d poll(s) of 10 ms", polls));
        return;
    }
    if (config_.cts_delay_ms <= 0) {
        cts_ = true;
        devsim_force_cts(1);
        note(std::string("CTS up") + (rig_holds_cts() ? held_note : ""));
        return;
    }
    schedule(config_.cts_delay_ms, Event{EventType::Cts, cts_generation_, {}, {}});
}

void Engine::drop_cts()
{
    ++cts_generation_;
    cts_ = false;
    devsim_force_cts(0);
}

void Engine::on_modem_set(int word)
{
    std::lock_guard lock(mu_);
    bool rts = (word & TIOCM_RTS) != 0;
    if (rts == rts_)
        return;
    rts_ = rts;
    if (rts) {
        rts_since_ = Clock::now();
        note("RTS up");
        decide_cts();
    } else {
        note(cts_ ? "RTS down, CTS down" : "RTS down");
        drop_cts();
    }
}

void Engine::on_line_level(int line, int level)
{
    std::lock_guard lock(mu_);
    switch (line) {
    case kPowerLine:
        note(fmt("power line 98 -> %d", level));
        if (level && !powered_)
            power_on();
        else if (!level && powered_)
            power_off();
        return;
    case kWakeLine:
        note(fmt("wake line 66 -> %d (%s)", level, level ? "released" : "wake request"));
        wake_low_ = level == 0;
        if (!powered_ || config_.family != Family::Ssi)
            return;
        if (wake_low_) {
            decide_cts();
        } else {
            keep_awake();
            note(fmt("  engine stays awake for %d ms", config_.awake_ms));
        }
        return;
    case kTriggerLine: {
        note(fmt("trigger line 62 -> %d (%s)", level, level ? "pressed" : "released"));
        bool was = trigger_high_;
        trigger_high_ = level != 0;
        if (trigger_high_ && !was)
            press("trigger line");
        else if (!trigger_high_ && was)
            release("trigger line");
        return;
    }
    default:
        note(fmt("line %d -> %d: not wired to the engine", line, level));
    }
}

void Engine::press(const char *how)
{
    if (!powered_) {
        note("  no power: no read");
        return;
    }
    if (config_.family == Family::Ssi && !scan_enabled_) {
        note("  scanning disabled (SCAN_DISABLE): no read");
        return;
    }
    if (reading_) {
        note("  already reading");
        return;
    }
    reading_ = true;
    keep_awake();
    schedule(config_.decode_ms, Event{EventType::Decode, ++read_generation_, {}, {}});
    note(fmt("  reading (%s): a code in %d ms", how, config_.decode_ms));
}

void Engine::release(const char *how)
{
    if (!reading_)
        return;
    reading_ = false;
    ++read_generation_;
    note(fmt("  read cancelled: %s released before a code was read", how));
}

// ---- commands ------------------------------------------------------------------

void Engine::on_write(const std::uint8_t *bytes, std::size_t n)
{
    std::lock_guard lock(mu_);
    Command c = decode(bytes, n);
    std::string line = "rx " + hex(bytes, n) + "  " + describe(c);
    if (rts_ && !cts_)
        line += " (sent while CTS was low)";
    note(line);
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
    bool host_handshake = c.kind == Kind::WakeBytes || c.kind == Kind::ZdwAck ||
                          (c.kind == Kind::Ssi && c.error.empty() && (c.opcode == kCmdAck || c.opcode == kCmdNak));
    if (!host_handshake) {
        ++counters_.commands;
        if (replies_due_ > 0) {
            ++counters_.overlapped;
            note("  came before the answer to the previous command went out");
        }
    }
    switch (*family) {
    case Family::Ssi:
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
        minjie_.push_back(c.raw);
        note("  stored");
        return;
    }
}

void Engine::on_ssi(const Command &c)
{
    auto ack = [&] { reply(ssi_frame(kCmdAck, 0, {}), "SSI CMD_ACK"); };
    auto nak = [&](std::uint8_t cause, const std::string &why) {
        note("  " + why + ": answer CMD_NAK");
        reply(ssi_frame(kCmdNak, 0, {cause}), fmt("SSI CMD_NAK cause %02x", cause));
    };

    if (c.kind == Kind::WakeBytes) {
        note("  wake bytes: engine awake");
        return;
    }
    if (!c.error.empty()) {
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
        return;
    case kScanDisable:
        scan_enabled_ = false;
        if (reading_) {
            reading_ = false;
            ++read_generation_;
        }
        note("  scanning disabled");
        ack();
        return;
    case kParamDefaults:
        ssi_permanent_.clear();
        ssi_temporary_.clear();
        note("  parameters back to factory values");
        ack();
        return;
    case kParamSend: {
        std::vector<Setting> settings;
        if (c.data.empty() || !parse_settings(c.data.data() + 1, c.data.size() - 1, settings)) {
            nak(kNakBadContext, "settings cut short");
            return;
        }
        bool permanent = (c.status & kStatusPermanent) != 0;
        for (const Setting &s : settings) {
            if (permanent) {
                ssi_permanent_[s.number] = s.value;
                ssi_temporary_.erase(s.number);
            } else {
                ssi_temporary_[s.number] = s.value;
            }
        }
        note((permanent ? "  stored permanently:" : "  set until power-off:") + settings_list(settings));
        ack();
        return;
    }
    case kParamRequest: {
        std::vector<std::uint16_t> numbers;
        if (c.data.empty() || !parse_numbers(c.data.data(), c.data.size(), numbers)) {
            nak(kNakBadContext, "parameter numbers cut short");
            return;
        }
        if (numbers.size() == 1 && numbers[0] == 0xFE) { // every parameter the engine holds
            numbers.clear();
            std::map<std::uint16_t, std::uint8_t> all = ssi_permanent_;
            for (auto [k, v] : ssi_temporary_)
                all[k] = v;
            for (auto [k, v] : all)
                numbers.push_back(k);
        }
        Bytes data{0xFF}; // beep code: none
        for (std::uint16_t number : numbers) {
            put_number(data, number);
            auto t = ssi_temporary_.find(number);
            auto p = ssi_permanent_.find(number);
            data.push_back(t != ssi_temporary_.end() ? t->second : p != ssi_permanent_.end() ? p->second : 0);
        }
        if (data.size() > 251) { // one frame holds 251 data bytes
            nak(kNakBadContext, "answer would not fit one frame");
            return;
        }
        reply(ssi_frame(kParamSend, 0, data), "SSI PARAM_SEND (parameter values)", true);
        return;
    }
    default:
        nak(kNakBadContext, "unknown opcode");
    }
}

void Engine::on_menu(const Command &c)
{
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
    if (t == "DEFALT") {
        menu_.clear();
        menu_prefix_.clear();
        menu_suffix_.clear();
        note("  factory defaults: settings, prefix and suffix cleared");
    } else if (t == "PRECA2" || t == "SUFCA2") {
        (t[0] == 'P' ? menu_prefix_ : menu_suffix_).clear();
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
        bool pre = t[3] == '4';
        (pre ? dm30_prefix_ : dm30_suffix_) = *bytes;
        note(fmt("  %s now %s", pre ? "prefix" : "suffix", hex(*bytes).c_str()));
    } else {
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
    esc_.push_back(c.text);
    note("  stored");
}

void Engine::on_zdw(const Command &c)
{
    if (c.kind == Kind::ZdwAck) {
        note("  acknowledged");
        return;
    }
    std::string answer = config_.version + "\r\n";
    reply(Bytes(answer.begin(), answer.end()), "zdw version");
}

// ---- what goes out for a barcode -------------------------------------------------

std::vector<Bytes> Engine::framed_locked(const std::string &barcode) const
{
    Bytes data(barcode.begin(), barcode.end());
    switch (config_.family) {
    case Family::Ssi: {
        auto packeted = ssi_temporary_.count(0xEE) ? ssi_temporary_.at(0xEE)
                        : ssi_permanent_.count(0xEE) ? ssi_permanent_.at(0xEE)
                                                     : 0;
        if (packeted != 1)
            return {data};
        // Every packet carries the code type and the next piece of the code;
        // all but the last have the continuation bit set.
        std::size_t piece = static_cast<std::size_t>(std::max(config_.packet_max, 2) - 1);
        std::vector<Bytes> frames;
        std::size_t at = 0;
        do {
            std::size_t n = std::min(piece, data.size() - at);
            Bytes part(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + n));
            part.insert(part.begin(), code_type(barcode));
            at += n;
            frames.push_back(ssi_frame(kDecodeData, at < data.size() ? kStatusContinuation : 0, part));
        } while (at < data.size());
        return frames;
    }
    case Family::Menu: {
        Bytes out = menu_prefix_;
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), menu_suffix_.begin(), menu_suffix_.end());
        return {out};
    }
    case Family::Dm30: {
        Bytes out = dm30_prefix_;
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), dm30_suffix_.begin(), dm30_suffix_.end());
        return {out};
    }
    default:
        return {data};
    }
}

Bytes Engine::framed(const std::string &barcode) const
{
    std::lock_guard lock(mu_);
    Bytes out;
    for (const Bytes &f : framed_locked(barcode))
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

Counters Engine::counters() const
{
    std::lock_guard lock(mu_);
    return counters_;
}

bool Engine::set(const std::string &name, const std::string &value, std::string &err)
{
    std::lock_guard lock(mu_);
    int r = apply_setting(config_, name, value, err);
    if (r == 0)
        err = name + ": not a setting of the engine";
    if (r <= 0)
        return false;
    devsim_set_virtual_time(config_.virtual_time ? 1 : 0);
    note("setting " + name + "=" + printable(value));
    return true;
}

void Engine::reset(const Config &start)
{
    std::lock_guard lock(mu_);
    config_ = start;
    counters_ = {};
    drop_output();
    next_barcode_ = 0;
    noise_state_ = 0x2545F491;
    devsim_set_virtual_time(config_.virtual_time ? 1 : 0);
    note("reset: settings as at start, faults off, counters zero");
}

// ---- state -------------------------------------------------------------------------

bool Engine::powered() const
{
    std::lock_guard lock(mu_);
    return powered_;
}

bool Engine::scanning_enabled() const
{
    std::lock_guard lock(mu_);
    return scan_enabled_;
}

bool Engine::awake() const
{
    std::lock_guard lock(mu_);
    return awake_locked();
}

bool Engine::cts() const
{
    std::lock_guard lock(mu_);
    return cts_;
}

std::optional<std::uint8_t> Engine::ssi_param(std::uint16_t number) const
{
    std::lock_guard lock(mu_);
    if (auto t = ssi_temporary_.find(number); t != ssi_temporary_.end())
        return t->second;
    if (auto p = ssi_permanent_.find(number); p != ssi_permanent_.end())
        return p->second;
    return std::nullopt;
}

std::map<std::string, std::string> Engine::menu_settings() const
{
    std::lock_guard lock(mu_);
    return menu_;
}

std::map<std::string, std::string> Engine::dm30_settings() const
{
    std::lock_guard lock(mu_);
    return dm30_;
}

std::vector<std::string> Engine::esc_commands() const
{
    std::lock_guard lock(mu_);
    return esc_;
}

std::vector<Bytes> Engine::minjie_commands() const
{
    std::lock_guard lock(mu_);
    return minjie_;
}

Bytes Engine::prefix() const
{
    std::lock_guard lock(mu_);
    return config_.family == Family::Dm30 ? dm30_prefix_ : menu_prefix_;
}

Bytes Engine::suffix() const
{
    std::lock_guard lock(mu_);
    return config_.family == Family::Dm30 ? dm30_suffix_ : menu_suffix_;
}

// ---- configuration from the environment ---------------------------------------------

namespace {

bool parse_int(const std::string &name, const std::string &value, int &out, int lo, int hi, std::string &err)
{
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || errno != 0 || *end != '\0' || n < lo || n > hi) {
        err = fmt("%s=%s: want a whole number from %d to %d", name.c_str(), value.c_str(), lo, hi);
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

struct IntSetting {
    const char *name;
    int Config::*field;
    int lo, hi;
};

constexpr IntSetting kIntSettings[] = {
    {"SCANSIM_DECODE_MS", &Config::decode_ms, 0, 600000},
    {"SCANSIM_CTS_DELAY_MS", &Config::cts_delay_ms, 0, 10000},
    {"SCANSIM_REPLY_MS", &Config::reply_ms, 0, 10000},
    {"SCANSIM_AWAKE_MS", &Config::awake_ms, 0, 3600000},
    {"SCANSIM_BAUD", &Config::baud, 0, 4000000},
    {"SCANSIM_ACK_TIMEOUT_MS", &Config::ack_timeout_ms, 0, 600000},
    {"SCANSIM_PACKET_MAX", &Config::packet_max, 2, 251},
    {"SCANSIM_FAULT_DAMAGE_PACKET", &Config::fault_damage_packet, 0, 1000000000},
    {"SCANSIM_FAULT_CHUNK", &Config::fault_chunk, 0, 65536},
    {"SCANSIM_FAULT_CHUNK_GAP_MS", &Config::fault_chunk_gap_ms, 0, 60000},
    {"SCANSIM_FAULT_NOISE", &Config::fault_noise, 0, 65536},
    {"SCANSIM_FAULT_IGNORE_ACK", &Config::fault_ignore_ack, 0, 1000000000},
};

constexpr const char *kTextSettings[] = {"SCANSIM_ENGINE", "SCANSIM_BARCODES", "SCANSIM_VERSION",
                                         "SCANSIM_VIRTUAL_TIME"};

} // namespace

int apply_setting(Config &config, const std::string &name, const std::string &value, std::string &err)
{
    for (const IntSetting &s : kIntSettings)
        if (name == s.name)
            return parse_int(name, value, config.*s.field, s.lo, s.hi, err) ? 1 : -1;
    if (name == "SCANSIM_VIRTUAL_TIME") {
        int on = 0;
        if (!parse_int(name, value, on, 0, 1, err))
            return -1;
        config.virtual_time = on != 0;
        return 1;
    }
    if (name == "SCANSIM_ENGINE") {
        std::optional<Family> f = parse_family(value);
        if (!f) {
            err = fmt("SCANSIM_ENGINE=%s: want ssi, menu, dm30, esc, zdw or minjie", value.c_str());
            return -1;
        }
        config.family = *f;
        return 1;
    }
    if (name == "SCANSIM_BARCODES") {
        std::vector<std::string> list;
        for (std::size_t start = 0;;) {
            std::size_t comma = value.find(',', start);
            std::string one = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!one.empty())
                list.push_back(one);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (list.empty()) {
            err = "SCANSIM_BARCODES: no barcode in the list";
            return -1;
        }
        config.barcodes = list;
        return 1;
    }
    if (name == "SCANSIM_VERSION") {
        config.version = value;
        return 1;
    }
    return 0;
}

bool config_from_env(Config &config, std::string &err)
{
    auto one = [&](const char *name) {
        const char *v = std::getenv(name);
        return v == nullptr || *v == '\0' || apply_setting(config, name, v, err) > 0;
    };
    for (const char *name : kTextSettings)
        if (!one(name))
            return false;
    for (const IntSetting &s : kIntSettings)
        if (!one(s.name))
            return false;
    return true;
}

} // namespace scansim
