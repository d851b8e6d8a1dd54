// The simulated engine's settings by their SCANSIM_* names, from the
// environment or changed at run time.
#include <cerrno>
#include <cstdlib>

#include "../faults.h"
#include "engine.h"
#include "engine_text.h"

namespace scansim {

// ---- configuration from the environment ---------------------------------------------

namespace {

// Reads base-10 text with strtol and refuses an empty value, one beyond long's range (errno),
// trailing characters and values outside lo..hi; for example, "20ms" fails at the 'm'. out is
// written only on success, so a refused value leaves the field as it was.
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
    // A pointer to an int member of Config, so one table row can set any of those fields.
    int Config::*field;
    int lo, hi;
};

// Name, field and bounds of each whole-number setting; apply_setting and config_from_env both walk
// it.
constexpr IntSetting kIntSettings[] = {
    {"SCANSIM_DECODE_MS", &Config::decode_ms, 0, 600000},
    {"SCANSIM_CTS_DELAY_MS", &Config::cts_delay_ms, 0, 10000},
    {"SCANSIM_REPLY_MS", &Config::reply_ms, 0, 10000},
    {"SCANSIM_AWAKE_MS", &Config::awake_ms, 0, 3600000},
    {"SCANSIM_BAUD", &Config::baud, 0, 4000000},
    {"SCANSIM_ACK_TIMEOUT_MS", &Config::ack_timeout_ms, 0, 600000},
    {"SCANSIM_PACKET_MAX", &Config::packet_max, 2, 251},
    {"SCANSIM_PACE", &Config::pace, 0, 1},
    {"SCANSIM_BOOT_MS", &Config::boot_ms, 0, 60000},
    {"SCANSIM_BOOT_UP_EVENT", &Config::boot_up_event, 0, 1},
    {"SCANSIM_FAULT_DAMAGE_PACKET", &Config::fault_damage_packet, 0, 1000000000},
    {"SCANSIM_FAULT_CHUNK", &Config::fault_chunk, 0, 65536},
    {"SCANSIM_FAULT_CHUNK_GAP_MS", &Config::fault_chunk_gap_ms, 0, 60000},
    {"SCANSIM_FAULT_NOISE", &Config::fault_noise, 0, 65536},
    {"SCANSIM_FAULT_IGNORE_ACK", &Config::fault_ignore_ack, 0, 1000000000},
    {"SCANSIM_FAULT_HANGUP", &Config::fault_hangup, 0, 1000000000},
    {"SCANSIM_FAULT_URGENT", &Config::fault_urgent, 0, 1000000000},
};

// every fault setting the engine reads is one the simulator's fault list
// gives to the engine
constexpr bool faults_listed()
{
    for (const IntSetting &s : kIntSettings) {
        const std::string_view name = s.name;
        if (name.starts_with("SCANSIM_FAULT_") && !scansim_faults::listed(name, scansim_faults::Part::Engine))
            return false;
    }
    return true;
}
static_assert(faults_listed(), "a SCANSIM_FAULT_* setting of the engine is missing from sim/faults.h");

// Settings read from the environment besides kIntSettings; config_from_env takes these first.
constexpr const char *kTextSettings[] = {"SCANSIM_ENGINE", "SCANSIM_BARCODES", "SCANSIM_VERSION",
                                         "SCANSIM_VIRTUAL_TIME"};

} // namespace

// Returns 1 when name was applied, -1 with err set when its value was refused, and 0 when name is
// no setting of the engine.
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
        // Splits on commas and drops empty pieces: "A,,B," gives A and B, while a value of only
        // commas leaves the list empty and is refused.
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
        // The list is replaced whole, and only when it holds an entry.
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
        // An unset or empty variable keeps the value config already has.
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
