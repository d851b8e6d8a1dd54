// status: what can be seen from a shell without sending the engine anything.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace scanctl {

namespace {

// "RTS on, CTS off, DTR on, DSR off, CD off"
std::string modem_lines(int word)
{
    // Each TIOCM bit is paired with its name, and this order is the order of the printed list.
    static const struct {
        int bit;
        const char *name;
    } lines[] = {{TIOCM_RTS, "RTS"}, {TIOCM_CTS, "CTS"}, {TIOCM_DTR, "DTR"}, {TIOCM_DSR, "DSR"}, {TIOCM_CD, "CD"}};
    std::string out;
    for (const auto &l : lines)
        out += (out.empty() ? "" : ", ") + std::string(l.name) + (word & l.bit ? " on" : " off");
    return out;
}

// The simulated engine, when one runs in this process: its family and mode,
// and the control lines as the simulated GPIO device holds them.
void print_simulator()
{
    using PortFn = const char *(*)();
    using LevelFn = int (*)(int);
    // The functions are looked up among the symbols already loaded in the process, so status needs
    // no link to a simulator; a null pointer means no such symbol is present.
    auto port = reinterpret_cast<PortFn>(dlsym(RTLD_DEFAULT, "scansim_data_port"));
    auto mode = reinterpret_cast<PortFn>(dlsym(RTLD_DEFAULT, "scansim_mode"));
    auto level = reinterpret_cast<LevelFn>(dlsym(RTLD_DEFAULT, "devsim_line_level"));
    // Only the data-port function decides whether a simulated engine is reported; the mode and
    // level functions are each optional.
    if (!port) {
        std::fprintf(out(), "simulated engine: none in this process\n");
        return;
    }
    const char *family = std::getenv("SCANSIM_ENGINE");
    // An unset or empty SCANSIM_ENGINE is shown as the family "ssi".
    std::fprintf(out(), "simulated engine: family %s, data port %s\n", family && *family ? family : "ssi", port());
    if (mode)
        std::fprintf(out(), "  mode: %s\n", mode());
    if (level) {
        // Power and trigger count as active when high, the wake line when low. Any level other
        // than the one tested, including a negative one, gets the other wording.
        int power = level(dev::kPowerLine), wake = level(dev::kWakeLine), trigger = level(dev::kTriggerLine);
        std::fprintf(out(), "  power line %d %s, wake line %d %s, trigger line %d %s\n", dev::kPowerLine,
                     power == 1 ? "high (powered)" : "low (no power)",
                     dev::kWakeLine, wake == 0 ? "low (held awake)" : "high (released)", dev::kTriggerLine,
                     trigger == 1 ? "high (pressed)" : "low");
    }
}

} // namespace

int run_status(const Invocation &)
{
    // ok goes to look_at_device for both devices, and its value after the UART's call decides
    // whether the modem lines are read.
    bool ok = false;
    std::fprintf(out(), "%s: %s\n", device_name(dev::kGpio).c_str(), look_at_device(dev::kGpio, ok).c_str());
    std::fprintf(out(), "%s: %s\n", device_name(dev::kUart).c_str(), look_at_device(dev::kUart, ok).c_str());
    if (ok) {
        // The descriptor is opened non-blocking and without becoming a controlling terminal, so
        // the open neither waits on the lines nor takes over the terminal; nothing is written to
        // it.
        int fd = open(dev::kUart, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int word = 0;
        // When open fails, strerror reports open's errno; when open succeeds and TIOCMGET fails,
        // it reports the ioctl's errno.
        if (fd >= 0 && ioctl(fd, TIOCMGET, &word) == 0)
            std::fprintf(out(), "  modem lines: %s\n", modem_lines(word).c_str());
        else
            std::fprintf(out(), "  modem lines: cannot be read: %s\n", std::strerror(errno));
        if (fd >= 0)
            close(fd);
    }
    // The data port gets its own line only when it is not the UART path already printed.
    const std::string port = data_port_path();
    if (port != dev::kUart)
        std::fprintf(out(), "data port %s: %s\n", port.c_str(), look_at_device(port, ok).c_str());
    print_simulator();
    std::fflush(out());
    // The result is always success; what status finds is reported on the lines above and not
    // through the exit code.
    return kExitOk;
}

} // namespace scanctl
