// The simulated scan engine. It sits behind the simulated terminal devices
// (devsim): it sees every byte the command port takes, every control-line
// level and every change of the modem-control word, drives CTS, and sends its
// answers and decoded barcodes out of its data port.
//
// Behaviour, in short:
//  - power line 98 high: the engine runs; low: it is silent (CTS low, pending
//    reads dropped, temporary SSI settings lost, commands ignored).
//  - SSI engines sleep: an SSI engine is awake while the wake line 66 is low
//    and for `awake_ms` after it was released, after power-on and after any
//    command it received. Engines of the other families are awake whenever
//    they have power.
//  - CTS rises `cts_delay_ms` after RTS rises while the engine is powered and
//    awake (or as soon as it wakes while RTS is up); it falls with RTS.
//  - Commands are taken one host write at a time and acted on when they belong
//    to the configured family; commands of other families are noted and
//    ignored.
//  - Trigger line 62 rising (or a serial trigger command, or SSI START_DECODE)
//    starts a read: after `decode_ms` the next barcode of the list goes out,
//    framed as the engine's settings say. Releasing the trigger first cancels
//    the read. SSI engines act on their parameters (reading.cpp): a code of a
//    symbology turned off is not decoded, the decode session ends after its
//    timeout (88) with "NR" when 5E is 1, trigger mode 8A = 7 (presentation)
//    and continuous read (F1 89) read again and again, the same code not
//    within the same-symbol timeout (89), code identifier 2D = 1 puts the AIM
//    identifier in front of the data.
//  - SSI engines boot for `boot_ms` after power-on (commands ignored), and
//    send EVENT packets where their parameters are on (events.cpp): boot up,
//    decode (after the code's data), parameter stored, defaults set.
//  - SSI packets the host has to acknowledge (DECODE_DATA, the PARAM_SEND
//    answer, EVENT) go out one at a time: the engine waits `ack_timeout_ms` for the
//    host's CMD_ACK, sends the packet again (retransmit bit set) up to twice,
//    then gives up on it; CMD_NAK cause 01 makes it resend at once. A code or
//    an answer longer than `packet_max` data bytes goes out in continuation
//    packets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data_port.h"
#include "protocol.h"
#include "recorder.h"
#include "symbologies.h"

namespace scansim {

inline constexpr int kPowerLine = 98;
inline constexpr int kWakeLine = 66;
inline constexpr int kTriggerLine = 62;

struct Config {
    Family family = Family::Ssi;
    std::vector<std::string> barcodes{"4006381333931", "SCANSIM-0001"};
    int decode_ms = 150;   // trigger to decoded data
    int cts_delay_ms = 5;  // RTS up to CTS up
    int reply_ms = 2;      // command to answer
    int awake_ms = 3000;   // SSI: how long the engine stays awake on its own
    int baud = 9600;       // the speed the engine sends at
    std::string version = "SCANSIM 1.0"; // zdw version answer
    // The library's sleeps are skipped (devsim's virtual time): CTS is then
    // counted in CTS polls of 10 ms instead of waited for.
    bool virtual_time = false;
    // SSI handshake: how long the engine waits for the host's CMD_ACK of a
    // packet before it sends it again; 0: it expects no acknowledgement.
    int ack_timeout_ms = 1000;
    // SSI: data bytes (code type included) per DECODE_DATA or PARAM_SEND
    // packet; a longer code or answer goes out in continuation packets. 251 is
    // what the length byte allows.
    int packet_max = 251;
    // 1: every transmission goes out at `baud` (10 bits a byte: about 1 ms a
    // byte at 9600) instead of at once.
    int pace = 0;
    // SSI: power-on to ready: commands before then are ignored; the boot-up
    // event (where F0 02 is 1) goes out then.
    int boot_ms = 0;
    // SSI: 1: the boot-up event (F0 02) is on at power-on until the host
    // stores another value, as on an engine set so before.
    int boot_up_event = 0;

