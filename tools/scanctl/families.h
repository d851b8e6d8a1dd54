// The engine families, one row each: how their codes are framed, how they
// answer a request, which trigger reads them and how their bytes tell them
// from the others. The doctor, the decoder, `read`, `trigger-cmd` and the help
// texts read this table and nothing else about families.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace scanctl {
struct Invocation;
}

namespace scanctl::families {

// How an engine answers a request that changes nothing.
enum class Answer {
    None,      // it never answers: the request is ignored
    SsiPacket, // a checksummed SSI packet (PARAM_SEND, CMD_ACK, CMD_NAK)
    Text,      // a line of text (the version)
};

// The frame around a code, as the library's default sequence sets it up;
// prefix_len 0: the family's codes come bare.
struct Framing {
    std::string_view line;  // "DM30 code (02 5c 80 5c 89 03 ... 04)"
    std::string_view name;  // "DM30 code"
    std::array<std::uint8_t, 6> prefix{};
    std::size_t prefix_len = 0;
    std::array<std::uint8_t, 2> suffix{};
    std::size_t suffix_len = 0;
};

struct Family {
    std::string_view name;  // "ssi": --family, the command group
    std::string_view title; // "SSI engines:", the group's line in the help
    // Speaks in SSI packets: checksummed, asked again for a damaged one, with
    // boot-up events and settings the engine tells when asked.
    bool packets = false;
    // Its commands are plain writes to the command port (no handshake, no
    // answer read).
    bool plain_writes = false;
    Answer answer = Answer::None;
    const char *request_what = nullptr; // the request the doctor sends: "getProperties(8a)"
    int (*request)(const Invocation &) = nullptr; // the library call that sends it
    int trigger_type = 0;               // triggerCmd's type of its serial trigger; 0: the trigger line
    Framing framing{};
    std::string_view told_by;           // how its bytes tell it from the others, for the help
};

// Every family, in the order the help lists them; the first is the default.
std::span<const Family> all();
const Family &default_family();
// The family whose engines send SSI packets.
const Family &of_packets();
// The family of that name, or nullptr.
const Family *find(std::string_view name);
// "ssi, menu, dm30, esc, zdw or minjie"
std::string names();
// The families with a serial trigger command: "menu, dm30"
std::string trigger_names();

} // namespace scanctl::families
