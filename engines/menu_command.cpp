// The menu-command engine: SYN 'M' CR, an ASCII command, '.'.
#include "base/log.h"
#include "base/messages.h"
#include "engines/command_block.h"
#include "base/core.h"

namespace nqs {
namespace {

// Each frame is the menu lead-in followed by the command text, which ends in '.'.
constexpr auto kDefaults = frame(kMenuLeadIn, "DEFALT.");
constexpr auto kPrefixOn = frame(kMenuLeadIn, "PRECA2.");
constexpr auto kPrefix = frame(kMenuLeadIn, "PREBK299025C80.");
constexpr auto kSuffixOn = frame(kMenuLeadIn, "SUFCA2.");
constexpr auto kSuffix = frame(kMenuLeadIn, "SUFBK2990304.");
constexpr auto kTriggerTimeout = frame(kMenuLeadIn, "TRGSTO10000.");
constexpr auto kUpcECheckDigit = frame(kMenuLeadIn, "UPECKX1.");
constexpr auto kUpcENumberSystem = frame(kMenuLeadIn, "UPENSX1.");
constexpr auto kCode93Off = frame(kMenuLeadIn, "C93ENA0.");
constexpr auto kIsbtOn = frame(kMenuLeadIn, "ISBENA1.");
constexpr auto kRssOff = frame(kMenuLeadIn, "RSSENA0.");
constexpr auto kRssLimitedOff = frame(kMenuLeadIn, "RSLENA0.");
constexpr auto kRssExpandedOff = frame(kMenuLeadIn, "RSEENA0.");
constexpr auto kChinaPostOn = frame(kMenuLeadIn, "CPCENA1.");
constexpr auto kTelepenOn = frame(kMenuLeadIn, "TELENA1.");
constexpr auto kPlesseyOn = frame(kMenuLeadIn, "PLSENA1.");

// Sixteen frames. Only the defaults frame is followed by a settle pause, and only the
// trigger-timeout frame has its own failure text; all others print msg::kWriteUartError. A short
// write stops the sequence, so the frames after it are not sent.
constexpr PlainStep kDefaultSequence[] = {
    {.bytes = kDefaults, .pause_after_us = kSettlePauseUs},
    {.bytes = kPrefixOn},
    {.bytes = kPrefix},
    {.bytes = kSuffixOn},
    {.bytes = kSuffix},
    {.bytes = kTriggerTimeout, .failure_text = msg::kMenuTimeoutWriteError},
    {.bytes = kUpcECheckDigit},
    {.bytes = kUpcENumberSystem},
    {.bytes = kCode93Off},
    {.bytes = kIsbtOn},
    {.bytes = kRssOff},
    {.bytes = kRssLimitedOff},
    {.bytes = kRssExpandedOff},
    {.bytes = kChinaPostOn},
    {.bytes = kTelepenOn},
    {.bytes = kPlesseyOn},
};

// Same block command shape as the DM30 setting, differing only in lead-in and count message.
constexpr BlockCommand kSetting{.lead = kMenuLeadIn, .count_log = msg::kMenuSettingCount};

} // namespace

int menu_defaults()
{
    // the port is closed again before the sequence is reported done
    int status = plain_write(kDefaultSequence);
    // Logged only after every one of the sixteen frames was written whole.
    if (status == 0)
        NQS_LOGE(msg::kMenuDefaultsDone);
    return status;
}

int menu_setting(const unsigned char *bytes, int len)
{
    // Value-initialised before the command text is copied in by send_command_block.
    CommandBlock block{};
    return send_command_block(kSetting, block, bytes, len);
}

} // namespace nqs
