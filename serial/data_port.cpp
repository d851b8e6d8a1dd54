// The data port channel: the engine's decoded data and answers come in here,
// on a reading thread that another thread can wake by closing the channel.
//
// Hand-over between the closing and the reading thread: a reader holds a
// reference on the channel's slot for as long as it is inside
// tesma_scan_read(). The close writes the wake byte, waits 50 ms, and then
// the last one out (the close, or a reader slower than 50 ms) closes the
// descriptors and frees the slot. No reader ever sees a closed descriptor or a
// reused record.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"
#include "base/unique_fd.h"

namespace nqs {
namespace {

// ---- Baud rates -----------------------------------------------------------

struct BaudRate {
    int baud;
    speed_t code; // the termios speed code in CBAUD
};

constexpr BaudRate kBaudRates[] = {
    {0, B0},             {50, B50},           {75, B75},           {110, B110},
    {134, B134},         {150, B150},         {200, B200},         {300, B300},
    {600, B600},         {1200, B1200},       {1800, B1800},       {2400, B2400},
    {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};
// The codes the port's driver takes in CBAUD: 0x0..0xF, then CBAUDEX | 0x1..0xF.
static_assert(B0 == 0x0 && B50 == 0x1 && B9600 == 0xD && B38400 == 0xF);
static_assert(B57600 == 0x1001 && B115200 == 0x1002 && B921600 == 0x1007 && B4000000 == 0x100F);

// ---- Line settings of the data port -----------------------------------------

// c_iflag: no CR/NL translation, no software flow control.
constexpr tcflag_t kIflagClear = INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF;
static_assert(kIflagClear == 0x1DC0);
// c_cflag: speed, size, stop bits, parity, receiver and hardware flow control
// are replaced; the rest is kept.
constexpr tcflag_t kCflagKeep = ~static_cast<tcflag_t>(CBAUD | CSIZE | CSTOPB | CREAD | PARENB | CRTSCTS);
static_assert(kCflagKeep == 0x7FFFEE00);
// The receiver stays enabled: a driver that honours CREAD would drop every
// byte without it.
constexpr tcflag_t kCflagSet = CS8 | CREAD | CLOCAL;
static_assert(kCflagSet == 0x8B0);

// ---- Channel table ------------------------------------------------------------

constexpr int kSlots = 128;

// Slot state word: reference count, flags and the generation of the channel.
constexpr std::uint32_t kRefMask = 0xFFFF;
constexpr std::uint32_t kOpen = 1u << 16;    // the channel exists; readers may enter
constexpr std::uint32_t kClosing = 1u << 17; // the close has begun
constexpr int kGenShift = 18;
constexpr std::uint32_t kGenMask = (1u << (32 - kGenShift)) - 1;

struct Slot {
    std::atomic<std::uint32_t> state{0};
    scan_channel record{-1, {-1, -1}};
};

Slot g_slots[kSlots];
std::atomic<unsigned> g_next_slot{0};

std::uint32_t generation(std::uint32_t state) { return (state >> kGenShift) & kGenMask; }

int make_handle(int slot, std::uint32_t gen) { return static_cast<int>(gen << 8) | (slot + 1); }

// The slot that holds channel, or -1; the pointer is only compared, never read.
int slot_of(const scan_channel *channel)
{
    auto first = reinterpret_cast<std::uintptr_t>(&g_slots[0].record);
    auto p = reinterpret_cast<std::uintptr_t>(channel);
    if (channel == nullptr || p < first)
        return -1;
    std::uintptr_t offset = p - first;
    if (offset % sizeof(Slot) != 0 || offset / sizeof(Slot) >= kSlots)
        return -1;
    return static_cast<int>(offset / sizeof(Slot));
}

int slot_of_handle(int handle, std::uint32_t *gen)
{
    if (handle <= 0)
        return -1;
    int slot = (handle & 0xFF) - 1;
    if (slot < 0 || slot >= kSlots)
        return -1;
    *gen = static_cast<std::uint32_t>(handle) >> 8;
    return slot;
}

// Takes a free slot and returns it with one reference held, not yet open.
int claim_slot()
{
    unsigned start = g_next_slot.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < kSlots; ++i) {
        int slot = static_cast<int>((start + static_cast<unsigned>(i)) % kSlots);
        std::uint32_t s = g_slots[slot].state.load(std::memory_order_acquire);
        if (s & (kOpen | kClosing | kRefMask))
            continue;
        std::uint32_t gen = (generation(s) + 1) & kGenMask;
        if (gen == 0)
            gen = 1;
        if (g_slots[slot].state.compare_exchange_strong(s, (gen << kGenShift) | 1u,
                                                        std::memory_order_acq_rel))
            return slot;
    }
    return -1;
}

void publish_slot(int slot)
{
    std::uint32_t gen = generation(g_slots[slot].state.load(std::memory_order_relaxed));
    g_slots[slot].state.store((gen << kGenShift) | kOpen, std::memory_order_release);
}

// Gives a claimed slot back without ever opening it.
void abandon_slot(int slot)
{
    std::uint32_t gen = generation(g_slots[slot].state.load(std::memory_order_relaxed));
    g_slots[slot].state.store(gen << kGenShift, std::memory_order_release);
}

// Takes a reference on an open channel of generation want (0: any).
bool acquire(int slot, std::uint32_t want)
{
    std::atomic<std::uint32_t> &state = g_slots[slot].state;
    std::uint32_t s = state.load(std::memory_order_acquire);
    for (;;) {
        if (!(s & kOpen) || (want != 0 && generation(s) != want) || (s & kRefMask) == kRefMask)
            return false;
        if (state.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel))
            return true;
    }
}

// Drops a reference; the last one out of a closed channel closes its
// descriptors and frees the slot.
void release(int slot)
{
    Slot &sl = g_slots[slot];
    std::uint32_t s = sl.state.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((s & kRefMask) != 0 || (s & kOpen) || !(s & kClosing))
        return;
    close(sl.record.control_fd[0]);
    close(sl.record.control_fd[1]);
    close(sl.record.uart_fd);
    sl.record = scan_channel{-1, {-1, -1}};
    sl.state.store(generation(s) << kGenShift, std::memory_order_release);
}

// Marks an open channel as closing and takes the close's own reference.
bool begin_close(int slot, std::uint32_t want)
{
    std::atomic<std::uint32_t> &state = g_slots[slot].state;
    std::uint32_t s = state.load(std::memory_order_acquire);
    for (;;) {
        if (!(s & kOpen) || (s & kClosing) || (want != 0 && generation(s) != want) ||
            (s & kRefMask) == kRefMask)
            return false;
        if (state.compare_exchange_weak(s, (s | kClosing) + 1, std::memory_order_acq_rel))
            return true;
    }
}

// No new reader may enter from here on.
void end_open(int slot) { g_slots[slot].state.fetch_and(~kOpen, std::memory_order_acq_rel); }

// ---- The three operations, by slot --------------------------------------------

int read_slot(int slot, unsigned char *buf, int size)
{
    const scan_channel &ch = g_slots[slot].record;
    NQS_LOGI(msg::kReadWaiting, ch.uart_fd);

    // poll, not select: the descriptors of a busy process may lie above FD_SETSIZE.
    // A descriptor counts as readable and/or exceptional as select would see it.
    pollfd fds[2] = {{ch.uart_fd, POLLIN | POLLPRI, 0}, {ch.control_fd[1], POLLIN | POLLPRI, 0}};
    int ready = poll(fds, 2, -1);
    bool readable[2] = {};
    bool exceptional[2] = {};
    if (ready > 0) {
        ready = 0;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents & POLLNVAL) {
                ready = -1;
                errno = EBADF;
                break;
            }
            readable[i] = fds[i].revents & (POLLIN | POLLHUP | POLLERR);
            exceptional[i] = fds[i].revents & POLLPRI;
            ready += readable[i] + exceptional[i];
        }
    }
    NQS_LOGI(msg::kReadWaitEnded, ready);
    if (ready <= 0)
        return -2;

    if (exceptional[0] || exceptional[1]) {
        NQS_LOGI(msg::kReadExceptional);
        return -2;
    }
    if (readable[1]) {
        NQS_LOGI(msg::kReadClosing);
        return -1;
    }
    int n = static_cast<int>(read(ch.uart_fd, buf, static_cast<size_t>(size)));
    NQS_LOGI(msg::kReadCount, n);
    return n;
}

