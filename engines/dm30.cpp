// The DM30 engine: STX 0xF0 ETX, an ASCII command, '.'.
#include "base/log.h"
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

constexpr PlainStep kDefaultSequence[] = {
    {.bytes = kDefaults, .pause_after_us = kSettlePauseUs},
    {.bytes = kPrefix, .failure_text = "write prefix error %d\n"},
    {.bytes = kSuffix, .failure_text = "write suffix error %d\n"},
    {.bytes = kTimeout, .failure_text = "write timeout error %d\n"},
    {.bytes = kChinaPostal, .failure_text = "write chinaPostal error %d\n"},
    {.bytes = kMaxicode, .failure_text = "write maxicode error %d\n"},
    {.bytes = kTelepen, .failure_text = "write telepen error %d\n"},
};

} // namespace

int dm30_defaults()
{
    NQS_LOGE("resetDM30Scanner start");
    int status = plain_write(kDefaultSequence);
    if (status == 0)
        NQS_LOGE("resetDM30Scanner end");
    return status;
}

int dm30_setting(const unsigned char *bytes, int len)
{
    return send_command_block(kDm30LeadIn, bytes, len, "setDM30Properties ret = %d");
}

} // namespace nqs
