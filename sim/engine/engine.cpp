// The simulated engine's frame: attaching to the simulated devices, the
// worker that fires what is scheduled, run-time settings and its state for
// tests and tools. What it does with lines, commands and its own output lives
// in lines.cpp, commands.cpp and transmit.cpp.
#include "engine.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "devsim.h"
#include "engine_text.h"

namespace scansim {

namespace {

// The devsim hook forwards to the engine.
void hook_write(void *ctx, const unsigned char *bytes, size_t len) { static_cast<Engine *>(ctx)->on_write(bytes, len); }
// Each hook casts ctx back to the Engine that attach registered as this.
void hook_line(void *ctx, int line, int level) { static_cast<Engine *>(ctx)->on_line_level(line, level); }
void hook_modem(void *ctx, int word) { static_cast<Engine *>(ctx)->on_modem_set(word); }
void hook_fault(void *ctx, const char *text) { static_cast<Engine *>(ctx)->on_rig_fault(text); }

} // namespace

Engine::Engine(Config config, DataPort &port, Sink sink)
    : config_(std::move(config)), port_(port), sink_(std::move(sink))
{
    // The worker starts with the engine and runs until the destructor stops it.
    worker_ = std::thread([this] { run(); });
}

Engine::~Engine()
{
    // The hooks are removed first, so no devsim call reaches the engine while it stops. stopping_
    // is set under mu_, so the worker cannot miss it between its check and its wait.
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
    // CTS is held low from attach on until a Cts event sets mode 1.
    devsim_force_cts(0);
    devsim_engine hooks{hook_write, hook_line, hook_modem, this};
    devsim_set_engine(&hooks);
    devsim_set_fault_hook(hook_fault, this);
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
    devsim_set_fault_hook(nullptr, nullptr);
    // Mode -1 leaves CTS following RTS, as far as the rig's own script allows.
    devsim_force_cts(-1);
}

void Engine::set_recorder(Recorder *recorder)
{
    std::lock_guard lock(mu_);
    recorder_ = recorder;
}

void Engine::on_rig_fault(const char *text)
{
    std::lock_guard lock(mu_);
    std::string t = text;
    note("fault: " + t);
    // the picture names the control: "SCANSIM_FAULT_MISSING" of "... (SCANSIM_FAULT_MISSING: ...)"
    std::size_t open = t.rfind(" (");
    if (recorder_ && open != std::string::npos)
        recorder_->fault(t.substr(open + 2, t.find(':', open) - open - 2));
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
    // All signals are blocked on this thread, so they are delivered to the host process's other
    // threads.
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mu_);
    while (!stopping_) {
        if (events_.empty()) {
            // With nothing scheduled, the worker sleeps until schedule or the destructor notifies
            // it.
            cv_.wait(lock);
            continue;
        }
        auto it = events_.begin();
        // events_.begin() is the earliest time. After the wait the loop starts over, since an
        // earlier event or stopping_ may have arrived meanwhile.
        if (Clock::now() < it->first) {
            Clock::time_point when = it->first; // the event may be gone when the wait ends
            cv_.wait_until(lock, when);
            continue;
        }
        // The event is taken out before fire runs, so fire may schedule new events. fire runs with
        // mu_ held.
        Event e = std::move(it->second);
        events_.erase(it);
        fire(e);
    }
}

void Engine::schedule(int after_ms, Event e)
{
    // A delay of zero or less fires as soon as the worker next looks.
    events_.emplace(Clock::now() + std::chrono::milliseconds(after_ms > 0 ? after_ms : 0), std::move(e));
    cv_.notify_all();
}

