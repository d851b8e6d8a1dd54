// What scanctl's commands report beside their result: its own output apart
// from the library's prints, the data port to read, what a failed call can be
// put down to (the tap's record and a look at the devices now), the library's
// log lines, and how the CTS waits went.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "facts.h"
#include "internal.h"

namespace scanctl {

namespace {

// Both stay null until send_library_output_to succeeds; from then on they write to copies of the
// original descriptors 1 and 2, so out() and err() still reach the terminal while the library's
// prints go to the file.
std::FILE *g_out = nullptr; // set when the library's prints go aside
std::FILE *g_err = nullptr;

} // namespace

// Before any redirect these fall back to the process's own stdout and stderr.
std::FILE *out() { return g_out ? g_out : stdout; }
std::FILE *err() { return g_err ? g_err : stderr; }

bool send_library_output_to(const std::string &path, std::string &why)
{
    // The library prints with printf/fprintf and (on the desk) the host log
    // writes to descriptor 2: they are the process's own standard output and
    // error, so those two descriptors move to the file and scanctl keeps
    // copies of the originals for itself.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Nothing has moved yet at this point, so why names the path and the strerror text and the
    // standard descriptors are left as they were.
    if (file < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    // Text already buffered for stdout and stderr must be written before the descriptors move, or
    // it would land in the file.
    std::fflush(stdout);
    std::fflush(stderr);
    // F_DUPFD_CLOEXEC with 3 takes the lowest free descriptor at or above 3, so the copies never
    // land on 0, 1 or 2 and are not inherited across exec.
    int own_out = fcntl(1, F_DUPFD_CLOEXEC, 3), own_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::FILE *o = own_out >= 0 ? fdopen(own_out, "w") : nullptr;
    std::FILE *e = own_err >= 0 ? fdopen(own_err, "w") : nullptr;
    // On this path g_out and g_err stay null, and why carries the errno of whichever step failed.
    if (o == nullptr || e == nullptr || dup2(file, 1) < 0 || dup2(file, 2) < 0) {
        why = std::string("cannot move the library's output: ") + std::strerror(errno);
        close(file);
        return false;
    }
    // After dup2, descriptors 1 and 2 refer to the file themselves, so the descriptor from open is
    // no longer needed.
    close(file);
    // Unbuffered, like stderr, so scanctl's error lines appear at once and in order with its other
    // output.
    setvbuf(e, nullptr, _IONBF, 0);
    g_out = o;
    g_err = e;
    return true;
}

std::string data_port_path()
{
    // The simulated engine, preloaded on the desk, says where it published
    // its data port; on a terminal the engine answers on its UART.
    using Fn = const char *(*)();
    // RTLD_DEFAULT searches the process's global symbols, so the symbol is found only when a
    // loaded object exports it; a null or empty answer falls back to the UART path.
    if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "scansim_data_port")))
        if (const char *path = fn(); path && *path)
            return path;
    return dev::kUart;
}

double now_s()
{
    // The steady clock does not jump with wall-clock changes, but its epoch is arbitrary, so only
    // differences between two calls mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

} // namespace

std::string errno_text(int e)
{
    // Values listed here get their symbolic name after the strerror text; any other value, 0
    // included, gets " (errno N)" instead.
    static const struct {
        int value;
        const char *name;
    } names[] = {{ENOENT, "ENOENT"}, {EACCES, "EACCES"}, {EPERM, "EPERM"}, {EBUSY, "EBUSY"}, {EIO, "EIO"},
                 {ENXIO, "ENXIO"},   {ENODEV, "ENODEV"}, {ENOTTY, "ENOTTY"}, {EINVAL, "EINVAL"}};
    std::string out = std::strerror(e);
    for (const auto &n : names)
        if (n.value == e)
            return out + " (" + n.name + ")";
    return out + " (errno " + std::to_string(e) + ")";
}

namespace {

const char *likely_cause(int e)
{
    // nullptr for any other value tells callers to add no cause clause.
    switch (e) {
    case ENOENT: return "the device is missing";
    case EACCES:
    case EPERM: return "this user may not open it (see the permission bits)";
    case EBUSY: return "the device is busy";
    case ENXIO:
    case ENODEV: return "no driver behind the device node";
    case EIO: return "the driver failed the request";
    case ENOTTY: return "the driver does not know the request";
    default: return nullptr;
    }
}

} // namespace

std::string step_name(const tap::DeviceCall &c)
{
    // Only level requests whose line was recorded (line >= 0) are named; a line other than the
    // three known ones gives "a line's level, line N to L", and for the power line at level 1 the
    // result is "power on, line N to 1".
    if (c.request == dev::kLineSetLevel && c.line >= 0) {
        const char *what = c.line == dev::kWakeLine      ? (c.level == 0 ? "wake-low" : "wake line release")
                           : c.line == dev::kPowerLine   ? (c.level ? "power on" : "power off")
                           : c.line == dev::kTriggerLine ? (c.level ? "trigger press" : "trigger release")
                                                         : "a line's level";
        return std::string(what) + ", line " + std::to_string(c.line) + " to " + std::to_string(c.level);
    }
    // modem_word >= 0 means the word was recorded; the RTS bit alone decides between raise and
    // drop.
    if (c.request == TIOCMSET && c.modem_word >= 0)
        return c.modem_word & TIOCM_RTS ? "RTS raise" : "RTS drop";
    if (c.request == TIOCMGET)
        return "CTS read";
    if (c.request == TCSBRK)
        return "drain of the command port";
    // An empty name means no known step, and request_name then shows only the hex request.
    return "";
}

