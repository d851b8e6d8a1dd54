// The zdw engine: a one-byte acknowledgement sent with RTS raised but without
// waiting for CTS, and the version request between two one-second pauses.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "base/log.h"
#include "nativeqscanner.h"
#include "serial/command_port.h"

namespace {

constexpr std::uint8_t kAck[] = {0x04};
constexpr std::uint8_t kVersionRequest[] = {0xFF, 0x4D, 0x0D, '8', '3', '1', '0', '1', '3', '3', '.'};

} // namespace

extern "C" int doack_zdw(void)
{
    NQS_LOGI("----------------==---doack_zdw  start------------");
    int status;
    {
        nqs::UniqueFd fd = nqs::open_command_port();
        if (!fd) {
            printf("open uart error %d\n", errno);
            return -1;
        }
        static constexpr nqs::HandshakeStyle kStyle{.wait_for_cts = false};
        status = nqs::handshake(fd.get(), kAck, kStyle) == 1 ? 0 : -1;
    }
    NQS_LOGI("----------------==---doack_zdw  end------------");
    return status;
}

extern "C" int dogetzdwversion(void)
{
    NQS_LOGI("----------------==---dogetzdwversion start------------");
    sleep(1);
    int status = tesma_scan_cfg(kVersionRequest, sizeof kVersionRequest);
    sleep(1);
    NQS_LOGI("----------------==---dogetzdwversion end------------");
    return status == 0 ? 0 : -1;
}