void Engine::fire(const Event &e)
{
    switch (e.type) {
    case EventType::Cts:
        // A Cts event is dropped when RTS has since fallen, power is off, or cts_generation_ has
        // moved on.
        if (e.generation != cts_generation_ || !rts_ || !powered_)
            return;
        cts_ = true;
        devsim_force_cts(1);
        record_cts();
        note(fmt("CTS up (%lld ms after RTS)%s",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - rts_since_).count()),
                 rig_holds_cts() ? held_note : ""));
        return;
    case EventType::Send:
        // The count goes down even when unpowered, so replies_due_ does not stay above zero after
        // a power loss.
        if (replies_due_ > 0)
            --replies_due_;
        if (!powered_)
            return;
        if (e.taken) // a setting takes effect as its CMD_ACK goes out: what follows is sent the new way
            e.taken();
        if (e.handshake)
            send_packets(e.frames, e.label);
        else
            for (const Bytes &f : e.frames)
                transmit(f, e.label);
        return;
    case EventType::Decode:
        on_decode(e.generation);
        return;
    case EventType::SessionTimeout:
        on_session_timeout(e.generation);
        return;
    case EventType::Present:
        on_present(e.generation);
        return;
    case EventType::Booted:
        on_booted(e.generation);
        return;
    case EventType::Report:
        if (powered_)
            send_packets(e.frames, e.label);
        return;
    case EventType::AckTimeout:
        // A timeout left over from an answered or replaced frame is ignored. The frame is resent
        // twice at most, and on the third timeout the engine gives up.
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
        // A piece size of 0 sends all queued output as one piece.
        std::size_t k = piece_bytes() > 0 ? piece_bytes() : out_.size();
        Bytes piece(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(std::min(k, out_.size())));
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(piece.size()));
        // The piece is already removed from out_, so on a short write the unwritten rest is lost:
        // of 64 bytes with 20 written, the recorder gets 20 and 44 are dropped.
        ssize_t n = ::write(port_.master(), piece.data(), piece.size());
        if (recorder_ && n > 0)
            recorder_->tx(Bytes(piece.begin(), piece.begin() + n), config_.baud, "");
        if (n < 0 || static_cast<std::size_t>(n) != piece.size())
            note(fmt("  piece of %zu bytes: only %zd written: the host is not reading", piece.size(), n));
        if (out_.empty())
            chunking_ = false;
        else
            schedule(piece_gap_ms(), Event{EventType::Chunk, 0, {}, {}});
        return;
    }
    }
}

Bytes Engine::framed(const std::string &barcode) const
{
    std::lock_guard lock(mu_);
    Bytes out;
    // The frames for the barcode are joined into one byte string.
    for (const Bytes &f : framed_locked(read_code(barcode)))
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
    // apply_setting returns below zero with err set when it rejects the value, 0 for an unknown
    // name, and above zero once applied.
    int r = apply_setting(config_, name, value, err);
    if (r == 0)
        err = name + ": not a setting of the engine";
    if (r <= 0)
        return false;
    // The virtual time mode is pushed again, since the setting may have changed it.
    devsim_set_virtual_time(config_.virtual_time ? 1 : 0);
    note("setting " + name + "=" + printable(value));
    update_presentation();
    return true;
}

void Engine::reset(const Config &start)
{
    std::lock_guard lock(mu_);
    config_ = start;
    counters_ = {};
    drop_output();
    next_barcode_ = 0;
    // The noise state restarts from a fixed value, so the noise sequence repeats after each reset.
    noise_state_ = 0x2545F491;
    devsim_set_virtual_time(config_.virtual_time ? 1 : 0);
    note("reset: settings as at start, faults off, counters zero");
}

// ---- state -------------------------------------------------------------------------

Family Engine::family() const
{
    std::lock_guard lock(mu_);
    return config_.family;
}

bool Engine::powered() const
{
    std::lock_guard lock(mu_);
    return powered_;
}

bool Engine::sent_intact(const Bytes &bytes) const
{
    std::lock_guard lock(mu_);
    for (const Bytes &frame : sent_)
        if (!bytes.empty() && std::search(frame.begin(), frame.end(), bytes.begin(), bytes.end()) != frame.end())
            return true;
    return false;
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
    int v = param_locked(number);
    if (v < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(v);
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
    // Every family except DM30 reports the menu prefix.
    return config_.family == Family::Dm30 ? dm30_prefix_ : menu_prefix_;
}

Bytes Engine::suffix() const
{
    std::lock_guard lock(mu_);
    // Every family except DM30 reports the menu suffix.
    return config_.family == Family::Dm30 ? dm30_suffix_ : menu_suffix_;
}

} // namespace scansim
