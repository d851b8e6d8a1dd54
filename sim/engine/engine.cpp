#include "engine.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
        note(fmt("CTS up (%lld ms after RTS)",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - rts_since_).count())));
        return;
    case EventType::Send:
        if (powered_)
            send_now(e.bytes, e.label);
        return;
    case EventType::Decode: {
        if (e.generation != read_generation_ || !reading_)
            return;
        reading_ = false;
        if (!powered_ || config_.barcodes.empty())
            return;
        const std::string &barcode = config_.barcodes[next_barcode_++ % config_.barcodes.size()];
        note("decoded \"" + printable(barcode) + "\"");
        send_now(framed_locked(barcode), "barcode");
        keep_awake();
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
    ssize_t n = ::write(data_fd_, bytes.data(), bytes.size());
    std::string line = "tx " + hex(bytes) + "  " + label;
    if (n < 0)
        line += fmt(" -- lost: %s", std::strerror(errno));
    else if (static_cast<std::size_t>(n) != bytes.size())
        line += fmt(" -- only %zd bytes fit: the host is not reading", n);
    note(line);
}

void Engine::reply(const Bytes &bytes, const std::string &label)
{
    schedule(config_.reply_ms, Event{EventType::Send, 0, bytes, label});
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
    events_.clear(); // answers not yet sent, reads, CTS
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
        devsim_set_cts_after(polls);
        devsim_force_cts(-1);
        cts_ = true;
        note(fmt("  CTS high after %d poll(s) of 10 ms", polls));
        return;
    }
    if (config_.cts_delay_ms <= 0) {
        cts_ = true;
        devsim_force_cts(1);
        note("CTS up");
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
    case kCmdNak:
        note("  host acknowledgement: no answer");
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
        reply(ssi_frame(kParamSend, 0, data), "SSI PARAM_SEND (parameter values)");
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

Bytes Engine::framed_locked(const std::string &barcode) const
{
    Bytes data(barcode.begin(), barcode.end());
    switch (config_.family) {
    case Family::Ssi: {
        auto packeted = ssi_temporary_.count(0xEE) ? ssi_temporary_.at(0xEE)
                        : ssi_permanent_.count(0xEE) ? ssi_permanent_.at(0xEE)
                                                     : 0;
        if (packeted != 1)
            return data;
        if (data.size() > 250)
            data.resize(250);
        data.insert(data.begin(), code_type(barcode));
        return ssi_frame(kDecodeData, 0, data);
    }
    case Family::Menu: {
        Bytes out = menu_prefix_;
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), menu_suffix_.begin(), menu_suffix_.end());
        return out;
    }
    case Family::Dm30: {
        Bytes out = dm30_prefix_;
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), dm30_suffix_.begin(), dm30_suffix_.end());
        return out;
    }
    default:
        return data;
    }
}

Bytes Engine::framed(const std::string &barcode) const
{
    std::lock_guard lock(mu_);
    return framed_locked(barcode);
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

bool env_int(const char *name, int &out, int lo, int hi, std::string &err)
{
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0')
        return true;
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(v, &end, 10);
    if (errno != 0 || *end != '\0' || n < lo || n > hi) {
        err = fmt("%s=%s: want a whole number from %d to %d", name, v, lo, hi);
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

} // namespace

bool config_from_env(Config &config, std::string &err)
{
    if (const char *v = std::getenv("SCANSIM_ENGINE"); v && *v) {
        std::optional<Family> f = parse_family(v);
        if (!f) {
            err = fmt("SCANSIM_ENGINE=%s: want ssi, menu, dm30, esc, zdw or minjie", v);
            return false;
        }
        config.family = *f;
    }
    if (const char *v = std::getenv("SCANSIM_BARCODES"); v && *v) {
        config.barcodes.clear();
        std::string all = v;
        for (std::size_t start = 0;;) {
            std::size_t comma = all.find(',', start);
            std::string one = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!one.empty())
                config.barcodes.push_back(one);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (config.barcodes.empty()) {
            err = "SCANSIM_BARCODES: no barcode in the list";
            return false;
        }
    }
    if (const char *v = std::getenv("SCANSIM_VERSION"); v && *v)
        config.version = v;
    int virtual_time = config.virtual_time ? 1 : 0;
    bool ok = env_int("SCANSIM_DECODE_MS", config.decode_ms, 0, 600000, err) &&
              env_int("SCANSIM_CTS_DELAY_MS", config.cts_delay_ms, 0, 10000, err) &&
              env_int("SCANSIM_REPLY_MS", config.reply_ms, 0, 10000, err) &&
              env_int("SCANSIM_AWAKE_MS", config.awake_ms, 0, 3600000, err) &&
              env_int("SCANSIM_BAUD", config.baud, 0, 4000000, err) &&
              env_int("SCANSIM_VIRTUAL_TIME", virtual_time, 0, 1, err);
    config.virtual_time = virtual_time != 0;
    return ok;
}

} // namespace scansim
