// getProperties with any payload and length, sometimes with one of its two
// writes (the wake byte, the frame) failing or short: the wake byte always
// goes first; a taken call then sends exactly the PARAM_REQUEST frame of the
// payload, a refused one nothing more.
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Input in(data, size);
    std::uint8_t f = in.byte();
    int fault = f % 4;          // none, write fails, write short by one, CTS never
    int nth = 1 + (f >> 2) % 2; // the wake byte or the frame
    auto accepted = [](int len, bool null) { return !null && len >= 1 && len <= 250; };
    Payload p = payload(in, accepted, 250);
    bool taken = accepted(p.len, p.null);

    int fds = begin_input();
    Bytes frame = taken ? ssi_frame(0xC7, 0x00, p.bytes) : Bytes{};
    if (fault == 1)
        devsim_fail_tty_write(nth, -1);
    if (fault == 2)
        devsim_fail_tty_write(nth, nth == 1 ? 0 : static_cast<int>(frame.size()) - 1);
    if (fault == 3)
        devsim_set_cts_after(-1);

    int rc = getProperties(p.data(), p.len);
    Bytes wire = tty_bytes();
    Bytes want;
    if (!(fault == 1 || fault == 2) || nth != 1)
        want.push_back(0x00); // the wake byte
    bool frame_hit = (fault == 1 || fault == 2) && nth == 2;
    if (taken && !(frame_hit && fault == 1))
        append(want, frame.begin(), frame.end() - (frame_hit ? 1 : 0));
    FUZZ_CHECK(wire == want, "len %d fault %d/%d: sent %s, want %s", p.len, fault, nth, hex(wire).c_str(),
               hex(want).c_str());
    if (!taken) {
        FUZZ_CHECK(rc == -1, "len %d refused with %d", p.len, rc);
        FUZZ_CHECK(transcript_has("getProperties params error-"), "no params error line");
    } else {
        FUZZ_CHECK(rc == (taken && frame_hit && (fault == 1 || fault == 2) ? -1 : 0), "len %d fault %d/%d: result %d",
                   p.len, fault, nth, rc);
    }
    end_input(fds);
    return 0;
}
