// The 64-byte command block of setHWProperties and setDM30Properties: a taken
// payload (0..60 bytes) goes out as lead-in, payload, '.', zero fill, one
// write of 64 bytes; a refused one opens nothing, sends nothing, logs nothing.
#pragma once

#include "fuzz_common.h"

namespace fuzz {

inline int block_target(const std::uint8_t *data, size_t size, int (*op)(const unsigned char *, int),
                        Bytes lead_in)
{
    Input in(data, size);
    int fault = in.byte() % 3; // none, write fails, write short by one
    auto accepted = [](int len, bool null) { return len >= 0 && len <= 60 && !(null && len > 0); };
    Payload p = payload(in, accepted, 60);
    bool taken = accepted(p.len, p.null);

    int fds = begin_input();
    if (fault == 1)
        devsim_fail_tty_write(1, -1);
    if (fault == 2)
        devsim_fail_tty_write(1, 63);
    int rc = op(p.data(), p.len);
    Bytes wire = tty_bytes();
    if (!taken) {
        check_refused(p, rc);
    } else {
        Bytes block = lead_in;
        if (p.len > 0)
            append(block, p.bytes.begin(), p.bytes.end());
        block.push_back('.');
        block.resize(64, 0);
        if (fault == 1)
            block.clear();
        if (fault == 2)
            block.pop_back();
        FUZZ_CHECK(wire == block, "len %d: sent %s, want %s", p.len, hex(wire).c_str(), hex(block).c_str());
        FUZZ_CHECK(rc == (fault ? -1 : 0), "len %d fault %d: result %d", p.len, fault, rc);
    }
    end_input(fds);
    return 0;
}

} // namespace fuzz