// Reads and applies the line settings; false after logging what failed.
bool configure_port(int fd, int speed_code)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        NQS_LOGE(msg::kGetAttrFailed);
        return false;
    }
    NQS_LOGE(msg::kCflagOld, static_cast<unsigned>(tio.c_cflag));
    tio.c_cflag = (tio.c_cflag & kCflagKeep) | static_cast<tcflag_t>(speed_code) | kCflagSet;
    NQS_LOGE(msg::kCflagNew, static_cast<unsigned>(tio.c_cflag));
    tio.c_iflag &= ~kIflagClear;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        NQS_LOGE(msg::kSetAttrFailed);
        return false;
    }

    int lines = 0;
    ioctl(fd, TIOCMGET, &lines);
    fprintf(stderr, msg::kModemLinesRead, lines);
    lines &= ~TIOCM_RTS;
    ioctl(fd, TIOCMSET, &lines);
    fprintf(stderr, msg::kModemLinesSet, lines);
    return true;
}

// Reads the channel in slot if it is open and of generation want (0: any).
int read_channel(int slot, std::uint32_t want, unsigned char *buf, int size)
{
    // a negative size would ask the kernel for more than buf can hold
    if (size < 0 || slot < 0 || !acquire(slot, want))
        return -1;
    int n = read_slot(slot, buf, size);
    release(slot);
    return n;
}