    // Faults (0: off).
    int fault_damage_packet = 0; // the Nth packet sent goes out damaged (last byte flipped)
    int fault_chunk = 0;         // the data port is written K bytes at a time ...
    int fault_chunk_gap_ms = 10; // ... with this gap between the pieces
    int fault_noise = 0;         // N noise bytes go out before every packet
    int fault_ignore_ack = 0;    // the host's Nth CMD_ACK is ignored
    int fault_hangup = 0;        // the data port hangs up when its Nth transmission is due (that one is lost)
    int fault_urgent = 0;        // the data port reports urgent data just before its Nth transmission
};

// What the engine counted since it started (or since reset()).
struct Counters {
    long host_ack = 0;     // CMD_ACK frames from the host
    long host_nak = 0;     // CMD_NAK frames from the host
    long bad_frames = 0;   // host frames with a bad length or checksum, or bytes no command starts with
    long packets_sent = 0; // transmissions on the data port (packets, raw codes, text answers), resends included
    long resends = 0;      // packets sent again (no CMD_ACK in time, or CMD_NAK cause 01)
    long gave_up = 0;      // packets given up after three tries or refused by the host
    long commands = 0;     // commands of the engine's family (host CMD_ACK/CMD_NAK and wake bytes not counted)
    long overlapped = 0;   // commands that came while the answer to an earlier one was still due
    long codes = 0;        // barcodes decoded
};

class Engine {
public:
    // Lines of the transcript, without time stamps.
    using Sink = std::function<void(const std::string &)>;

    // port: where the engine's bytes go (it writes into its master side), open;
    // it must outlive the engine.
    Engine(Config config, DataPort &port, Sink sink);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Hooks the engine into the simulated devices / unhooks it.
    void attach();
    void detach();

    // What the devices report (public for the hook and for tests).
    void on_write(const std::uint8_t *bytes, std::size_t n);
    void on_line_level(int line, int level);
    void on_modem_set(int word);
    // A fault of the rig took effect (devsim_set_fault_hook): noted at once.
    void on_rig_fault(const char *text);

    // Faults on the data port itself, at once (noted in the transcript):
    // hang_up() closes the port (a host's reads return end of file from then on;
    // what was still to go out is lost) and opens a fresh one at the same
    // published path; raise_urgent() makes the port report urgent data to the
    // next poll of it (see devsim_raise_urgent).
    void hang_up(const std::string &why);
    void raise_urgent(const std::string &why);

    // Records the lines, the bytes both ways and the steps' names into
    // `recorder` from now on (nullptr: no more); it must outlive the engine
    // or be taken away first.
    void set_recorder(Recorder *recorder);

    // ---- state, for tests and tools ----
    Family family() const;
    bool powered() const;
    bool scanning_enabled() const;
    bool awake() const;
    bool cts() const;
    // SSI parameter as the engine would report it: temporary over permanent
    // over its power-on value (see power_on_value); nullopt for a number it
    // neither knows nor was told. Numbers as one value (0xF0 0x24 is 292).
    std::optional<std::uint8_t> ssi_param(std::uint16_t number) const;
    // Are these bytes part of one of the last transmissions as the engine
    // meant them, before a fault changed them? (A bare code has no checksum:
    // a tool on the desk asks this to tell a code damaged in transit.)
    bool sent_intact(const Bytes &bytes) const;
    // Text commands kept, by key (menu: first 6 letters; DM30: first 4; ESC:
    // the whole text, in order of arrival).
    std::map<std::string, std::string> menu_settings() const;
    std::map<std::string, std::string> dm30_settings() const;
    std::vector<std::string> esc_commands() const;
    std::vector<Bytes> minjie_commands() const;
    Bytes prefix() const;
    Bytes suffix() const;
    // Bytes the engine would send for a barcode with its present settings
    // (every packet of it, back to back).
    Bytes framed(const std::string &barcode) const;
    Counters counters() const;

    // Changes one SCANSIM_* setting of the engine at run time (the names of
    // config_from_env). False with err set for an unknown name or a bad value.
    bool set(const std::string &name, const std::string &value, std::string &err);
    // Settings back to `start`; counters, packets awaiting an acknowledgement
    // and bytes not yet written dropped; the barcode list starts over. Power,
    // lines and the engine's stored parameters stay as they are.
    void reset(const Config &start);

private:
    using Clock = std::chrono::steady_clock;
    enum class EventType { Cts, Send, Decode, AckTimeout, Chunk, SessionTimeout, Present, Booted, Report };
    // The SSI event codes the engine sends (events.cpp).
    enum class EngineEvent : std::uint8_t { Decode = 0x01, BootUp = 0x03, ParameterStored = 0x08, DefaultsSet = 0x0A };
    struct Event {
        EventType type;
        unsigned generation = 0;
        std::vector<Bytes> frames;
        std::string label;
        bool handshake = false; // a packet the host has to acknowledge
        std::function<void()> taken = {}; // what the engine takes at the moment it sends this answer
    };
    // A packet the host has to acknowledge, with the message it belongs to.
    struct Packet {
        Bytes frame;
        std::string label;
        unsigned message = 0;
    };

