// setOptionParams with any payload and length, sometimes with the block's or
// the Z2 command's write failing or short: a taken payload (0..255 bytes)
// goes out as the 257-byte option block (ESC, payload, CR, zero fill) and then
// Z2, and nothing after a failed write; a refused one opens nothing.
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Input in(data, size);
    std::uint8_t f = in.byte();
    int fault = f % 3;          // none, write fails, write short by one
    int nth = 1 + (f >> 2) % 2; // the block or Z2
    auto accepted = [](int len, bool null) { return len >= 0 && len <= 255 && !(null && len > 0); };
    Payload p = payload(in, accepted, 255);
    bool taken = accepted(p.len, p.null);

    int fds = begin_input();
    if (fault == 1)
        devsim_fail_tty_write(nth, -1);
    if (fault == 2)
        devsim_fail_tty_write(nth, nth == 1 ? 256 : 3);
    int rc = setOptionParams(p.data(), p.len);
    Bytes wire = tty_bytes();
    if (!taken) {
        check_refused(p, rc);
    } else {
        Bytes block = {0x1B};
        if (p.len > 0)
            append(block, p.bytes.begin(), p.bytes.end());
        block.push_back(0x0D);
        block.resize(257, 0);
        Bytes z2 = {0x1B, 'Z', '2', 0x0D};
        Bytes want;
        if (fault && nth == 1) {
            if (fault == 2)
                want.assign(block.begin(), block.end() - 1);
        } else {
            want = block;
            append(want, z2.begin(), z2.end() - (fault == 2 ? 1 : 0));
            if (fault == 1)
                want.resize(257);
        }
        FUZZ_CHECK(wire == want, "len %d fault %d/%d: sent %s", p.len, fault, nth, hex(wire).c_str());
        FUZZ_CHECK(rc == (fault ? -1 : 0), "len %d fault %d/%d: result %d", p.len, fault, nth, rc);
    }
    end_input(fds);
    return 0;
}
