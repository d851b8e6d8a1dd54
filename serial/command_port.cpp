/*
 * Provides the command-port writes: every call opens the UART anew and its UniqueFd closes it on
 * return. command_write checks its arguments, opens the port and runs handshake with a reporter
 * that logs only the modem lines read back after the RTS drop, then demands that all len bytes
 * were written. plain_write walks a step table with unhandshaked writes, stopping at the first
 * short one. Failures go to the Android log from command_write and to standard output from the
 * plain writes.
 */
#include "serial/command_port.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"

namespace nqs {

namespace {

// 100 polls 10 ms apart bound the wait at roughly one second; when CTS never rises, the loop just
// ends and the write goes ahead anyway.
constexpr int kCtsPolls = 100;
constexpr unsigned kCtsPollPauseUs = 10000;

// The drain: returns once everything written has left the UART.
int drain(int fd) { return ioctl(fd, TCSBRK, 1); }

void wait_for_cts(int fd, const HandshakeReporter &report)
{
    for (int poll = 0; poll < kCtsPolls; ++poll) {
        int lines = 0;
        // The TIOCMGET result is not checked; lines starts at 0, so a failed read counts as CTS
        // low.
        ioctl(fd, TIOCMGET, &lines);
        if (lines & TIOCM_CTS)
            return;
        if (report.cts_low)
            report.cts_low(poll);
        usleep(kCtsPollPauseUs);
    }
}

// The handshaked write tells only what it reads back after the drop.
constexpr HandshakeReporter kCommandWriteReport{
    .read_back = [](int lines) { NQS_LOGE(msg::kCfgLinesReadBack, lines); },
};

} // namespace

UniqueFd open_command_port()
{
    UniqueFd fd(open(kCommandPortPath, O_RDWR | O_SYNC));
    if (fd.get() == 0) {
        // descriptor 0 is not taken as the port, but it is ours to close
        int saved = errno;
        fd.reset();
        // Restored because the close in reset() may change errno, and callers print errno as the
        // open's failure.
        errno = saved;
    }
    return fd;
}

void HandshakeReporter::print_rts_dropped(int lines) { fprintf(stderr, msg::kModemLinesSet, lines); }

long handshake(int fd, Bytes bytes, bool wait_for_cts_first, const HandshakeReporter &report)
{
    int lines = 0;
    ioctl(fd, TIOCMGET, &lines);
    fprintf(stderr, msg::kModemLinesRead, lines);

    lines |= TIOCM_RTS;
    ioctl(fd, TIOCMSET, &lines);
    fprintf(stderr, msg::kModemLinesSet, lines);

    if (wait_for_cts_first)
        wait_for_cts(fd, report);

    long written = write(fd, bytes.data(), bytes.size());
    // Saved at once because the drain, the ioctls and the fprintf calls that follow may overwrite
    // errno; it is put back just before returning.
    int write_errno = errno;
    if (report.written)
        report.written(written);

    int drained = drain(fd);
    if (report.drained)
        report.drained(drained);

    // RTS is dropped whether or not the write succeeded, so a failed command never leaves the line
    // raised.
    lines &= ~TIOCM_RTS;
    ioctl(fd, TIOCMSET, &lines);
    report.rts_dropped(lines);

    if (report.read_back) {
        ioctl(fd, TIOCMGET, &lines);
        report.read_back(lines);
    }

    errno = write_errno;
    return written;
}

UniqueFd open_command_port_or_print()
{
    UniqueFd fd = open_command_port();
    if (!fd)
        printf(msg::kOpenUartError, errno);
    return fd;
}

int plain_write(int fd, std::span<const PlainStep> steps)
{
    for (const PlainStep &step : steps) {
        long written = write(fd, step.bytes.data(), step.bytes.size());
        int write_errno = errno;
        if (step.count_log)
            NQS_LOGE(step.count_log, static_cast<int>(written));
        // A -1 from write also fails here: for an 8-byte step, a write returning 5 prints the
        // failure text with the saved errno, returns -1, and the later steps are never sent.
        if (written != static_cast<long>(step.bytes.size())) {
            printf(step.failure_text, write_errno);
            return -1;
        }
        if (step.pause_after_us)
            usleep(step.pause_after_us);
    }
    return 0;
}

int plain_write(std::span<const PlainStep> steps)
{
    UniqueFd fd = open_command_port_or_print();
    if (!fd)
        return -1;
    return plain_write(fd.get(), steps);
}

int command_write(const unsigned char *data, int len)
{
    // Null data with len 0 passes; the handshake then writes zero bytes, and 0 == len counts as
    // success.
    if (len < 0 || (data == nullptr && len > 0))
        return -1;

    UniqueFd fd = open_command_port();
    if (!fd) {
        NQS_LOGE(msg::kOpenUartError, errno);
        return -1;
    }

    long written = handshake(fd.get(), Bytes(data, static_cast<size_t>(len)), true, kCommandWriteReport);
    // Covers both -1 and a short count; errno here is the write's, restored by handshake.
    if (written != len) {
        NQS_LOGE(msg::kWriteUartError, errno);
        return -1;
    }
    NQS_LOGE(msg::kCfgWritten);
    return 0;
}

} // namespace nqs
