// How the simulated engine reads: a trigger press (or START_DECODE) starts a
// decode session, the code in front of it (the next entry of the list) is
// decoded unless its symbology is off, and the session ends with the read,
// the trigger's release or the decode session timeout (parameter 88), with
// "NR" when transmit no read (5E) is 1. Presentation mode (8A = 7) reads on
// its own, and continuous read (F1 89 = 1) keeps reading while the trigger is
// held; both skip the code just read until the same-symbol timeout (89) has
// passed. The parameters are the engine's own: stored, or their power-on
// values (symbologies.cpp).
#include "engine.h"
#include "engine_text.h"
#include "text_codes.h"

namespace scansim {

namespace {

constexpr int kCodeId = 0x2D;
constexpr int kNoRead = 0x5E;
constexpr int kSessionTimeout = 0x88;
constexpr int kSameSymbolTimeout = 0x89;
constexpr int kTriggerMode = 0x8A;
constexpr int kHandshake = 0x9F;
constexpr int kContinuous = 512 + 0x89; // F1 89
constexpr int kPresentation = 7;

} // namespace

int Engine::param_locked(int number) const
{
    if (auto t = ssi_temporary_.find(static_cast<std::uint16_t>(number)); t != ssi_temporary_.end())
        return t->second;
    if (auto p = ssi_permanent_.find(static_cast<std::uint16_t>(number)); p != ssi_permanent_.end())
        return p->second;
    if (number == 256 + 0x02 && config_.boot_up_event) // F0 02, SCANSIM_BOOT_UP_EVENT
        return 1;
    return power_on_value(number);
}

// The host acknowledges the engine's packets: SCANSIM_ACK_TIMEOUT_MS above 0
// and software handshaking (9F) on.
bool Engine::handshake_locked() const
{
    return config_.ack_timeout_ms > 0 && (config_.family != Family::Ssi || param_locked(kHandshake) != 0);
}

bool Engine::continuous_locked() const { return param_locked(kContinuous) == 1; }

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
    if (presenting_) {
        note("  presentation mode: the engine reads on its own");
        return;
    }
    if (reading_) {
        note("  already reading");
        return;
    }
    reading_ = true;
    session_read_ = false;
    keep_awake();
    schedule(config_.decode_ms, Event{EventType::Decode, ++read_generation_, {}, {}});
    if (config_.family == Family::Ssi) {
        int tenths = param_locked(kSessionTimeout);
        schedule(tenths * 100, Event{EventType::SessionTimeout, ++timeout_generation_, {}, {}});
        note(fmt("  reading (%s): a code in %d ms; the decode session ends after %d.%d s%s", how, config_.decode_ms,
                 tenths / 10, tenths % 10, continuous_locked() ? "; continuous read" : ""));
    } else {
        note(fmt("  reading (%s): a code in %d ms", how, config_.decode_ms));
    }
}

void Engine::release(const char *how)
{
    if (!reading_)
        return;
    reading_ = false;
    ++read_generation_;
    ++timeout_generation_;
    if (session_read_) {
        note(fmt("  %s released: decode session over", how));
        return;
    }
    note(fmt("  read cancelled: %s released before a code was read", how));
    if (config_.family == Family::Ssi)
        no_read("the trigger was released");
}

// A code is decodable when no parameter turns its symbology off.
bool Engine::decodable(const Code &code)
{
    if (config_.family != Family::Ssi || code.enable < 0 || param_locked(code.enable) != 0)
        return true;
    note(fmt("  \"%s\" (%s) not decoded: its symbology is off (parameter %s = 0)", printable(code.data).c_str(),
             code.symbology.c_str(), number_text(static_cast<std::uint16_t>(code.enable)).c_str()));
    return false;
}

// The code read last is still within the same-symbol timeout.
bool Engine::suppressed(const Code &code) const
{
    if (code.data != last_read_)
        return false;
    auto wait = std::chrono::milliseconds(param_locked(kSameSymbolTimeout) * 100);
    return Clock::now() - last_read_at_ < wait;
}

