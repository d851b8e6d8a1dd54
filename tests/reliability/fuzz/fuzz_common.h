// Shared pieces of the fuzz targets: reading the fuzzer's bytes, the frames
// and blocks the library must put on the wire, and the checks every input
// ends with. A broken invariant aborts with a message, which the fuzzer
// records as a crash with its input.
#pragma once

#include <sys/ioctl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../test_util.h"
#include "devsim.h"
#include "nativeqscanner.h"

#define FUZZ_CHECK(cond, ...)                                                        \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                                            \
            fprintf(stderr, "\n");                                                   \
            abort();                                                                 \
        }                                                                            \
    } while (0)

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Takes values off the front of the fuzzer's input; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t *data, size_t size) : p_(data), n_(size) {}

    std::uint8_t byte()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    std::int32_t i32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return static_cast<std::int32_t>(v);
    }
    Bytes take(size_t n)
    {
        n = n < n_ ? n : n_;
        Bytes b(p_, p_ + n);
        p_ += n;
        n_ -= n;
        return b;
    }
    Bytes rest() { return take(n_); }
    size_t left() const { return n_; }

private:
    const std::uint8_t *p_;
    size_t n_;
};

// A payload and the length the operation is told, as a caller might get them
// wrong: the exact length, any int (a wrong one with a buffer that is too
// short, so that reading it shows under AddressSanitizer), or no buffer.
struct Payload {
    Bytes bytes;
    bool null = false;
    int len = 0;
    const std::uint8_t *data() const { return null ? nullptr : bytes.data(); }
};

// accepted(len, null) tells whether the operation must take the call; an
// accepted length beyond cap is brought back to the payload's size.
template <typename Accepts>
Payload payload(Input &in, Accepts accepted, int cap)
{
    Payload p;
    std::uint8_t mode = in.byte() % 4;
    if (mode == 1) {
        p.len = in.i32();
        p.bytes = in.rest();
        if (accepted(p.len, false)) {
            if (p.len > cap)
                p.len = static_cast<int>(p.bytes.size() < static_cast<size_t>(cap) ? p.bytes.size() : cap);
            p.bytes.resize(static_cast<size_t>(p.len));
        }
    } else if (mode == 2) {
        p.null = true;
        p.len = static_cast<int>(in.byte()) - 16;
    } else {
        p.bytes = in.rest();
        if (p.bytes.size() > static_cast<size_t>(cap))
            p.bytes.resize(static_cast<size_t>(cap));
        p.len = static_cast<int>(p.bytes.size());
    }
    // an exact-size heap copy, so that any read past it is caught
    p.bytes = Bytes(p.bytes.begin(), p.bytes.end());
    return p;
}

// Appends [first, last) to out (a loop: gcc 12 warns wrongly on vector::insert here).
template <typename It>
void append(Bytes &out, It first, It last)
{
    for (; first != last; ++first)
        out.push_back(*first);
}

inline Bytes ssi_frame(std::uint8_t opcode, std::uint8_t status, const Bytes &data)
{
    Bytes f;
    f.reserve(data.size() + 6);
    f.push_back(static_cast<std::uint8_t>(4 + data.size()));
    f.push_back(opcode);
    f.push_back(0x04);
    f.push_back(status);
    for (std::uint8_t b : data)
        f.push_back(b);
    unsigned sum = 0;
    for (std::uint8_t b : f)
        sum += b;
    unsigned c = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c & 0xFF));
    return f;
}

inline Bytes tty_bytes()
{
    Bytes b(devsim_tty_bytes(nullptr, 0));
    devsim_tty_bytes(b.data(), b.size());
    return b;
}

using testutil::hex;
using testutil::count_open_fds;

inline bool transcript_has(const char *text) { return strstr(devsim_transcript(), text) != nullptr; }

// Every input starts from a healthy terminal with nothing open, quietly.
inline int begin_input()
{
    devsim_reset();
    return count_open_fds();
}

// A refused call: -1, and no device touched, nothing logged.
inline void check_refused(const Payload &p, int rc)
{
    FUZZ_CHECK(rc == -1, "len %d refused with %d", p.len, rc);
    FUZZ_CHECK(*devsim_transcript() == '\0', "refused, yet:\n%s", devsim_transcript());
}

// What every input must leave behind: nothing open, RTS low, wake line not low.
inline void end_input(int fds_before)
{
    FUZZ_CHECK(devsim_open_fds() == 0, "a simulated device left open");
    FUZZ_CHECK(count_open_fds() == fds_before, "descriptors leaked: %d before, %d after", fds_before, count_open_fds());
    FUZZ_CHECK((devsim_modem_word() & TIOCM_RTS) == 0, "RTS left raised");
    FUZZ_CHECK(devsim_line_level(66) != 0, "wake line left low");
}

} // namespace fuzz
