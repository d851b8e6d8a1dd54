// What the simulated SSI engine says on its own: EVENT packets (F6, one event
// code), each sent where its parameter is 1 and acknowledged by the host like
// decoded data (an event nobody acknowledges is sent again, up to twice):
//  - boot up (03, parameter F0 02) once the engine has booted after power-on
//    (SCANSIM_BOOT_MS; until then it takes no command);
//  - decode (01, F0 00) right after the code's DECODE_DATA (or bare code);
//  - parameter stored (08, F0 03) after a PARAM_SEND it took;
//  - defaults set (0A, F0 03 as it was when PARAM_DEFAULTS came) after
//    PARAM_DEFAULTS.
// Events go out whatever the decode data format (EE) is.
#include "engine.h"
#include "engine_text.h"

namespace scansim {

namespace {

constexpr int kDecodeEvent = 256;    // F0 00
constexpr int kBootUpEvent = 258;    // F0 02
constexpr int kParameterEvent = 259; // F0 03
constexpr std::uint8_t kEventOpcode = 0xF6;

} // namespace

bool Engine::event_on_locked(EngineEvent e) const
{
    switch (e) {
    case EngineEvent::Decode:
        return param_locked(kDecodeEvent) == 1;
    case EngineEvent::BootUp:
        return param_locked(kBootUpEvent) == 1;
    case EngineEvent::ParameterStored:
    case EngineEvent::DefaultsSet:
        return param_locked(kParameterEvent) == 1;
    }
    return false;
}

// after_ms: when, counted from now; an event that follows a command's
// CMD_ACK goes out after it
void Engine::send_event(EngineEvent e, int after_ms)
{
    if (config_.family != Family::Ssi)
        return;
    const char *name = "";
    switch (e) {
    case EngineEvent::Decode: name = "decode"; break;
    case EngineEvent::BootUp: name = "boot up"; break;
    case EngineEvent::ParameterStored: name = "parameter stored"; break;
    case EngineEvent::DefaultsSet: name = "defaults set"; break;
    }
    Bytes frame = ssi_frame(kEventOpcode, 0, {static_cast<std::uint8_t>(e)});
    if (after_ms > 0)
        schedule(after_ms, Event{EventType::Report, 0, {frame}, std::string("EVENT ") + name, true});
    else
        send_packets({frame}, std::string("EVENT ") + name);
}

bool Engine::booting_locked() const { return powered_ && Clock::now() < booted_at_; }

void Engine::start_boot()
{
    booted_at_ = Clock::now() + std::chrono::milliseconds(config_.boot_ms);
    if (config_.family != Family::Ssi)
        return;
    if (config_.boot_ms > 0)
        note(fmt("  booting: no command is taken for %d ms", config_.boot_ms));
    schedule(config_.boot_ms, Event{EventType::Booted, ++boot_generation_, {}, {}});
}

void Engine::on_booted(unsigned generation)
{
    if (generation != boot_generation_ || !powered_)
        return;
    if (config_.boot_ms > 0)
        note("  booted: commands are taken");
    if (event_on_locked(EngineEvent::BootUp))
        send_event(EngineEvent::BootUp);
}

} // namespace scansim
