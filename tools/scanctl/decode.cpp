// The data port decoder: a stream of bytes in, packets, framed codes, text
// codes and noise out (decode.h says how it reads them).
#include "decode.h"

#include <algorithm>
#include <array>

#include "code_types.h"
#include "facts.h"
#include "gs1_view.h"
#include "text_view.h"

namespace scanctl {

namespace {

using Bytes = std::span<const std::uint8_t>;

using ssi::kSourceDecoder;
using ssi::kSourceHost;

// A byte of a text code: printable, or GS (FNC1 in GS1 data sent bare).
bool text_byte(std::uint8_t c) { return printable(c) || c == 0x1D; }

using families::Family;
using families::Framing;

// The families whose codes come framed, the longest prefix first (DM30's
// starts like the menu-command one).
const std::vector<const Family *> &framed()
{
    static const std::vector<const Family *> list = [] {
        std::vector<const Family *> out;
        for (const Family &f : families::all())
            if (f.framing.prefix_len > 0)
                out.push_back(&f);
        std::stable_sort(out.begin(), out.end(), [](const Family *a, const Family *b) {
            return a->framing.prefix_len > b->framing.prefix_len;
        });
        return out;
    }();
    return list;
}

// Does an engine's SSI packet start here? (length, an engine opcode, source
// 00; as far as the bytes go)
bool engine_packet_start(Bytes b)
{
    if (b.empty() || b[0] < 4)
        return false;
    if (b.size() >= 2) {
        if (!engine_opcode(b[1]))
            return false;
    }
    return b.size() < 3 || b[2] == kSourceDecoder;
}

// An SSI packet of the host, or one with an opcode this decoder does not know:
// taken as a packet only when it is whole and its checksum is good.
bool other_packet_start(Bytes b)
{
    return b.size() >= 3 && b[0] >= 4 && (b[2] == kSourceDecoder || b[2] == kSourceHost) &&
           !engine_packet_start(b);
}

// How much of a framing's prefix b holds: 0 none, -1 all of it, else the
// count of a prefix cut short by the end of b.
int prefix_match(const Framing &f, Bytes b)
{
    std::size_t n = std::min(b.size(), f.prefix_len);
    if (n == 0 || !std::equal(b.begin(), b.begin() + static_cast<long>(n), f.prefix.begin()))
        return 0;
    return n == f.prefix_len ? -1 : static_cast<int>(n);
}

// Where the next packet or framed code could start within b, after its first
// byte; b.size() when none does.
std::size_t next_start(Bytes b)
{
    for (std::size_t i = 1; i < b.size(); ++i) {
        Bytes rest = b.subspan(i);
        if (engine_packet_start(rest) && rest.size() >= 3)
            return i;
        for (const Family *f : framed())
            if (prefix_match(f->framing, rest) == -1)
                return i;
    }
    return b.size();
}

// Where a packet or framed code may begin at the very end of b (its first one
// or two bytes came, the rest may come with the next read); b.size() when
// nothing does. A lone printable byte is taken for the end of a text code.
std::size_t tail_start(Bytes b)
{
    for (std::size_t i = b.size() > 2 ? b.size() - 2 : 1; i < b.size(); ++i) {
        Bytes rest = b.subspan(i);
        if (engine_packet_start(rest) && (rest.size() == 2 || !printable(rest[0])))
            return i;
        for (const Family *f : framed())
            if (prefix_match(f->framing, rest) > 0)
                return i;
    }
    return b.size();
}

bool whole_good_packet(Bytes b)
{
    if (!engine_packet_start(b) || b.size() < 3 || b.size() < std::size_t{b[0]} + 2)
        return false;
    const std::size_t len = b[0];
    return ssi_checksum(b.first(len)) == static_cast<unsigned>(b[len] << 8 | b[len + 1]);
}

} // namespace

Decoder::Resync Decoder::resync(Bytes b, std::size_t end, bool at_end)
{
    // The search starts again at the byte after the false start, as the app's
    // link does: the first place from which something readable begins.
    for (std::size_t k = 1; k < end && k < b.size(); ++k) {
        Bytes rest = b.subspan(k);
        if (engine_packet_start(rest)) {
            if (whole_good_packet(rest))
                return {Resync::At, k};
            if ((rest.size() < 3 || rest.size() < std::size_t{rest[0]} + 2) && !at_end)
                return {Resync::Wait, 0}; // it may still come whole
            continue;
        }
        bool is_framed = false;
        for (const Family *f : framed())
            is_framed = is_framed || prefix_match(f->framing, rest) == -1;
        if (is_framed)
            return {Resync::At, k};
        // a text code: two printable bytes at least, ended by CR or LF or
        // reaching past the false start's end (a packet's checksum is rarely
        // printable)
        if (printable(rest[0]) && !printable(b[k - 1])) {
            std::size_t n = 0;
            while (n < rest.size() && printable(rest[n]))
                ++n;
            if (n >= 2 && ((n < rest.size() && (rest[n] == '\r' || rest[n] == '\n')) || k + n >= end))
                return {Resync::At, k};
        }
    }
    return {Resync::None, 0};
}

// A decode-data packet's code, gathered over continuation packets: the last
// one's line gets the GS1 view of the whole code.
void Decoder::gs1_of_packet(Decoded &d)
{
    if (d.opcode != ssi::kDecodeData)
        return;
    if (!d.checksum_ok || d.code_type < 0) {
        code_.clear();
        return;
    }
    code_.insert(code_.end(), d.code.begin(), d.code.end());
    if (d.bytes[3] & 0x02) // continuation: more of the code comes
        return;
    const nqs::codetypes::CodeType *t = nqs::codetypes::find(static_cast<std::uint8_t>(d.code_type));
    d.line += gs1_view(t ? t->aim : nullptr, code_) + text_view(t ? t->aim : nullptr, code_, charset_);
    code_.clear();
}

void Decoder::emit(Decoded::Kind kind, std::size_t n, std::string line, std::vector<Decoded> &out)
{
    Decoded d;
    d.kind = kind;
    d.t = t_;
    d.line = std::move(line);
    d.bytes.assign(buf_.begin(), buf_.begin() + static_cast<long>(n));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(n));
    out.push_back(std::move(d));
}

