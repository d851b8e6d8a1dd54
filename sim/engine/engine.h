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
//  - Trigger line 62 rising (or a serial trigger command) starts a read: after
//    `decode_ms` the next barcode of the list goes out, framed as the engine's
//    settings say. Releasing the trigger first cancels the read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol.h"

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
};

class Engine {
public:
    // Lines of the transcript, without time stamps.
    using Sink = std::function<void(const std::string &)>;

    // data_fd: where the engine's bytes go (the master side of the data port).
    Engine(Config config, int data_fd, Sink sink);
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

    // Optional: the speed the data port is set to now (0 = unknown); when it
    // differs from config.baud the transcript says so.
    void set_port_baud_probe(std::function<int()> probe);

    // ---- state, for tests and tools ----
    bool powered() const;
    bool scanning_enabled() const;
    bool awake() const;
    bool cts() const;
    // SSI parameter as the engine would report it (temporary over permanent).
    std::optional<std::uint8_t> ssi_param(std::uint16_t number) const;
    // Text commands kept, by key (menu: first 6 letters; DM30: first 4; ESC:
    // the whole text, in order of arrival).
    std::map<std::string, std::string> menu_settings() const;
    std::map<std::string, std::string> dm30_settings() const;
    std::vector<std::string> esc_commands() const;
    std::vector<Bytes> minjie_commands() const;
    Bytes prefix() const;
    Bytes suffix() const;
    // Bytes the engine would send for a barcode with its present settings.
    Bytes framed(const std::string &barcode) const;

private:
    using Clock = std::chrono::steady_clock;
    enum class EventType { Cts, Send, Decode };
    struct Event {
        EventType type;
        unsigned generation = 0;
        Bytes bytes;
        std::string label;
    };

    void note(const std::string &line);
    void run();
    void schedule(int after_ms, Event e);
    void fire(const Event &e);
    void send_now(const Bytes &bytes, const std::string &label);
    void reply(const Bytes &bytes, const std::string &label);

    bool awake_locked() const;
    void keep_awake();
    void power_on();
    void power_off();
    void decide_cts();
    void drop_cts();
    void press(const char *how);
    void release(const char *how);

    void on_ssi(const Command &c);
    void on_menu(const Command &c);
    void on_dm30(const Command &c);
    void on_esc(const Command &c);
    void on_zdw(const Command &c);
    Bytes framed_locked(const std::string &barcode) const;

    Config config_;
    int data_fd_;
    Sink sink_;
    std::function<int()> baud_probe_;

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

    // reading
    bool scan_enabled_ = true;
    bool reading_ = false;
    unsigned read_generation_ = 0;
    std::size_t next_barcode_ = 0;

    // settings
    std::map<std::uint16_t, std::uint8_t> ssi_permanent_;
    std::map<std::uint16_t, std::uint8_t> ssi_temporary_;
    std::map<std::string, std::string> menu_;
    std::map<std::string, std::string> dm30_;
    Bytes menu_prefix_, menu_suffix_, dm30_prefix_, dm30_suffix_;
    std::vector<std::string> esc_;
    std::vector<Bytes> minjie_;
};

// Reads the engine's settings from SCANSIM_* environment variables (see
// docs/simulator.md). False with err set for a value it cannot use.
bool config_from_env(Config &config, std::string &err);

} // namespace scansim
