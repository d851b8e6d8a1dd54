// The tap: what the library did while one command ran, seen from scanctl's
// side of the calls. scanctl defines ioctl and __android_log_print itself
// (tap_hooks.cpp) and passes each call on to the next definition (libc,
// or the simulated devices on the desk), so the library's device opens, its
// requests and its log lines can be told beside the command's result. Nothing
// in the library changes: the hooks are part of scanctl's executable only
// (scanctl-frame, which shares the commands, has none, and records nothing).
#pragma once

#include <string>
#include <vector>

namespace scanctl::tap {

// One RTS/CTS handshake of the library: RTS raised, CTS polled.
struct Handshake {
    int polls = 0;          // CTS reads while RTS was up
    bool cts = false;       // CTS was seen up
    double waited_s = 0;    // RTS up to CTS up (or to RTS down)
};

struct DeviceCall {
    std::string path;   // the device: the GPIO device's requests are its own, modem requests the UART's
    unsigned long request = 0; // the ioctl request
    int err = 0;        // errno of the failure
    int line = -1;      // a GPIO level request's line and level; else -1
    int level = -1;
    int modem_word = -1; // a TIOCMSET's word; else -1
};

struct Record {
    std::vector<std::string> log;          // the library's log lines, "E/tesma_scan: text"
    std::vector<DeviceCall> failed;        // device requests that failed
    int gpio_requests = 0;                 // requests made on the GPIO device
    std::vector<Handshake> handshakes;
    bool hooked = false;                   // false: this program has no hooks (nothing was seen)
    int errno_after = 0;                   // errno when the library's call returned (set by the caller)
};

// Starts recording the calling thread's calls (dropping what an earlier
// command left): a reader thread's calls meanwhile are not the command's.
void begin();
// Stops recording and returns what was seen since begin().
Record end();

// Called by the hooks.
// line and level: a GPIO level request's (else -1); modem_word: the word a
// TIOCMSET asks for or a TIOCMGET read.
void on_ioctl(int fd, unsigned long request, int result, int err, int modem_word, int line, int level);
void on_log(int prio, const char *tag, const char *text);
void set_hooked();

} // namespace scanctl::tap