void Decoder::emit_noise(std::size_t n, std::vector<Decoded> &out)
{
    emit(Decoded::Kind::Unframed, n, "bytes, no packet or code: " + hex_list(Bytes(buf_).first(n)), out);
}

void Decoder::emit_packet(std::size_t n, std::vector<Decoded> &out)
{
    Bytes p = Bytes(buf_).first(n);
    bool ok = false;
    std::string line = describe_ssi_packet(p, &ok);
    const std::uint8_t opcode = p[1];
    // a PARAM_SEND answer over continuation packets is read whole: one beep
    // code (the first packet's), pairs split across packets joined
    if (ok && opcode == ssi::kParamSend && p[0] > 4) {
        const bool more = p[3] & 0x02;
        Bytes data = p.subspan(4, p[0] - 4);
        if (!param_send_) {
            param_send_.emplace();
            param_send_->beep = data[0];
            data = data.subspan(1);
        }
        param_send_->list.insert(param_send_->list.end(), data.begin(), data.end());
        line = describe_ssi_packet(p, &ok, &*param_send_);
        if (!more)
            param_send_.reset();
    }
    std::vector<std::uint8_t> code;
    int type = -1;
    if (opcode == ssi::kDecodeData && p[0] > 4) {
        type = p[4];
        code.assign(p.begin() + 5, p.begin() + p[0]);
    }
    emit(Decoded::Kind::Ssi, n, std::move(line), out);
    Decoded &d = out.back();
    const char *name = opcode_name(opcode);
    d.name = name ? name : "opcode " + hex2(opcode);
    d.family = ok ? &families::of_packets() : nullptr;
    d.checksum_ok = ok;
    d.opcode = opcode;
    if (ok && type >= 0) {
        d.code_type = type;
        d.code = std::move(code);
    }
    gs1_of_packet(d);
}

void Decoder::emit_code(Decoded::Kind kind, std::string_view name, const families::Family *family, std::size_t n, std::size_t body,
                        std::size_t body_len, std::string line, std::vector<Decoded> &out)
{
    std::vector<std::uint8_t> code(buf_.begin() + static_cast<long>(body),
                                   buf_.begin() + static_cast<long>(body + body_len));
    emit(kind, n, std::move(line), out);
    out.back().code = std::move(code);
    out.back().name = std::string(name);
    out.back().family = family;
}