void Engine::send_code(const Code &code)
{
    if (config_.family == Family::Ssi && code.eci && param_locked(kEscapeCharacters) != kEscapeEci) {
        note("  \"" + printable(code.data) + "\" holds ECIs: not sent, an error beep (escape characters E9 = " +
             std::to_string(param_locked(kEscapeCharacters)) + ", not 1)");
        return;
    }
    ++counters_.codes;
    last_read_ = code.data;
    last_read_at_ = Clock::now();
    std::string aim = config_.family == Family::Ssi && param_locked(kCodeId) == 1 && aim_identifier(code.code_type)
                          ? std::string(", AIM identifier ") + aim_identifier(code.code_type)
                          : "";
    note("decoded \"" + printable(code.data) + "\"" +
         (config_.family == Family::Ssi ? " (" + code.symbology + aim + ")" : std::string()));
    std::vector<Bytes> frames = framed_locked(code);
    if (config_.family == Family::Ssi && frames[0].size() >= 6 && frames[0][1] == kDecodeData)
        send_packets(std::move(frames), "barcode");
    else
        transmit(frames[0], "barcode");
    if (config_.family == Family::Ssi && event_on_locked(EngineEvent::Decode))
        send_event(EngineEvent::Decode); // after the code's data
    keep_awake();
}

void Engine::on_decode(unsigned generation)
{
    if (generation != read_generation_ || !reading_)
        return;
    if (!powered_ || config_.barcodes.empty()) {
        reading_ = false;
        return;
    }
    Code code = read_code(config_.barcodes[next_barcode_++ % config_.barcodes.size()]);
    bool continuous = config_.family == Family::Ssi && continuous_locked();
    if (!continuous) {
        // one code per session; a code that does not decode leaves the session
        // to its timeout
        if (decodable(code)) {
            reading_ = false;
            session_read_ = true;
            ++timeout_generation_;
            send_code(code);
        }
        return;
    }
    // continuous: read on while the trigger is held; the session timeout counts from the last read
    if (decodable(code) && !suppressed(code)) {
        session_read_ = true;
        send_code(code);
        schedule(param_locked(kSessionTimeout) * 100, Event{EventType::SessionTimeout, ++timeout_generation_, {}, {}});
    }
    schedule(std::max(config_.decode_ms, 10), Event{EventType::Decode, read_generation_, {}, {}});
}

void Engine::on_session_timeout(unsigned generation)
{
    if (generation != timeout_generation_ || !reading_)
        return;
    reading_ = false;
    ++read_generation_;
    int tenths = param_locked(kSessionTimeout);
    note(fmt("  decode session timed out after %d.%d s%s", tenths / 10, tenths % 10,
             session_read_ ? "" : " without a read"));
    if (!session_read_)
        no_read("the decode session timed out");
}

// Transmit no read (5E = 1): "NR" where a session ended without a code.
void Engine::no_read(const std::string &why)
{
    if (param_locked(kNoRead) != 1)
        return;
    note("  no read (" + why + "): \"NR\" sent (parameter 5e = 1)");
    Code nr{"NR", 0x00, -1, "no read"};
    // NR carries no code identifier
    Bytes data(nr.data.begin(), nr.data.end());
    if (param_locked(0xEE) == 1)
        send_packets(ssi_packets(kDecodeData, {nr.code_type}, data, static_cast<std::size_t>(config_.packet_max)),
                     "no read");
    else
        transmit(data, "no read");
}

// Presentation mode runs while the engine has power, may scan and 8A is 7.
void Engine::update_presentation()
{
    bool want = powered_ && scan_enabled_ && config_.family == Family::Ssi && param_locked(kTriggerMode) == kPresentation;
    if (want == presenting_)
        return;
    presenting_ = want;
    ++present_generation_;
    if (want) {
        if (reading_) {
            reading_ = false;
            ++read_generation_;
            ++timeout_generation_;
        }
        note(fmt("  presentation mode: reading on its own every %d ms", std::max(config_.decode_ms, 10)));
        schedule(std::max(config_.decode_ms, 10), Event{EventType::Present, present_generation_, {}, {}});
    } else if (powered_) {
        note("  presentation mode over");
    }
}

void Engine::on_present(unsigned generation)
{
    if (generation != present_generation_ || !presenting_)
        return;
    if (!config_.barcodes.empty()) {
        Code code = read_code(config_.barcodes[next_barcode_++ % config_.barcodes.size()]);
        if (!suppressed(code) && decodable(code))
            send_code(code);
    }
    schedule(std::max(config_.decode_ms, 10), Event{EventType::Present, present_generation_, {}, {}});
}

} // namespace scansim
