// What the simulated engine sends: transmissions on the data port with the
// faults that act on them, the SSI handshake of its own packets (CMD_ACK
// awaited, resends, giving up) and the framing of a barcode.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "devsim.h"
#include "engine.h"
#include "engine_text.h"
#include "text_codes.h"

namespace scansim {

std::size_t Engine::piece_bytes() const
{
    if (config_.fault_chunk > 0)
        return static_cast<std::size_t>(config_.fault_chunk);
    if (config_.pace && config_.baud > 0) // 10 bits a byte, pieces piece_gap_ms() apart
        return static_cast<std::size_t>(std::max(1, (config_.baud * piece_gap_ms() + 5000) / 10000));
    return 0;
}

int Engine::piece_gap_ms() const
{
    if (config_.fault_chunk > 0)
        return config_.fault_chunk_gap_ms;
    return config_.baud > 0 && config_.baud < 10000 ? (10000 + config_.baud / 2) / config_.baud : 1;
}

void Engine::send_now(const Bytes &bytes, const std::string &label)
{
    if (int baud = port_.baud(); baud > 0 && baud != config_.baud)
        note(fmt("  the data port is set to %d baud, the engine sends at %d: a real host would read garbage", baud,
                 config_.baud));
    if (piece_bytes() > 0 || chunking_) {
        // written a piece at a time by the worker (fault SCANSIM_FAULT_CHUNK, or SCANSIM_PACE)
        if (config_.fault_chunk > 0)
            record_fault("SCANSIM_FAULT_CHUNK");
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        note("tx " + hex(bytes) + "  " + label +
             (config_.fault_chunk > 0 ? fmt(" (in pieces of %d bytes, %d ms apart)", config_.fault_chunk,
                                            config_.fault_chunk_gap_ms)
              : piece_bytes() > 0    ? fmt(" (at %d baud: %zu byte(s) every %d ms)", config_.baud, piece_bytes(),
                                           piece_gap_ms())
                                     : std::string()));
        if (!chunking_) {
            chunking_ = true;
            schedule(0, Event{EventType::Chunk, 0, {}, {}});
        }
        return;
    }
    ssize_t n = ::write(port_.master(), bytes.data(), bytes.size());
    if (recorder_ && n > 0)
        recorder_->tx(Bytes(bytes.begin(), bytes.begin() + n), config_.baud, label);
    std::string line = "tx " + hex(bytes) + "  " + label;
    if (n < 0)
        line += fmt(" -- lost: %s", std::strerror(errno));
    else if (static_cast<std::size_t>(n) != bytes.size())
        line += fmt(" -- only %zd bytes fit: the host is not reading", n);
    note(line);
}

void Engine::reply(std::vector<Bytes> frames, const std::string &label, bool handshake, std::function<void()> taken)
{
    ++replies_due_;
    schedule(config_.reply_ms, Event{EventType::Send, 0, std::move(frames), label, handshake, std::move(taken)});
}

// The transmissions sent_intact looks among.
constexpr std::size_t kSentKept = 64;

// One transmission: a packet, a raw code or a text answer. The faults that
// act on what goes out act here.
void Engine::transmit(Bytes frame, const std::string &label)
{
    long nth = counters_.packets_sent + 1;
    if (config_.fault_urgent > 0 && nth == config_.fault_urgent)
        raise_urgent_locked(fmt("fault SCANSIM_FAULT_URGENT, before transmission %ld", nth));
    if (config_.fault_hangup > 0 && nth == config_.fault_hangup) {
        ++counters_.packets_sent;
        note("tx " + hex(frame) + "  " + label + " -- lost: the data port hangs up instead");
        hang_up_locked(fmt("fault SCANSIM_FAULT_HANGUP, transmission %ld", nth));
        return;
    }
    if (config_.fault_noise > 0) {
        Bytes noise(static_cast<std::size_t>(config_.fault_noise));
        for (std::uint8_t &b : noise) { // xorshift: the same noise in every run
            noise_state_ ^= noise_state_ << 13;
            noise_state_ ^= noise_state_ >> 17;
            noise_state_ ^= noise_state_ << 5;
            b = static_cast<std::uint8_t>(noise_state_ >> 24);
        }
        record_fault("SCANSIM_FAULT_NOISE");
        send_now(noise, "noise (fault SCANSIM_FAULT_NOISE)");
    }
    ++counters_.packets_sent;
    sent_.push_back(frame);
    if (sent_.size() > kSentKept)
        sent_.pop_front();
    std::string what = label;
    if (config_.fault_damage_packet > 0 && counters_.packets_sent == config_.fault_damage_packet && !frame.empty()) {
        frame.back() ^= 0x55;
        what += " -- damaged: last byte flipped (fault SCANSIM_FAULT_DAMAGE_PACKET)";
        record_fault("SCANSIM_FAULT_DAMAGE_PACKET");
    }
    send_now(frame, what);
}

// ---- faults on the data port itself ------------------------------------------------

void Engine::hang_up(const std::string &why)
{
    std::lock_guard lock(mu_);
    hang_up_locked(why);
}

void Engine::raise_urgent(const std::string &why)
{
    std::lock_guard lock(mu_);
    raise_urgent_locked(why);
}

void Engine::record_fault(const char *setting)
{
    if (recorder_)
        recorder_->fault(setting);
}

void Engine::hang_up_locked(const std::string &why)
{
    record_fault("hang-up");
    std::size_t lost = out_.size() + (in_flight_ ? 1 : 0) + waiting_.size();
    drop_output();
    std::string old = port_.device_path();
    std::string err;
    if (!port_.hang_up(err)) {
        note("data port " + old + " hung up (" + why + "), but no new port: " + err);
        return;
    }
    note("data port " + old + " hung up (" + why + "): its readers get end of file; new port " +
         port_.device_path() + (port_.link().empty() ? "" : " at " + port_.link()) +
         (lost ? fmt("; %zu unsent piece(s) or packet(s) lost", lost) : ""));
}

void Engine::raise_urgent_locked(const std::string &why)
{
    record_fault("urgent data");
    devsim_raise_urgent(port_.device_path().c_str());
    note("data port " + port_.device_path() + " reports urgent data (" + why +
         "): the next poll of it sees POLLPRI");
}

// ---- the SSI handshake of the engine's own packets ---------------------------------

void Engine::send_packets(std::vector<Bytes> frames, const std::string &label)
{
    if (!handshake_locked()) { // no handshake: everything goes out at once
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
    std::size_t k = piece_bytes();
    int pieces = k > 0 ? static_cast<int>((out_.size() + k - 1) / k) : 0;
    schedule(config_.ack_timeout_ms + pieces * piece_gap_ms(),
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
        record_fault("SCANSIM_FAULT_IGNORE_ACK");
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

// ---- what goes out for a barcode -------------------------------------------------

std::vector<Bytes> Engine::framed_locked(const Code &code) const
{
    Bytes data(code.data.begin(), code.data.end());
    // GS1 data sent bare without an identifier: a GS in front stands for the
    // leading FNC1; in a DECODE_DATA packet the code type says it, and with
    // AIM identifiers on the identifier does (]C1, ]d2, ...)
    Bytes bare_gs1 = data;
    if (code.gs1)
        bare_gs1.insert(bare_gs1.begin(), 0x1D);
    switch (config_.family) {
    case Family::Ssi: {
        // code identifier 2D = 1: the AIM identifier in front, in packets and raw
        const char *aim = param_locked(0x2D) == 1 ? aim_identifier(code.code_type) : nullptr;
        // escape characters E9 = 1: a code holding ECIs in the ECI protocol's form
        std::string eci_aim;
        if (code.eci && param_locked(kEscapeCharacters) == kEscapeEci) {
            data.assign(code.eci_form.begin(), code.eci_form.end());
            if (aim) {
                eci_aim = eci_identifier(aim);
                aim = eci_aim.c_str();
            }
        }
        if (aim)
            data.insert(data.begin(), aim, aim + 3);
        if (param_locked(0xEE) != 1)
            return {aim ? data : bare_gs1};
        // every packet carries the code type and the next piece of the code
        return ssi_packets(kDecodeData, {code.code_type}, data,
                           static_cast<std::size_t>(std::max(config_.packet_max, 2)));
    }
    case Family::Menu: {
        Bytes out = menu_prefix_;
        out.insert(out.end(), bare_gs1.begin(), bare_gs1.end());
        out.insert(out.end(), menu_suffix_.begin(), menu_suffix_.end());
        return {out};
    }
    case Family::Dm30: {
        Bytes out = dm30_prefix_;
        out.insert(out.end(), bare_gs1.begin(), bare_gs1.end());
        out.insert(out.end(), dm30_suffix_.begin(), dm30_suffix_.end());
        return {out};
    }
    default:
        return {bare_gs1};
    }
}

} // namespace scansim
