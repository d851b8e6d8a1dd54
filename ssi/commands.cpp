// SSI engine commands. Each pulls the wake line low, sends its frame(s) with
// the handshaked write and releases the wake line on every path.
#include <cstdint>
#include <unistd.h>

#include "base/core.h"
#include "base/log.h"
#include "ssi/frame.h"

namespace nqs::ssi {
namespace {

constexpr unsigned kWakePauseUs = 50000;

struct Command {
    const char *entry = nullptr;
    int entry_priority = ANDROID_LOG_ERROR;
    int wake_bytes = 0;          // 0x00 bytes sent in one handshaked write after the wake
    unsigned pause_us = 0;       // after the wake (and its bytes)
    int checksum_priority = ANDROID_LOG_ERROR;
    const char *write_failure = nullptr;
    const char *release_failure = nullptr;
    const char *end = nullptr;   // at ANDROID_LOG_INFO
};

constexpr Command kUnlock{
    .entry = "-------------------unlock------------",
    .wake_bytes = 2,
    .pause_us = kWakePauseUs,
    .write_failure = "-------------------unlock tesma_scan_cfg--------error-",
    .release_failure = "-------------------unlock tesma_scan_unwake--------error-",
};

constexpr Command kLock{
    .entry = "-------------------lock------------",
    .wake_bytes = 2,
    .pause_us = kWakePauseUs,
    .write_failure = "-------------------lock tesma_scan_cfg--------error-",
};

constexpr Command kGetProperties{
    .entry = "----------------==---getProperties enter--",
    .entry_priority = ANDROID_LOG_INFO,
    .wake_bytes = 1,
    .pause_us = kWakePauseUs,
    .checksum_priority = ANDROID_LOG_DEBUG,
    .write_failure = "----------------==---getProperties tesma_scan_cfg--------error-",
    .release_failure = "----------------==---getProperties tesma_scan_unwake--------error-",
    .end = "----------------==---getProperties end--",
};

constexpr Command kSetProperties{
    .entry = "----------------==---setProperties------------",
    .pause_us = kWakePauseUs,
    .checksum_priority = ANDROID_LOG_DEBUG,
    .write_failure = "----------------==---setProperties tesma_scan_cfg--------error-",
    .release_failure = "----------------==---setProperties tesma_scan_unwake--------error-",
    .end = "----------------==---setProperties end---------",
};

constexpr Command kSetTriggerMode{
    .checksum_priority = ANDROID_LOG_DEBUG,
    .write_failure = "----------------==---setTriggerMode tesma_scan_cfg--------error-",
    .release_failure = "----------------==---setTriggerMode tesma_scan_unwake--------error-",
};

// Parameter 0x8A: the trigger mode.
constexpr std::uint8_t kTriggerModeParam = 0x8A;

// The library's permanent defaults: beep code, then (parameter, value) pairs;
// 0xF0 and 0xF2 prefix the parameters of the upper banks.
constexpr std::uint8_t kDefaultParams[] = {
    kNoBeep,
    kTriggerModeParam, 0x08,
    0xEE, 0x01,
    0x88, 0x30,
    0x14, 0x02,
    0x15, 0x32,
    0x16, 0x02,
    0x17, 0x32,
    0x07, 0x01,
    0x1A, 0x02,
    0x1B, 0x14,
    0x12, 0x01,
    0x13, 0x14,
    0xF0, 0x98, 0x01,
    0x10, 0x00,
    0xF2, 0xB0, 0x01,
    0xF2, 0xB1, 0x4A,
    0x38, 0x01,
    0x8C, 0x08,
};
static_assert(sizeof kDefaultParams == 0x2C - kHeaderSize);

// Steps before the frame: entry message, wake line low, wake bytes, pause.
void begin(const Command &cmd)
{
    if (cmd.entry)
        __android_log_print(cmd.entry_priority, kLogTag, "%s", cmd.entry);
    wake();
    if (cmd.wake_bytes > 0) {
        const unsigned char zeros[2] = {0, 0};
        command_write(zeros, cmd.wake_bytes);
    }
    if (cmd.pause_us)
        usleep(cmd.pause_us);
}

void log_checksum(const Command &cmd, const Frame &frame)
{
    __android_log_print(cmd.checksum_priority, kLogTag, "checksum[] %x %x\n",
                        frame.checksum_high(), frame.checksum_low());
}

// The frame, then the release of the wake line, with the command's messages.
int send(const Command &cmd, const Frame &frame)
{
    if (command_write(frame.bytes.data(), static_cast<int>(frame.size)) == -1) {
        NQS_LOGE("%s", cmd.write_failure);
        unwake();
        return -1;
    }
    if (unwake() == -1) {
        if (cmd.release_failure)
            NQS_LOGE("%s", cmd.release_failure);
        return -1;
    }
    if (cmd.end)
        NQS_LOGI("%s", cmd.end);
    return 0;
}

// A fixed frame with no data.
int simple_command(const Command &cmd, std::uint8_t opcode)
{
    begin(cmd);
    const Frame frame = build(opcode, kStatusTemporary, {});
    log_checksum(cmd, frame);
    return send(cmd, frame);
}

bool params_ok(const unsigned char *bytes, int len)
{
    return bytes != nullptr && len >= 1 && len <= static_cast<int>(kMaxParamBytes);
}

} // namespace

int scan_enable() { return simple_command(kUnlock, SCAN_ENABLE); }

int scan_disable() { return simple_command(kLock, SCAN_DISABLE); }

int default_set()
{
    NQS_LOGE("----------------==---dodefaultset------------");
    wake();
    usleep(kWakePauseUs);

    const Frame defaults = build(PARAM_DEFAULTS, kStatusTemporary, {});
    NQS_LOGE("checksum[] %x %x\n", defaults.checksum_high(), defaults.checksum_low());
    int status = command_write(defaults.bytes.data(), static_cast<int>(defaults.size));

    sleep(1);

    const Frame params = build(PARAM_SEND, kStatusPermanent, kDefaultParams);
    NQS_LOGE("checksum[] %x %x\n", params.checksum_high(), params.checksum_low());
    if (command_write(params.bytes.data(), static_cast<int>(params.size)) == -1)
        status = -1;

    unwake();
    return status;
}

int request_params(const unsigned char *bytes, int len)
{
    begin(kGetProperties);
    if (!params_ok(bytes, len)) {
        NQS_LOGE("getProperties params error-");
        unwake();
        return -1;
    }
    const Frame frame = build(PARAM_REQUEST, kStatusTemporary, Bytes(bytes, static_cast<size_t>(len)));
    log_checksum(kGetProperties, frame);
    return send(kGetProperties, frame);
}

int send_params(const unsigned char *bytes, int len)
{
    begin(kSetProperties);
    if (!params_ok(bytes, len)) {
        NQS_LOGE("----------------==---setProperties params error------");
        unwake();
        return -1;
    }
    const std::uint8_t beep[] = {kNoBeep};
    const Frame frame =
        build(PARAM_SEND, kStatusPermanent, beep, Bytes(bytes, static_cast<size_t>(len)));
    for (std::size_t i = 0; i + 2 < frame.size; ++i)
        NQS_LOGD("doSetParams szBuf[] = %x", frame.bytes[i]);
    log_checksum(kSetProperties, frame);
    NQS_LOGD("checksum[] %x %d\n", frame.checksum_high(), frame.checksum_low());
    return send(kSetProperties, frame);
}

int set_trigger_mode(int mode)
{
    begin(kSetTriggerMode);
    const std::uint8_t data[] = {kNoBeep, kTriggerModeParam, static_cast<std::uint8_t>(mode & 0xFF)};
    const Frame frame = build(PARAM_SEND, kStatusTemporary, data);
    log_checksum(kSetTriggerMode, frame);
    return send(kSetTriggerMode, frame);
}

} // namespace nqs::ssi