namespace {

std::string request_name(const tap::DeviceCall &c)
{
    // 32 bytes hold "ioctl 0x" plus the 16 hex digits of a 64-bit request and the terminator.
    char what[32];
    std::snprintf(what, sizeof what, "ioctl 0x%lx", c.request);
    if (c.request == dev::kLineConfigure)
        return what + std::string(" (configure a line)");
    if (c.request == dev::kLineSetLevel && c.line >= 0)
        return what + std::string(" (set a line's level: ") + step_name(c) + ")";
    if (c.request == dev::kLineSetLevel)
        return what + std::string(" (set a line's level)");
    if (const std::string step = step_name(c); !step.empty())
        return what + (" (" + step + ")");
    return what;
}

// "crw-rw---- uid 0 gid 1001"
std::string mode_text(const struct stat &st)
{
    // Ten characters plus the terminator; bit i of the nine tested is 0400 >> i, so i = 0 is owner
    // read and i = 8 is other execute; setuid, setgid and sticky bits are not shown.
    char m[11] = "----------";
    m[0] = S_ISCHR(st.st_mode) ? 'c' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : '-';
    const char *rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (st.st_mode & (0400 >> i))
            m[i + 1] = rwx[i];
    return std::string(m) + " uid " + std::to_string(st.st_uid) + " gid " + std::to_string(st.st_gid);
}

// Other processes with the file open, as far as /proc shows (a process of
// another user is seen only by root).
std::string holders(const std::string &path)
{
    std::string out;
    DIR *proc = opendir("/proc");
    if (!proc)
        return out;
    const std::string self = std::to_string(getpid());
    while (dirent *e = readdir(proc)) {
        // Only names starting with a digit from 1 to 9 are process directories; scanctl's own pid
        // is skipped so its own descriptors do not count as another holder.
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || self == e->d_name)
            continue;
        std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
        DIR *fds = opendir(fd_dir.c_str());
        // The fd directory of another user's process, or of one that exited meanwhile, cannot be
        // opened and that process is passed over.
        if (!fds)
            continue;
        bool holds = false;
        while (dirent *f = readdir(fds)) {
            char target[512];
            std::string link = fd_dir + "/" + f->d_name;
            // readlink does not terminate the buffer, so the target is built from n bytes; the
            // comparison is exact, so a path given by another name for the same file does not
            // match.
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && path == std::string(target, static_cast<std::size_t>(n)))
                holds = true;
        }
        closedir(fds);
        if (holds) {
            std::string comm;
            if (std::FILE *c = std::fopen((std::string("/proc/") + e->d_name + "/comm").c_str(), "r")) {
                char name[64] = "";
                if (std::fgets(name, sizeof name, c))
                    comm = name;
                std::fclose(c);
                // The comm file ends in a newline, which would otherwise show inside the
                // parentheses.
                while (!comm.empty() && comm.back() == '\n')
                    comm.pop_back();
            }
            // Holders are joined as, for example, "pid 412 (name), pid 900".
            out += (out.empty() ? "" : ", ") + std::string("pid ") + e->d_name + (comm.empty() ? "" : " (" + comm + ")");
        }
    }
    closedir(proc);
    return out;
}

} // namespace

std::string look_at_device(const std::string &path, bool &ok)
{
    // O_NONBLOCK keeps the open of a serial port from waiting for its lines, and O_NOCTTY keeps it
    // from becoming the controlling terminal; the descriptor is closed at once because only
    // whether it opens matters.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved before close or later calls can change it.
    int e = errno;
    ok = fd >= 0;
    std::string out;
    if (ok) {
        close(fd);
        out = "opens";
    } else {
        out = "cannot be opened: " + errno_text(e);
        if (const char *cause = likely_cause(e))
            out += std::string(": ") + cause;
        struct stat st;
        // For a missing node there is nothing to stat; otherwise the mode and owner are shown
        // beside scanctl's own uid and gid so the two can be compared.
        if (e != ENOENT && stat(path.c_str(), &st) == 0)
            out += "; " + mode_text(st) + ", scanctl runs as uid " + std::to_string(getuid()) + " gid " +
                   std::to_string(getgid());
    }
    // Holders are looked for whether or not the open succeeded, since another process can keep a
    // device busy.
    std::string held = holders(path);
    if (!held.empty())
        out += "; also open in " + held;
    return out;
}

std::string device_name(const std::string &path)
{
    if (path == dev::kGpio)
        return std::string("GPIO device ") + path;
    if (path == dev::kUart)
        return std::string("UART ") + path;
    return path;
}

