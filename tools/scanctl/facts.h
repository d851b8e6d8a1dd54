// What scanctl knows of the terminal and the engine, in one place: the device
// paths, the control lines, the GPIO driver's requests and the SSI opcodes.
// Every other file of scanctl names them from here.
#pragma once

#include <cstdint>

// The paths as literals too, for the help texts that name them.
#define SCANCTL_GPIO_PATH "/dev/ominigp"
#define SCANCTL_UART_PATH "/dev/ttyHSL1"

namespace scanctl {

namespace dev {
inline constexpr char kGpio[] = SCANCTL_GPIO_PATH; // the control lines' driver
inline constexpr char kUart[] = SCANCTL_UART_PATH; // the command port (and the data port on a terminal)

// The GPIO driver's two requests.
inline constexpr unsigned long kLineConfigure = 0x80A;
inline constexpr unsigned long kLineSetLevel = 0x807;

// The control lines.
inline constexpr int kPowerLine = 98;
inline constexpr int kWakeLine = 66;
inline constexpr int kTriggerLine = 62;
} // namespace dev

namespace ssi {
// Opcodes the engine sends.
inline constexpr std::uint8_t kCmdAck = 0xD0;
inline constexpr std::uint8_t kCmdNak = 0xD1;
inline constexpr std::uint8_t kDecodeData = 0xF3;
inline constexpr std::uint8_t kParamSend = 0xC6;
inline constexpr std::uint8_t kReplyRevision = 0xA4;
inline constexpr std::uint8_t kEvent = 0xF6;
inline constexpr std::uint8_t kCapabilitiesReply = 0xD4;
// Opcodes the host sends.
inline constexpr std::uint8_t kParamRequest = 0xC7;
inline constexpr std::uint8_t kParamDefaults = 0xC8;
inline constexpr std::uint8_t kScanEnable = 0xE9;
inline constexpr std::uint8_t kScanDisable = 0xEA;
inline constexpr std::uint8_t kStartDecode = 0xE4;
inline constexpr std::uint8_t kStopDecode = 0xE5;
inline constexpr std::uint8_t kRequestRevision = 0xA3;
inline constexpr std::uint8_t kCapabilitiesRequest = 0xD3;
inline constexpr std::uint8_t kWakeup = 0xE6;
inline constexpr std::uint8_t kSleep = 0xEB;
inline constexpr std::uint8_t kLedOn = 0xE8;

inline constexpr std::uint8_t kSourceDecoder = 0x00;
inline constexpr std::uint8_t kSourceHost = 0x04;

// The parameter the doctor asks for: the trigger mode (reading it changes nothing).
inline constexpr std::uint8_t kTriggerModeParam = 0x8A;
} // namespace ssi

} // namespace scanctl
