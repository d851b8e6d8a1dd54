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

// CMD_ACK tells every step of its exchange in the log.
constexpr HandshakeReporter kAckReport{
    .cts_low = [](int poll) { NQS_LOGE("cts poll:%d\n", poll); },
    .written = [](long count) { NQS_LOGE("w ret =%x.\n", static_cast<int>(count)); },
    .drained = [](int result) { NQS_LOGE("tcdrain ret =%x.\n", result); },
    .rts_dropped = [](int lines) { NQS_LOGE("Setting %x.\n", lines); },
    .read_back = [](int lines) { NQS_LOGE("after Setting %x.\n", lines); },
};

// CMD_NAK only dumps the modem lines.
constexpr HandshakeReporter kNakReport{};

int acknowledge(const Frame &frame, const HandshakeReporter &report)
{
    UniqueFd fd = open_command_port();
    if (!fd) {
        printf("open uart error %d\n", errno);
        return -1;
    }
    long written = handshake(fd.get(), frame.wire(), true, report);
    return written == static_cast<long>(frame.size) ? 0 : -1;
}

} // namespace

int ack()
{
    const Frame frame = build(CMD_ACK, kStatusTemporary, {});
    NQS_LOGE("----------------==---doack------------");
    return acknowledge(frame, kAckReport);
}

int nak(int cause)
{
    const std::uint8_t data[] = {static_cast<std::uint8_t>(cause & 0xFF)};
    const Frame frame = build(CMD_NAK, kStatusTemporary, data);
    NQS_LOGE("----------------==---donack------------");
    return acknowledge(frame, kNakReport);
}

} // namespace nqs::ssi