bool Decoder::take_one(Mode mode, std::vector<Decoded> &out)
{
    Bytes b(buf_);
    if (b.empty())
        return false;
    const bool at_end = mode == Mode::StreamEnd;

    // SSI packets
    if (engine_packet_start(b) || other_packet_start(b)) {
        const std::size_t whole = std::size_t{b[0]} + 2;
        if (b.size() >= whole) {
            bool ok = false;
            describe_ssi_packet(b.subspan(0, whole), &ok);
            if (ok) {
                emit_packet(whole, out);
                return true;
            }
            if (engine_packet_start(b)) {
                // a bad checksum: a damaged packet, or a false start in noise
                // with something readable behind it
                Resync r = resync(b, whole, at_end);
                if (r.kind == Resync::Wait)
                    return false;
                if (r.kind == Resync::At)
                    emit_noise(r.at, out);
                else
                    emit_packet(whole, out);
                return true;
            }
            // neither a known opcode nor a good checksum: not a packet
        } else if (engine_packet_start(b)) {
            if (!at_end)
                return false;
            // given up: what follows its first byte is searched again
            Resync r = resync(b, b.size(), true);
            if (r.kind == Resync::At)
                emit_noise(r.at, out);
            else
                emit(Decoded::Kind::Unframed, b.size(),
                     "SSI packet cut short: " + std::to_string(b.size()) + " of " + std::to_string(whole) + " bytes",
                     out);
            return true;
        } else if (!at_end && next_start(b) == b.size()) {
            return false; // an unknown opcode: whole, it may still check out
        }
    }

    // codes framed by a prefix and a suffix
    for (const Family *fam : framed()) {
        const Framing &f = fam->framing;
        int m = prefix_match(f, b);
        if (m > 0 && !at_end)
            return false; // the prefix may still come whole
        if (m != -1)
            continue;
        Bytes body = b.subspan(f.prefix_len);
        auto end = std::search(body.begin(), body.end(), f.suffix.begin(),
                               f.suffix.begin() + static_cast<long>(f.suffix_len));
        if (end == body.end()) {
            if (!at_end)
                return false;
            emit(Decoded::Kind::Unframed, b.size(), std::string(f.line) + " cut short (no suffix): " + quoted(body),
                 out);
            return true;
        }
        Bytes code = body.subspan(0, static_cast<std::size_t>(end - body.begin()));
        emit_code(Decoded::Kind::Framed, f.name, fam, f.prefix_len + code.size() + f.suffix_len,
                  f.prefix_len, code.size(),
                  std::string(f.line) + ": " + quoted(code) + gs1_view(nullptr, code) + text_view(nullptr, code, charset_), out);
        return true;
    }

    // a text code up to CR/LF, or up to where a packet starts
    std::size_t n = next_start(b);
    auto eol = std::find_if(b.begin(), b.begin() + static_cast<long>(n), [](std::uint8_t c) {
        return c == '\r' || c == '\n';
    });
    bool ended = eol != b.begin() + static_cast<long>(n);
    if (ended && eol != b.begin() && !printable(*(eol - 1)) && engine_packet_start(b.subspan(eol - b.begin()))) {
        // CR or LF after noise may be a packet's length byte
        n = static_cast<std::size_t>(eol - b.begin());
        ended = false;
    } else if (ended) {
        n = static_cast<std::size_t>(eol - b.begin()) + 1;
        if (*eol == '\r' && n < b.size() && b[n] == '\n')
            ++n;
    } else if (n == b.size() && mode == Mode::Streaming) {
        return false;
    } else if (n == b.size()) {
        // the line went quiet: text and noise end here, but not the start of
        // a packet that may still come whole
        const std::size_t tail = tail_start(b);
        if (tail < n && std::any_of(b.begin(), b.begin() + static_cast<long>(tail), [](std::uint8_t c) {
                return !text_byte(c);
            }))
            n = tail;
    }
    Bytes unit = b.subspan(0, n);
    Bytes text = unit;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text = text.first(text.size() - 1);
    // bytes that cannot be text before a code are noise of their own (a
    // code: two printable bytes at least, or one ended by CR or LF)
    auto last_bad = std::find_if(text.rbegin(), text.rend(), [](std::uint8_t c) { return !text_byte(c); });
    if (last_bad != text.rend()) {
        const auto noise = static_cast<std::size_t>(text.rend() - last_bad);
        const std::size_t rest = text.size() - noise;
        emit_noise(rest >= 2 || (rest == 1 && text.size() < unit.size()) ? noise : n, out);
        return true;
    }
    if (text.empty()) {
        emit_noise(n, out);
        return true;
    }
    std::string line = "text " + quoted(text) + gs1_view(nullptr, text) + text_view(nullptr, text, charset_);
    if (text.size() < unit.size())
        line += unit.size() - text.size() == 2 ? " + CR LF" : unit.back() == '\r' ? " + CR" : " + LF";
    emit_code(Decoded::Kind::Text, "text", nullptr, n, 0, text.size(), line, out);
    return true;
}

void Decoder::feed(Bytes bytes, double t, std::vector<Decoded> &out)
{
    // what the quiet before these bytes ended goes first
    tick(t, out);
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    t_ = t;
    while (take_one(Mode::Streaming, out)) {
    }
}

void Decoder::tick(double t, std::vector<Decoded> &out)
{
    if (buf_.empty())
        return;
    // a packet or frame begun is given up after the packet gap, as the app's
    // link does; a text code without CR or LF ends after the line gap
    if (t - t_ >= kPacketGap_s)
        finish(t_, out);
    else if (t - t_ >= kLineGap_s)
        while (take_one(Mode::Quiet, out)) {
        }
}

void Decoder::finish(double t, std::vector<Decoded> &out)
{
    t_ = t;
    while (take_one(Mode::StreamEnd, out)) {
    }
}

} // namespace scanctl
