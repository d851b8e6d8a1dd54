// SSI engine commands. Each pulls the wake line low, sends its frame(s) with
// the handshaked write and releases the wake line on every path.
#include <cstdint>
#include <unistd.h>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"
#include "ssi/frame.h"

namespace nqs::ssi {
namespace {

constexpr unsigned kWakePauseUs = 50000;

void checksum_error(const Frame &f) { NQS_LOGE(msg::kChecksum, f.checksum_high(), f.checksum_low()); }
void checksum_debug(const Frame &f) { NQS_LOGD(msg::kChecksum, f.checksum_high(), f.checksum_low()); }

// What an SSI command tells as it goes: each command has its own reporter
// with its messages; a step without a function tells nothing.
struct CommandReport {
    void (*entered)() = nullptr;
    void (*checksum)(const Frame &frame) = checksum_debug;
    void (*write_failed)() = nullptr;
    void (*release_failed)() = nullptr; // the wake line was not released
    void (*done)() = nullptr;
};

struct Command {
    int wake_bytes = 0;    // 0x00 bytes sent in one handshaked write after the wake
    unsigned pause_us = 0; // after the wake (and its bytes)
    CommandReport report;
};

constexpr Command kUnlock{
    .wake_bytes = 2,
    .pause_us = kWakePauseUs,
    .report = {
        .entered = [] { NQS_LOGE(msg::kUnlockEntered); },
        .checksum = checksum_error,
        .write_failed = [] { NQS_LOGE(msg::kUnlockWriteFailed); },
        .release_failed = [] { NQS_LOGE(msg::kUnlockReleaseFailed); },
    },
};

constexpr Command kLock{
    .wake_bytes = 2,
    .pause_us = kWakePauseUs,
    .report = {
        .entered = [] { NQS_LOGE(msg::kLockEntered); },
        .checksum = checksum_error,
        .write_failed = [] { NQS_LOGE(msg::kLockWriteFailed); },
    },
};

constexpr Command kGetProperties{
    .wake_bytes = 1,
    .pause_us = kWakePauseUs,
    .report = {
        .entered = [] { NQS_LOGI(msg::kGetPropertiesEntered); },
        .write_failed = [] { NQS_LOGE(msg::kGetPropertiesWriteFailed); },
        .release_failed = [] { NQS_LOGE(msg::kGetPropertiesReleaseFailed); },
        .done = [] { NQS_LOGI(msg::kGetPropertiesDone); },
    },
};

constexpr Command kSetProperties{
    .pause_us = kWakePauseUs,
    .report = {
        .entered = [] { NQS_LOGE(msg::kSetPropertiesEntered); },
        .write_failed = [] { NQS_LOGE(msg::kSetPropertiesWriteFailed); },
        .release_failed = [] { NQS_LOGE(msg::kSetPropertiesReleaseFailed); },
        .done = [] { NQS_LOGI(msg::kSetPropertiesDone); },
    },
};

constexpr Command kSetTriggerMode{
    .report = {
        .write_failed = [] { NQS_LOGE(msg::kTriggerModeWriteFailed); },
        .release_failed = [] { NQS_LOGE(msg::kTriggerModeReleaseFailed); },
    },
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
    if (cmd.report.entered)
        cmd.report.entered();
    wake();
    if (cmd.wake_bytes > 0) {
        const unsigned char zeros[2] = {0, 0};
        command_write(zeros, cmd.wake_bytes);
    }
    if (cmd.pause_us)
        usleep(cmd.pause_us);
}

// The frame, then the release of the wake line, with the command's messages.
int send(const Command &cmd, const Frame &frame)
{
    if (command_write(frame.bytes.data(), static_cast<int>(frame.size)) == -1) {
        if (cmd.report.write_failed)
            cmd.report.write_failed();
        unwake();
        return -1;
    }
    if (unwake() == -1) {
        if (cmd.report.release_failed)
            cmd.report.release_failed();
        return -1;
    }
    if (cmd.report.done)
        cmd.report.done();
    return 0;
}

// A fixed frame with no data.
int simple_command(const Command &cmd, std::uint8_t opcode)
{
    begin(cmd);
    const Frame frame = build(opcode, kStatusTemporary, {});
    cmd.report.checksum(frame);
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
    NQS_LOGE(msg::kDefaultSetEntered);
    wake();
    usleep(kWakePauseUs);

    const Frame defaults = build(PARAM_DEFAULTS, kStatusTemporary, {});
    checksum_error(defaults);
    int status = command_write(defaults.bytes.data(), static_cast<int>(defaults.size));

    sleep(1);

    const Frame params = build(PARAM_SEND, kStatusPermanent, kDefaultParams);
    checksum_error(params);
    if (command_write(params.bytes.data(), static_cast<int>(params.size)) == -1)
        status = -1;

    unwake();
    return status;
}

int request_params(const unsigned char *bytes, int len)
{
    begin(kGetProperties);
    if (!params_ok(bytes, len)) {
        NQS_LOGE(msg::kGetPropertiesRefused);
        unwake();
        return -1;
    }
    const Frame frame = build(PARAM_REQUEST, kStatusTemporary, Bytes(bytes, static_cast<size_t>(len)));
    kGetProperties.report.checksum(frame);
    return send(kGetProperties, frame);
}

int send_params(const unsigned char *bytes, int len)
{
    begin(kSetProperties);
    if (!params_ok(bytes, len)) {
        NQS_LOGE(msg::kSetPropertiesRefused);
        unwake();
        return -1;
    }
    const std::uint8_t beep[] = {kNoBeep};
    const Frame frame =
        build(PARAM_SEND, kStatusPermanent, beep, Bytes(bytes, static_cast<size_t>(len)));
    for (std::size_t i = 0; i + 2 < frame.size; ++i)
        NQS_LOGD(msg::kSetPropertiesByte, frame.bytes[i]);
    kSetProperties.report.checksum(frame);
    NQS_LOGD(msg::kChecksumDecimalLow, frame.checksum_high(), frame.checksum_low());
    return send(kSetProperties, frame);
}

int set_trigger_mode(int mode)
{
    begin(kSetTriggerMode);
    const std::uint8_t data[] = {kNoBeep, kTriggerModeParam, static_cast<std::uint8_t>(mode & 0xFF)};
    const Frame frame = build(PARAM_SEND, kStatusTemporary, data);
    kSetTriggerMode.report.checksum(frame);
    return send(kSetTriggerMode, frame);
}

} // namespace nqs::ssi