std::vector<std::string> device_paths(unsigned devices)
{
    std::vector<std::string> out;
    // Bits of devices pick the paths, GPIO first and then UART; with no bit set the list is empty.
    if (devices & kGpioDevice)
        out.push_back(dev::kGpio);
    if (devices & kUartDevice)
        out.push_back(dev::kUart);
    return out;
}

// A hooked call that made no GPIO request is taken as one whose open of that device failed.
bool gpio_open_failed(const tap::Record &rec) { return rec.hooked && rec.gpio_requests == 0; }

std::vector<std::string> failure_causes(const tap::Record &rec, unsigned devices)
{
    std::vector<std::string> out;
    // each kind of failed request once, with its count
    std::vector<std::pair<std::string, int>> failed;
    for (const tap::DeviceCall &c : rec.failed) {
        std::string line = "the library's " + request_name(c) + " of " + device_name(c.path) +
                           " failed: " + errno_text(c.err);
        if (const char *cause = likely_cause(c.err))
            line += std::string(": ") + cause;
        auto seen = std::find_if(failed.begin(), failed.end(), [&](const auto &f) { return f.first == line; });
        if (seen == failed.end())
            failed.emplace_back(line, 1);
        else
            ++seen->second;
    }
    for (const auto &[line, times] : failed)
        out.push_back(line + (times > 1 ? " (" + std::to_string(times) + " times)" : ""));
    // The order of the list is: failed requests, the GPIO open note, errno after the call, a fresh
    // look at each device, then the library's log.
    if ((devices & kGpioDevice) && gpio_open_failed(rec))
        out.push_back("the library made no request on the " + device_name(dev::kGpio) + ": its open failed");
    if (rec.errno_after != 0)
        out.push_back("errno when the call returned: " + errno_text(rec.errno_after));
    for (const std::string &d : device_paths(devices)) {
        bool ok = false;
        // ok is not needed here; the text from look_at_device already says whether the device
        // opens.
        out.push_back("now " + device_name(d) + " " + look_at_device(d, ok));
    }
    for (const std::string &line : log_lines(rec))
        out.push_back(line);
    return out;
}

std::vector<std::string> log_lines(const tap::Record &rec)
{
    // A run of lines that differ in their numbers only ("cts poll:0" ...
    // "cts poll:99") is shown by its first and last line and its length.
    auto shape = [](const std::string &s) {
        std::string out;
        for (char c : s)
            if (c < '0' || c > '9')
                out += c;
        return out;
    };
    std::vector<std::string> out;
    // Each pass takes a run [i, j) of neighbouring lines of one shape; three lines "cts poll:0" to
    // "cts poll:2" become "library log: cts poll:0 ... cts poll:2 (3 lines)", while a repeated
    // identical line becomes "(N times)".
    for (std::size_t i = 0; i < rec.log.size();) {
        std::size_t j = i + 1;
        while (j < rec.log.size() && shape(rec.log[j]) == shape(rec.log[i]))
            ++j;
        std::string line = "library log: " + rec.log[i];
        if (j - i > 1)
            line += rec.log[j - 1] == rec.log[i] ? " (" + std::to_string(j - i) + " times)"
                                                 : " ... " + rec.log[j - 1] + " (" + std::to_string(j - i) + " lines)";
        out.push_back(line);
        i = j;
    }
    return out;
}

CtsWait cts_wait(const tap::Record &rec)
{
    CtsWait w;
    w.handshakes = static_cast<int>(rec.handshakes.size());
    for (const tap::Handshake &h : rec.handshakes) {
        // longest_s covers only handshakes where CTS came; for the misses, waited_s and polls are
        // the largest single values, not sums.
        if (h.cts) {
            w.longest_s = std::max(w.longest_s, h.waited_s);
        } else {
            ++w.missed;
            w.waited_s = std::max(w.waited_s, h.waited_s);
            w.polls = std::max(w.polls, h.polls);
        }
    }
    return w;
}

std::string CtsWait::text() const
{
    // No handshakes gives an empty text, and callers then append nothing.
    if (handshakes == 0)
        return "";
    char text[200];
    if (missed == 0)
        std::snprintf(text, sizeof text, "CTS came after %.0f ms", longest_s * 1000);
    else
        std::snprintf(text, sizeof text, "CTS never came%s: the library polled it %d times in %.2f s and sent anyway",
                      handshakes > 1
                          ? (" in " + std::to_string(missed) + " of " + std::to_string(handshakes) +
                             " handshakes").c_str()
                          : "",
                      polls, waited_s);
    return text;
}

Outcome observe(int (*call)(const Invocation &), const Invocation &inv)
{
    Outcome o;
    // begin and end bracket only the call, so the record holds just the device calls, handshakes
    // and log lines it made.
    tap::begin();
    const double start = now_s();
    // errno is cleared first so that a nonzero value afterwards comes from the call, and read
    // right after it, before the clock and tap::end can change it.
    errno = 0;
    o.rc = call(inv);
    const int call_errno = errno;
    o.took_s = now_s() - start;
    o.rec = tap::end();
    o.rec.errno_after = call_errno;
    o.cts = cts_wait(o.rec);
    return o;
}

} // namespace scanctl
