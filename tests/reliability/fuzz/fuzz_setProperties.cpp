// setProperties with any payload and length, sometimes with the frame's write
// failing, short by one byte, or CTS never coming: a taken call puts exactly
// the permanent PARAM_SEND frame of the payload on the wire; a refused one
// sends nothing and says "params error".
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Input in(data, size);
    int fault = in.byte() % 4; // none, write fails, write short by one, CTS never
    auto accepted = [](int len, bool null) { return !null && len >= 1 && len <= 250; };
    Payload p = payload(in, accepted, 250);
    bool taken = accepted(p.len, p.null);

    int fds = begin_input();
    Bytes settings = {0xFF};
    if (taken)
        append(settings, p.bytes.begin(), p.bytes.end());
    Bytes frame = taken ? ssi_frame(0xC6, 0x08, settings) : Bytes{};
    if (fault == 1)
        devsim_fail_tty_write(1, -1);
    if (fault == 2 && taken)
        devsim_fail_tty_write(1, static_cast<int>(frame.size()) - 1);
    if (fault == 3)
        devsim_set_cts_after(-1);

    int rc = setProperties(p.data(), p.len);
    Bytes wire = tty_bytes();
    if (!taken) {
        FUZZ_CHECK(rc == -1, "len %d refused with %d", p.len, rc);
        FUZZ_CHECK(wire.empty(), "refused, yet sent %s", hex(wire).c_str());
        FUZZ_CHECK(transcript_has("setProperties params error"), "no params error line");
    } else {
        Bytes want = frame;
        if (fault == 1)
            want.clear();
        if (fault == 2)
            want.pop_back();
        FUZZ_CHECK(wire == want, "len %d: sent %s, want %s", p.len, hex(wire).c_str(), hex(want).c_str());
        FUZZ_CHECK(rc == (fault == 1 || fault == 2 ? -1 : 0), "len %d fault %d: result %d", p.len, fault, rc);
    }
    end_input(fds);
    return 0;
}
