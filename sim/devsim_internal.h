// What devsim's parts share; not part of its interface (devsim.h).
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devsim.h"

// The rig's state and the parts that meet it are shared between devsim's
// files only: none of it is exported beside the libc entry points.
#pragma GCC visibility push(hidden)

namespace devsim_internal {

// Drops urgent data still pending (devsim_reset).
void clear_urgent();

// A scripted fault took effect: the transcript line it made and the control
// that scripted it. Held for the calling thread and handed to the fault hook
// (devsim_set_fault_hook) by deliver_faults(), once the rig's lock is released.
void fault_taken(const std::string &line, const char *cause);
void deliver_faults();

// ---- the real functions (devsim_libc.cpp) ----------------------------------------

using open_fn = int (*)(const char *, int, ...);
using openat_fn = int (*)(int, const char *, int, ...);
using close_fn = int (*)(int);
using write_fn = ssize_t (*)(int, const void *, size_t);
using ioctl_fn = int (*)(int, unsigned long, ...);
using usleep_fn = int (*)(useconds_t);
using sleep_fn = unsigned (*)(unsigned);
using tcgetattr_fn = int (*)(int, struct termios *);
using tcsetattr_fn = int (*)(int, int, const struct termios *);
using socketpair_fn = int (*)(int, int, int, int *);

open_fn real_open();
openat_fn real_openat();
close_fn real_close();
write_fn real_write();
ioctl_fn real_ioctl();
usleep_fn real_usleep();
sleep_fn real_sleep();
tcgetattr_fn real_tcgetattr();
tcsetattr_fn real_tcsetattr();
socketpair_fn real_socketpair();

// ---- the device table (devsim.cpp) -----------------------------------------------

constexpr unsigned long kLineConfigure = 0x80A;
constexpr unsigned long kLineSetLevel = 0x807;

enum class Dev { Tty, Gpio };

const char *dev_path(Dev d);

struct OpenFd {
    Dev dev;
    int master = -1; // the pty master behind a simulated UART
};

struct State {
    std::recursive_mutex mu;

    // scripting
    bool present[2] = {true, true};
    int open_errno[2] = {0, 0};
    bool tty_as_fd0 = false;
    int cts_after = 0;
    int forced_cts = -1;   // the engine's word on CTS: 1 high, 0 low, 2 after engine_polls polls, -1 none
    int engine_polls = 0;
    std::map<int, int> write_faults;
    bool fail_all_writes = false;
    bool fail_modem = false;
    bool fail_gpio = false;
    std::set<std::pair<int, int>> failed_levels; // (line, level)
    bool fail_tcget = false;
    bool fail_tcset = false;
    bool fail_socketpair = false;
    int failed_open = 0;     // the nth open of a simulated device fails (0: none)
    int failed_open_errno = 0;
    int failed_request = 0;  // the nth modem or GPIO request fails (0: none)
    bool virtual_time = true;
    bool echo_log = false;

    // the devices
    std::map<int, OpenFd> fds;
    int parked_stdin = -1;
    int modem = 0;       // bits as last set by TIOCMSET, CTS excluded
    int polls_since_rts = 0;
    int tty_writes = 0;
    int opens = 0;    // opens of either simulated device since reset
    int requests = 0; // modem and GPIO requests since reset
    std::map<int, int> levels;
    devsim_engine engine{};
    bool has_engine = false;

    // records
    std::string transcript;
    std::string transcript_copy;
    std::vector<unsigned char> tty_bytes;
    long long slept_us = 0;
};

State &state();

// Adds a line to the transcript.
void note(State &s, const std::string &line);
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));

int dev_index(Dev d);
bool match_path(const char *path, Dev *dev);

// Opens the backing object of a simulated device; returns the descriptor.
int sim_open(Dev dev, int flags);
// Whether fd is a descriptor of a simulated device, and its record.
bool tracked(int fd, OpenFd *out);
int sim_close(int fd);
// A request on a tracked descriptor, handed to its device.
int sim_ioctl(int fd, unsigned long req, void *arg);

// ---- the devices (devsim_uart.cpp, devsim_gpio.cpp) ----------------------------

// Each request is met with the rig's lock held; a device releases it before
// it calls the engine (a copy of the rig's, taken under the lock).
int uart_ioctl(State &s, std::unique_lock<std::recursive_mutex> &lock, int fd, unsigned long req, void *arg,
               bool nth_fails, const devsim_engine &engine, bool has_engine);
int gpio_ioctl(State &s, std::unique_lock<std::recursive_mutex> &lock, unsigned long req, void *arg,
               bool nth_fails, const devsim_engine &engine, bool has_engine);
ssize_t sim_write(int fd, const void *buf, size_t n);

} // namespace devsim_internal

#pragma GCC visibility pop
