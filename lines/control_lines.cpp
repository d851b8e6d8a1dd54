// The engine's power, wake and trigger lines, driven through the GPIO
// character device. Only power-on configures the lines; every other operation
// sets one level.
#include <cstdint>
#include <fcntl.h>
#include <span>
#include <sys/ioctl.h>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/unique_fd.h"

namespace nqs {
namespace {

constexpr char kLineDevicePath[] = "/dev/ominigp";

// The driver's two requests, passed to ioctl as they are (no direction or size bits).
constexpr unsigned long LINE_CONFIGURE = 0x80A;
constexpr unsigned long LINE_SET_LEVEL = 0x807;

struct line_config {
    std::int32_t line;
    std::int32_t word[4]; // 0, 1, 0, 0 for every line
};
struct line_level {
    std::int32_t line;
    std::int32_t level;
};
static_assert(sizeof(line_config) == 20 && sizeof(line_level) == 8);

constexpr int kPowerLine = 98;
constexpr int kWakeLine = 66;    // active low
constexpr int kTriggerLine = 62; // active high

struct LineRequest {
    unsigned long request;
    int line;
    int level; // LINE_SET_LEVEL only
};

constexpr LineRequest configure(int line) { return {LINE_CONFIGURE, line, 0}; }
constexpr LineRequest set_level(int line, int level) { return {LINE_SET_LEVEL, line, level}; }

constexpr LineRequest kPowerOn[] = {
    configure(kPowerLine),   set_level(kPowerLine, 1),
    configure(kWakeLine),    set_level(kWakeLine, 1),
    configure(kTriggerLine), set_level(kTriggerLine, 0),
};
constexpr LineRequest kPowerOff[] = {set_level(kPowerLine, 0)};
constexpr LineRequest kTriggerDown[] = {set_level(kTriggerLine, 1)};
constexpr LineRequest kTriggerUp[] = {set_level(kTriggerLine, 0)};
constexpr LineRequest kWake[] = {set_level(kWakeLine, 0)};
constexpr LineRequest kUnwake[] = {set_level(kWakeLine, 1)};

struct LineResult {
    bool opened = false;
    bool all_ok = true;
    int last = 0; // what the last request returned
};

// Opens the device, issues every request in order on that one descriptor
// (a failed request does not stop the next) and closes it.
LineResult drive(std::span<const LineRequest> requests)
{
    LineResult result;
    UniqueFd fd(open(kLineDevicePath, O_RDWR));
    if (!fd)
        return result;
    result.opened = true;
    for (const LineRequest &r : requests) {
        if (r.request == LINE_CONFIGURE) {
            line_config config{r.line, {0, 1, 0, 0}};
            result.last = ioctl(fd.get(), LINE_CONFIGURE, &config);
        } else {
            line_level level{r.line, r.level};
            result.last = ioctl(fd.get(), LINE_SET_LEVEL, &level);
        }
        if (result.last == -1)
            result.all_ok = false;
    }
    return result;
}

int status(const LineResult &r) { return r.opened && r.all_ok ? 0 : -1; }

} // namespace

int power_on()
{
    NQS_LOGE(msg::kPowerOn);
    return status(drive(kPowerOn));
}

int power_off()
{
    NQS_LOGE(msg::kPowerOff);
    return status(drive(kPowerOff));
}

int trigger_down() { return status(drive(kTriggerDown)); }

int trigger_up() { return status(drive(kTriggerUp)); }

int wake()
{
    NQS_LOGE(msg::kLineEntered, msg::kWakeName);
    LineResult r = drive(kWake);
    if (r.opened)
        NQS_LOGE(msg::kLineResult, msg::kWakeName, r.last);
    return status(r);
}

int unwake()
{
    NQS_LOGE(msg::kLineEntered, msg::kUnwakeName);
    return status(drive(kUnwake));
}

// The indicator has no hardware behind it.
int set_indicator(int) { return 0; }

} // namespace nqs
