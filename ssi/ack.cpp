// The host's acknowledgements of what an SSI engine sent: CMD_ACK and CMD_NAK
// with a cause. They make the RTS/CTS exchange themselves on the command port,
// with their own messages.
#include <cstdint>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"
#include "serial/command_port.h"
#include "ssi/frame.h"

namespace nqs::ssi {
namespace {

// CMD_ACK tells every step of its exchange in the log.
constexpr HandshakeReporter kAckReport{
    .cts_low = [](int poll) { NQS_LOGE(msg::kAckCtsLow, poll); },
    .written = [](long count) { NQS_LOGE(msg::kAckWritten, static_cast<int>(count)); },
    .drained = [](int result) { NQS_LOGE(msg::kAckDrained, result); },
    .rts_dropped = [](int lines) { NQS_LOGE(msg::kModemLinesSet, lines); },
    .read_back = [](int lines) { NQS_LOGE(msg::kAckLinesReadBack, lines); },
};

// CMD_NAK only dumps the modem lines.
constexpr HandshakeReporter kNakReport{};

int acknowledge(const Frame &frame, const HandshakeReporter &report)
{
    UniqueFd fd = open_command_port_or_print();
    if (!fd)
        return -1;
    long written = handshake(fd.get(), frame.wire(), true, report);
    return written == static_cast<long>(frame.size) ? 0 : -1;
}

} // namespace

int ack()
{
    const Frame frame = build(CMD_ACK, kStatusTemporary, {});
    NQS_LOGE(msg::kAckEntered);
    return acknowledge(frame, kAckReport);
}

int nak(int cause)
{
    const std::uint8_t data[] = {static_cast<std::uint8_t>(cause & 0xFF)};
    const Frame frame = build(CMD_NAK, kStatusTemporary, data);
    NQS_LOGE(msg::kNakEntered);
    return acknowledge(frame, kNakReport);
}

} // namespace nqs::ssi