    void note(const std::string &line);
    void run();
    void schedule(int after_ms, Event e);
    void fire(const Event &e);
    void send_now(const Bytes &bytes, const std::string &label);
    void transmit(Bytes frame, const std::string &label);
    void reply(std::vector<Bytes> frames, const std::string &label, bool handshake = false,
               std::function<void()> taken = {});
    void hang_up_locked(const std::string &why);
    void raise_urgent_locked(const std::string &why);
    void send_packets(std::vector<Bytes> frames, const std::string &label);
    void start_packet(Packet p);
    void await_ack();
    void resend(const char *why);
    void give_up(const std::string &why);
    void next_packet();
    void on_host_ack();
    void on_host_nak(const Command &c);
    void drop_output();
    void record_cts();
    void record_fault(const char *setting);
    // Pieces the data port is written in (SCANSIM_FAULT_CHUNK, else the
    // baud rate's pace); 0 bytes: all at once.
    std::size_t piece_bytes() const;
    int piece_gap_ms() const;

    bool awake_locked() const;
    void keep_awake();
    void power_on();
    void power_off();
    void decide_cts();
    void drop_cts();
    void press(const char *how);
    void release(const char *how);

    // reading.cpp: decode sessions as the SSI parameters say
    int param_locked(int number) const; // -1: unknown number
    bool handshake_locked() const;
    bool continuous_locked() const;
    void on_decode(unsigned generation);
    void on_session_timeout(unsigned generation);
    void on_present(unsigned generation);
    void update_presentation();
    bool decodable(const Code &code);
    bool suppressed(const Code &code) const;
    void send_code(const Code &code);
    void no_read(const std::string &why);

    // events.cpp: what the engine says on its own, and its boot
    bool event_on_locked(EngineEvent e) const;
    void send_event(EngineEvent e, int after_ms = 0);
    bool booting_locked() const;
    void start_boot();
    void on_booted(unsigned generation);

    void on_ssi(const Command &c);
    void on_menu(const Command &c);
    void on_dm30(const Command &c);
    void on_esc(const Command &c);
    void on_zdw(const Command &c);
    std::vector<Bytes> framed_locked(const Code &code) const;

    Config config_;
    DataPort &port_;
    Sink sink_;
    Recorder *recorder_ = nullptr;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<Clock::time_point, Event> events_;
    bool stopping_ = false;
    std::thread worker_;

    // lines and handshake
    bool powered_ = false;
    bool wake_low_ = false;
    bool trigger_high_ = false;
    bool rts_ = false;
    bool cts_ = false;
    unsigned cts_generation_ = 0;
    Clock::time_point awake_until_{};
    Clock::time_point rts_since_{};

    // boot (events.cpp)
    Clock::time_point booted_at_{};
    unsigned boot_generation_ = 0;

    // reading
    bool scan_enabled_ = true;
    bool reading_ = false;
    unsigned read_generation_ = 0;
    std::size_t next_barcode_ = 0;
    bool session_read_ = false;        // the decode session going on decoded a code
    unsigned timeout_generation_ = 0;  // the decode session timeout that counts
    bool presenting_ = false;          // presentation mode: reading on its own
    unsigned present_generation_ = 0;
    std::string last_read_;            // the last code decoded, and when
    Clock::time_point last_read_at_{};

    // settings
    std::map<std::uint16_t, std::uint8_t> ssi_permanent_;
    std::map<std::uint16_t, std::uint8_t> ssi_temporary_;
    std::map<std::string, std::string> menu_;
    std::map<std::string, std::string> dm30_;
    Bytes menu_prefix_, menu_suffix_, dm30_prefix_, dm30_suffix_;
    std::vector<std::string> esc_;
    std::vector<Bytes> minjie_;

    // the handshake and the data port
    Counters counters_;
    std::deque<Bytes> sent_; // the last transmissions as meant (sent_intact)
    std::optional<Packet> in_flight_; // sent, awaiting the host's CMD_ACK
    int tries_ = 0;                   // times in_flight_ went out
    unsigned ack_generation_ = 0;
    unsigned next_message_ = 0;
    std::deque<Packet> waiting_;      // packets after in_flight_
    int replies_due_ = 0;             // answers scheduled, not yet sent
    std::deque<std::uint8_t> out_;    // bytes still to write (chunked writes)
    bool chunking_ = false;
    std::uint32_t noise_state_ = 0x2545F491;
};

// One SCANSIM_* setting of the engine into config. Returns 1 when applied,
// 0 for a name that is not an engine setting, -1 for a bad value (err set).
int apply_setting(Config &config, const std::string &name, const std::string &value, std::string &err);

// Reads the engine's settings from SCANSIM_* environment variables (see
// docs/simulator.md). False with err set for a value it cannot use.
bool config_from_env(Config &config, std::string &err);

} // namespace scansim
