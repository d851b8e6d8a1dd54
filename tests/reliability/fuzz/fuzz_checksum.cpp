// checksum over any bytes, in a buffer of exactly len + 2: the covered bytes
// stay as they were, and their 16-bit sum plus the two bytes written after
// them (high first) is 0. A negative len or no buffer writes nothing.
#include "fuzz_common.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Input in(data, size);
    std::uint8_t mode = in.byte() % 4;
    if (mode == 0) { // a negative length: nothing is touched
        int len = -1 - (in.i32() & 0x7FFFFFFF);
        Bytes buf = in.rest();
        Bytes before = buf;
        checksum(buf.empty() ? nullptr : buf.data(), len);
        FUZZ_CHECK(buf == before, "len %d wrote into the buffer", len);
        return 0;
    }
    if (mode == 1) { // no buffer
        checksum(nullptr, in.byte());
        return 0;
    }
    Bytes covered = in.rest();
    auto *buf = static_cast<std::uint8_t *>(malloc(covered.size() + 2));
    if (!covered.empty())
        memcpy(buf, covered.data(), covered.size());
    buf[covered.size()] = 0xA5;
    buf[covered.size() + 1] = 0x5A;
    checksum(buf, static_cast<int>(covered.size()));
    unsigned sum = 0;
    for (std::uint8_t b : covered)
        sum += b;
    unsigned c = (static_cast<unsigned>(buf[covered.size()]) << 8) | buf[covered.size() + 1];
    FUZZ_CHECK(((sum + c) & 0xFFFF) == 0, "sum %x + checksum %x", sum, c);
    FUZZ_CHECK(covered.empty() || memcmp(buf, covered.data(), covered.size()) == 0, "covered bytes changed");
    free(buf);
    return 0;
}
