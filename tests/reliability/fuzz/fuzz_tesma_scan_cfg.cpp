// tesma_scan_cfg with any bytes and length, CTS at once, after some polls or
// never, the write whole, failed or short: a taken call sends exactly the
// bytes with RTS raised and dropped again; a refused one (len < 0, or no
// buffer with len > 0) opens nothing.
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Input in(data, size);
    int fault = in.byte() % 3;           // none, write fails, write short by one
    int cts = static_cast<int>(static_cast<std::int8_t>(in.byte())); // <0 never, else after that many polls
    auto accepted = [](int len, bool null) { return len >= 0 && !(null && len > 0); };
    Payload p = payload(in, accepted, 4096);
    bool taken = accepted(p.len, p.null);

    int fds = begin_input();
    devsim_set_cts_after(cts);
    if (fault == 1)
        devsim_fail_tty_write(1, -1);
    if (fault == 2 && p.len > 0)
        devsim_fail_tty_write(1, p.len - 1);
    int rc = tesma_scan_cfg(p.data(), p.len);
    Bytes wire = tty_bytes();
    if (!taken) {
        check_refused(p, rc);
    } else {
        Bytes want = p.null ? Bytes{} : p.bytes;
        bool fails = fault == 1 || (fault == 2 && p.len > 0);
        if (fault == 1)
            want.clear();
        if (fault == 2 && !want.empty())
            want.pop_back();
        FUZZ_CHECK(wire == want, "len %d fault %d: sent %zu bytes", p.len, fault, wire.size());
        FUZZ_CHECK(rc == (fails ? -1 : 0), "len %d fault %d: result %d", p.len, fault, rc);
        FUZZ_CHECK(transcript_has("TCSBRK 1"), "no drain");
    }
    end_input(fds);
    return 0;
}
