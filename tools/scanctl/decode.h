// What comes on the data port, decoded: SSI packets by name with their status
// bits, data and checksum verdict; codes framed as menu-command and DM30
// engines send them after the library's defaults; bare text codes. One
// decoder serves `read`, `monitor`, `doctor` and the demo's timeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace scanctl {

// One packet or code (or a run of bytes that is neither), with the time its
// last byte arrived.
struct Decoded {
    enum class Kind { Ssi, Framed, Text, Unframed };
    Kind kind = Kind::Unframed;
    double t = 0;
    std::string line;                // "SSI CMD_ACK (decoder), status 00, checksum ff2c good"
    std::vector<std::uint8_t> bytes; // as they came
    bool checksum_ok = true;         // SSI packets only
    std::uint8_t opcode = 0;         // SSI packets only

    // A packet or a code: what `--packets N` counts.
    bool counts() const { return kind != Kind::Unframed; }
};

// A stream decoder: bytes go in as they arrive, whole packets and codes come
// out. A packet cut across reads waits for its rest; a text code ends at CR or
// LF, or at the end of the read that brought its last byte.
class Decoder {
public:
    // Bytes that arrived at time t (seconds); appends what they completed.
    void feed(std::span<const std::uint8_t> bytes, double t, std::vector<Decoded> &out);
    // The stream ended: what is left goes out as it is (a packet cut short
    // says so).
    void finish(double t, std::vector<Decoded> &out);

private:
    // Takes what the buffer's head holds; false when it must wait for more.
    bool take_one(bool at_end, std::vector<Decoded> &out);
    void emit(Decoded::Kind kind, std::size_t n, std::string line, std::vector<Decoded> &out);

    // appends the GS1 view to a decode-data packet's line
    void gs1_of_packet(Decoded &d);

    std::vector<std::uint8_t> buf_;
    std::vector<std::uint8_t> code_; // a decode-data code so far (continuation packets)
    double t_ = 0;
};

// The description of one whole SSI packet (length byte to checksum).
std::string describe_ssi_packet(std::span<const std::uint8_t> packet, bool *checksum_ok = nullptr);

// The SSI checksum: the 16-bit two's complement of the byte sum.
std::uint16_t ssi_checksum(std::span<const std::uint8_t> bytes);

// Bytes as text in double quotes, with \r, \n and \xNN for what is not printable.
std::string quoted(std::span<const std::uint8_t> bytes);

} // namespace scanctl
