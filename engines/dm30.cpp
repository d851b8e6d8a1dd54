// The DM30 engine: STX 0xF0 ETX, an ASCII command, '.'.
#include "base/log.h"
#include "base/messages.h"
#include "engines/command_block.h"
#include "base/core.h"

namespace nqs {
namespace {

constexpr auto kDefaults = frame(kDm30LeadIn, "0D0100.");
constexpr auto kPrefix = frame(kDm30LeadIn, "08040099025C805C8903.");
constexpr auto kSuffix = frame(kDm30LeadIn, "0805009904.");
constexpr auto kTimeout = frame(kDm30LeadIn, "0E01055000.");
constexpr auto kChinaPostal = frame(kDm30LeadIn, "0218011.");
constexpr auto kMaxicode = frame(kDm30LeadIn, "0234011.");
constexpr auto kTelepen = frame(kDm30LeadIn, "0210011.");

// Sent in this order by plain_write: only the defaults frame has a pause after it, and the first
// short write stops the sequence, printing that step's failure text with errno
// (msg::kWriteUartError for the defaults frame).
constexpr PlainStep kDefaultSequence[] = {
    {.bytes = kDefaults, .pause_after_us = kSettlePauseUs},
    {.bytes = kPrefix, .failure_text = msg::kDm30PrefixWriteError},
    {.bytes = kSuffix, .failure_text = msg::kDm30SuffixWriteError},
    {.bytes = kTimeout, .failure_text = msg::kDm30TimeoutWriteError},
    {.bytes = kChinaPostal, .failure_text = msg::kDm30ChinaPostalWriteError},
    {.bytes = kMaxicode, .failure_text = msg::kDm30MaxicodeWriteError},
    {.bytes = kTelepen, .failure_text = msg::kDm30TelepenWriteError},
};

constexpr BlockCommand kSetting{.lead = kDm30LeadIn, .count_log = msg::kDm30SettingCount};

} // namespace

int dm30_defaults()
{
    NQS_LOGE(msg::kDm30DefaultsStart);
    // This overload opens the command port itself, so -1 means either the port did not open or a
    // frame fell short.
    int status = plain_write(kDefaultSequence);
    // The end message is logged only when every frame went out whole.
    if (status == 0)
        NQS_LOGE(msg::kDm30DefaultsEnd);
    return status;
}

int dm30_setting(const unsigned char *bytes, int len)
{
    // The braces value-initialise the block before send_command_block copies the command into it.
    CommandBlock block{};
    return send_command_block(kSetting, block, bytes, len);
}

} // namespace nqs