// Closes the channel in slot if it is open and of generation want (0: any).
int close_channel(int slot, std::uint32_t want)
{
    if (slot < 0 || !begin_close(slot, want))
        return 0;
    const char wake = '0';
    (void)!write(g_slots[slot].record.control_fd[0], &wake, 1);
    usleep(50000);
    end_open(slot);
    release(slot);
    return 0;
}

} // namespace

int channel_handle(const scan_channel *channel)
{
    int slot = slot_of(channel);
    if (slot < 0)
        return 0;
    std::uint32_t s = g_slots[slot].state.load(std::memory_order_acquire);
    return (s & kOpen) ? make_handle(slot, generation(s)) : 0;
}

int baud_code(int baud)
{
    for (const BaudRate &rate : kBaudRates)
        if (rate.baud == baud)
            return static_cast<int>(rate.code);
    return -1;
}

scan_channel *open_data_port(const char *path, int baud)
{
    NQS_LOGE(msg::kOpenFdEntered);
    int speed = baud_code(baud);
    if (speed == -1) {
        NQS_LOGE(msg::kBadBaudrate);
        return nullptr;
    }
    if (path == nullptr) {
        NQS_LOGE(msg::kCannotOpenPort);
        return nullptr;
    }

    UniqueFd port(open(path, O_RDWR | O_NONBLOCK));
    NQS_LOGD(msg::kPortOpened, path, port.get());
    if (!port) {
        NQS_LOGE(msg::kCannotOpenPort);
        return nullptr;
    }
    NQS_LOGD(msg::kConfiguringPort);
    if (!configure_port(port.get(), speed))
        return nullptr;

    int slot = claim_slot();
    if (slot < 0)
        return nullptr;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        abandon_slot(slot);
        return nullptr;
    }
    scan_channel &record = g_slots[slot].record;
    record.uart_fd = port.release();
    record.control_fd[0] = pair[0];
    record.control_fd[1] = pair[1];
    publish_slot(slot);
    return &record;
}

int read_data_port(scan_channel *channel, unsigned char *buf, int size)
{
    return read_channel(slot_of(channel), 0, buf, size);
}

int close_data_port(scan_channel *channel) { return close_channel(slot_of(channel), 0); }

int read_by_handle(int handle, unsigned char *buf, int size)
{
    std::uint32_t gen = 0;
    int slot = slot_of_handle(handle, &gen);
    return gen == 0 ? -1 : read_channel(slot, gen, buf, size);
}

int close_by_handle(int handle)
{
    std::uint32_t gen = 0;
    int slot = slot_of_handle(handle, &gen);
    return gen == 0 ? 0 : close_channel(slot, gen);
}

} // namespace nqs
