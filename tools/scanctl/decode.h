// What comes on the data port, decoded: SSI packets by name with their status
// bits, data and checksum verdict; codes framed as menu-command and DM30
// engines send them after the library's defaults; bare text codes. One
// decoder serves `read`, `monitor` and `doctor`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "families.h"
#include "ssi_text.h"

namespace scanctl {

// One packet or code (or a run of bytes that is neither), with the time its
// last byte arrived.
struct Decoded {
    enum class Kind { Ssi, Framed, Text, Unframed };
    Kind kind = Kind::Unframed;
    double t = 0;
    std::string line;                // "SSI CMD_ACK (decoder), status 00, checksum ff2c good"
    std::string name;                // what it is, short: "CMD_ACK", "menu code", "text"; "" for noise
    // The engine family only such bytes come from: ssi (a good SSI packet),
    // menu, dm30 (their framed codes); nullptr when any may send them.
    const families::Family *family = nullptr;
    std::vector<std::uint8_t> bytes; // as they came
    bool checksum_ok = true;         // SSI packets only
    std::uint8_t opcode = 0;         // SSI packets only
    // A code read: the text code, the framed code's body, a good DECODE_DATA
    // packet's data (a piece, when the packet has the continuation bit);
    // empty for anything else. code_type: the DECODE_DATA packet's, else -1.
    std::vector<std::uint8_t> code;
    int code_type = -1;

    // A packet or a code: what `--packets N` counts.
    bool counts() const { return kind != Kind::Unframed; }
};

// A stream decoder: bytes go in as they arrive, whole packets and codes come
// out. A packet cut across reads waits for its rest; a text code ends at CR or
// LF, or when the line has been quiet for the line gap (tick), as the app's
// link ends a line. An SSI packet can
// start only where the length is at least 4, the opcode is one the engine
// sends and the source is the decoder; after a false start (a bad checksum)
// or a packet given up (the stream ended, or the line was quiet for the
// packet gap before its rest came) the search starts again at the byte after
// the false start, as the app's link does, so noise that looks like a packet
// start cannot swallow the packet or code behind it. A whole packet with a bad
// checksum is shown as a damaged packet when nothing readable starts inside
// it. Bytes that cannot be text before a text code come out apart as noise.
class Decoder {
public:
    // The app's link gives a started packet up after this quiet time, and
    // ends a bare code (a line without CR or LF) after the shorter one.
    static constexpr double kPacketGap_s = 0.15;
    static constexpr double kLineGap_s = 0.02;

    // Bytes that arrived at time t (seconds); appends what they completed.
    void feed(std::span<const std::uint8_t> bytes, double t, std::vector<Decoded> &out);
    // Time passed without bytes (the time of the last feed counts): a text
    // code ends after the line gap, what waits for its rest is given up after
    // the packet gap. A reader that can wake without bytes calls it.
    void tick(double t, std::vector<Decoded> &out);
    // The stream ended: what is left goes out as it is (a packet cut short
    // says so).
    void finish(double t, std::vector<Decoded> &out);
    // The charset of codes without ECI in the text view (text_view.h); "" for none.
    void set_charset(std::string charset) { charset_ = std::move(charset); }

private:
    std::string charset_;
    // Streaming: more bytes may come; Quiet: the line has been quiet for the
    // line gap (a text code without CR or LF ends here); StreamEnd: nothing
    // more comes.
    enum class Mode { Streaming, Quiet, StreamEnd };
    // Where the search goes on after a false start at the buffer's head
    // whose packet would end at `end`.
    struct Resync {
        enum Kind { None, At, Wait } kind;
        std::size_t at;
    };
    static Resync resync(std::span<const std::uint8_t> b, std::size_t end, bool at_end);

    // Takes what the buffer's head holds; false when it must wait for more.
    bool take_one(Mode mode, std::vector<Decoded> &out);
    // Each takes the first n bytes of the buffer as one item.
    void emit(Decoded::Kind kind, std::size_t n, std::string line, std::vector<Decoded> &out);
    void emit_noise(std::size_t n, std::vector<Decoded> &out);
    void emit_packet(std::size_t n, std::vector<Decoded> &out);
    // A code: the n bytes hold it at body, body_len bytes long.
    void emit_code(Decoded::Kind kind, std::string_view name, const families::Family *family, std::size_t n, std::size_t body,
                   std::size_t body_len, std::string line, std::vector<Decoded> &out);

    // appends the GS1 view to a decode-data packet's line
    void gs1_of_packet(Decoded &d);

    std::vector<std::uint8_t> buf_;
    std::vector<std::uint8_t> code_; // a decode-data code so far (continuation packets)
    std::optional<ParamSendSoFar> param_send_; // a PARAM_SEND answer so far (continuation packets)
    double t_ = 0;
};

} // namespace scanctl
