// The simulated engine's lines: power, sleep and wake, RTS/CTS, and the
// trigger (what a press and a release do: reading.cpp).
#include "devsim.h"
#include "engine.h"
#include "engine_text.h"

namespace scansim {

// ---- power, sleep and the handshake ------------------------------------------

bool Engine::awake_locked() const
{
    // Without power no family is awake; other families are awake whenever powered, SSI only while
    // the wake line is low or before awake_until_.
    if (!powered_)
        return false;
    if (config_.family != Family::Ssi)
        return true;
    return wake_low_ || Clock::now() < awake_until_;
}

// Restarts the awake window from now rather than adding to it: with awake_ms 3000 each call leaves
// the engine awake until 3000 ms after that call.
void Engine::keep_awake() { awake_until_ = Clock::now() + std::chrono::milliseconds(config_.awake_ms); }

void Engine::power_on()
{
    powered_ = true;
    scan_enabled_ = true;
    // The awake window must be set before decide_cts, so that CTS can rise right away when RTS is
    // already up at power-on.
    keep_awake();
    note("  engine on: awake, scanning enabled");
    start_boot();
    decide_cts();
    update_presentation();
}

void Engine::power_off()
{
    powered_ = false;
    ssi_temporary_.clear();
    if (reading_) {
        reading_ = false;
        ++read_generation_;
    }
    // Clearing the queue drops every scheduled reply without sending it, so replies_due_ is zeroed
    // by hand to match.
    events_.clear(); // answers not yet sent, reads, CTS, pieces not yet written
    replies_due_ = 0;
    chunking_ = false;
    drop_output();
    drop_cts();
    update_presentation();
    note("  engine off: silent, temporary settings dropped");
}

void Engine::decide_cts()
{
    // Nothing to do while RTS is low or CTS is already high; each other reason for keeping CTS low
    // is noted.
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
        record_cts();
        note(fmt("  CTS high after %d poll(s) of 10 ms", polls));
        return;
    }
    if (config_.cts_delay_ms <= 0) {
        cts_ = true;
        devsim_force_cts(1);
        record_cts();
        note(std::string("CTS up") + (rig_holds_cts() ? held_note : ""));
        return;
    }
    // The event carries the current CTS generation; drop_cts increments it, so this event can be
    // told apart from any event scheduled after RTS falls and rises again.
    schedule(config_.cts_delay_ms, Event{EventType::Cts, cts_generation_, {}, {}});
}

void Engine::drop_cts()
{
    ++cts_generation_;
    cts_ = false;
    devsim_force_cts(0);
    record_cts();
}

// CTS as the host sees it: the engine's word under the rig's own CTS fault.
void Engine::record_cts()
{
    if (recorder_)
        recorder_->cts(cts_ && !rig_holds_cts());
}

void Engine::on_modem_set(int word)
{
    std::lock_guard lock(mu_);
    bool rts = (word & TIOCM_RTS) != 0;
    // Only a change of RTS acts; other bits of the word and a repeated RTS level are ignored.
    if (rts == rts_)
        return;
    rts_ = rts;
    if (recorder_)
        recorder_->rts(rts);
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
    if (recorder_)
        recorder_->line(line, level);
    switch (line) {
    case kPowerLine:
        note(fmt("power line 98 -> %d", level));
        // A repeated level, or one matching the present power state, changes nothing.
        if (level && !powered_)
            power_on();
        else if (!level && powered_)
            power_off();
        return;
    case kWakeLine:
        note(fmt("wake line 66 -> %d (%s)", level, level ? "released" : "wake request"));
        // Stored even without power or outside SSI, so a later power-on already sees a held wake
        // line; its release starts the awake window from that moment.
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
        // Only edges act: a level repeated on the trigger line neither presses nor releases again.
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

} // namespace scansim
