// The zdw engine: a one-byte acknowledgement sent with RTS raised but without
// waiting for CTS, and the version request between two one-second pauses.
#include <cstdint>
#include <unistd.h>

#include "base/log.h"
#include "base/messages.h"
#include "base/core.h"
#include "serial/command_port.h"

namespace nqs {
namespace {

constexpr std::uint8_t kAck[] = {0x04};
constexpr std::uint8_t kVersionRequest[] = {0xFF, 0x4D, 0x0D, '8', '3', '1', '0', '1', '3', '3', '.'};

} // namespace

int zdw_ack()
{
    NQS_LOGI(msg::kZdwAckStart);
    int status;
    {
        UniqueFd fd = open_command_port_or_print();
        if (!fd)
            return -1;
        // sent with RTS raised, without waiting for CTS; only the modem lines are dumped
        status = handshake(fd.get(), kAck, false, HandshakeReporter{}) == 1 ? 0 : -1;
    }
    NQS_LOGI(msg::kZdwAckEnd);
    return status;
}

int zdw_version()
{
    NQS_LOGI(msg::kZdwVersionStart);
    sleep(1);
    int status = command_write(kVersionRequest, sizeof kVersionRequest);
    sleep(1);
    NQS_LOGI(msg::kZdwVersionEnd);
    return status == 0 ? 0 : -1;
}

} // namespace nqs
