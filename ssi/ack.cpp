// The host's acknowledgements of what an SSI engine sent: CMD_ACK and CMD_NAK
// with a cause. They make the RTS/CTS exchange themselves on the command port,
// with their own messages.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/core.h"
#include "base/log.h"
#include "serial/command_port.h"
#include "ssi/frame.h"

namespace nqs::ssi {
namespace {

int acknowledge(const Frame &frame, const HandshakeStyle &style)
{
    UniqueFd fd = open_command_port();
    if (!fd) {
        printf("open uart error %d\n", errno);
        return -1;
    }
    long written = handshake(fd.get(), frame.wire(), style);
    return written == static_cast<long>(frame.size) ? 0 : -1;
}

} // namespace

int ack()
{
    const Frame frame = build(CMD_ACK, kStatusTemporary, {});
    NQS_LOGE("----------------==---doack------------");
    static constexpr HandshakeStyle kStyle{.log_cts_polls = true,
                                                .log_write_count = true,
                                                .log_drain_result = true,
                                                .log_rts_drop = true,
                                                .readback_log = "after Setting %x.\n"};
    return acknowledge(frame, kStyle);
}

int nak(int cause)
{
    const std::uint8_t data[] = {static_cast<std::uint8_t>(cause & 0xFF)};
    const Frame frame = build(CMD_NAK, kStatusTemporary, data);
    NQS_LOGE("----------------==---donack------------");
    return acknowledge(frame, HandshakeStyle{});
}

} // namespace nqs::ssi
