// Running a command: scanctl's own output, the library's prints sent aside,
// the result line with the command's duration and how its handshakes went,
// and on a failure what it can be put down to.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "vcd_record.h"

namespace scanctl {

namespace {

std::FILE *g_out = nullptr; // set when the library's prints go aside
std::FILE *g_err = nullptr;

} // namespace

std::FILE *out() { return g_out ? g_out : stdout; }
std::FILE *err() { return g_err ? g_err : stderr; }

bool send_library_output_to(const std::string &path, std::string &why)
{
    // The library prints with printf/fprintf and (on the desk) the host log
    // writes to descriptor 2: they are the process's own standard output and
    // error, so those two descriptors move to the file and scanctl keeps
    // copies of the originals for itself.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    int own_out = fcntl(1, F_DUPFD_CLOEXEC, 3), own_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::FILE *o = own_out >= 0 ? fdopen(own_out, "w") : nullptr;
    std::FILE *e = own_err >= 0 ? fdopen(own_err, "w") : nullptr;
    if (o == nullptr || e == nullptr || dup2(file, 1) < 0 || dup2(file, 2) < 0) {
        why = std::string("cannot move the library's output: ") + std::strerror(errno);
        close(file);
        return false;
    }
    close(file);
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
    if (auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "scansim_data_port")))
        if (const char *path = fn(); path && *path)
            return path;
    return "/dev/ttyHSL1";
}

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

constexpr char kGpioDevice[] = "/dev/ominigp";
constexpr char kUart[] = "/dev/ttyHSL1";

// "No such file or directory (ENOENT)"
std::string errno_text(int e)
{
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

const char *likely_cause(int e)
{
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

std::string device_name(const std::string &path)
{
    if (path == kGpioDevice)
        return "GPIO device " + path;
    if (path == kUart)
        return "UART " + path;
    return path;
}

std::string request_name(const std::string &what)
{
    if (what == "ioctl 0x80a")
        return what + " (configure a line)";
    if (what == "ioctl 0x807")
        return what + " (set a line's level)";
    return what;
}

// "crw-rw---- uid 0 gid 1001"
std::string mode_text(const struct stat &st)
{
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
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || self == e->d_name)
            continue;
        std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
        DIR *fds = opendir(fd_dir.c_str());
        if (!fds)
            continue;
        bool holds = false;
        while (dirent *f = readdir(fds)) {
            char target[512];
            std::string link = fd_dir + "/" + f->d_name;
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
                while (!comm.empty() && comm.back() == '\n')
                    comm.pop_back();
            }
            out += (out.empty() ? "" : ", ") + std::string("pid ") + e->d_name + (comm.empty() ? "" : " (" + comm + ")");
        }
    }
    closedir(proc);
    return out;
}

// The devices a command's library calls open.
std::vector<std::string> devices_of(const Invocation &inv)
{
    const std::string group = inv.op->group;
    if (group == "power" || group == "trigger")
        return {kGpioDevice};
    if (group == "ssi" && std::string(inv.op->name) != "ack" && std::string(inv.op->name) != "nak")
        return {kGpioDevice, kUart};
    return {kUart};
}

} // namespace

std::string look_at_device(const std::string &path, bool &ok)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
        if (e != ENOENT && stat(path.c_str(), &st) == 0)
            out += "; " + mode_text(st) + ", scanctl runs as uid " + std::to_string(getuid()) + " gid " +
                   std::to_string(getgid());
    }
    std::string held = holders(path);
    if (!held.empty())
        out += "; also open in " + held;
    return out;
}

std::vector<std::string> failure_causes(const tap::Record &rec, const std::vector<std::string> &devices)
{
    std::vector<std::string> out;
    // each kind of failed request once, with its count
    std::vector<std::pair<std::string, int>> failed;
    for (const tap::DeviceCall &c : rec.failed) {
        std::string line = "the library's " + request_name(c.what) + " of " + device_name(c.path) +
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
    const bool uses_gpio = std::find(devices.begin(), devices.end(), kGpioDevice) != devices.end();
    if (rec.hooked && uses_gpio && rec.gpio_requests == 0)
        out.push_back("the library made no request on the GPIO device /dev/ominigp: its open failed");
    if (rec.errno_after != 0)
        out.push_back("errno when the call returned: " + errno_text(rec.errno_after));
    for (const std::string &d : devices) {
        bool ok = false;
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

std::string cts_summary(const tap::Record &rec)
{
    if (rec.handshakes.empty())
        return "";
    int missed = 0;
    double longest = 0, waited = 0;
    int polls = 0;
    for (const tap::Handshake &h : rec.handshakes) {
        if (h.cts) {
            longest = std::max(longest, h.waited_s);
        } else {
            ++missed;
            waited = std::max(waited, h.waited_s);
            polls = std::max(polls, h.polls);
        }
    }
    char text[200];
    if (missed == 0)
        std::snprintf(text, sizeof text, "CTS came after %.0f ms", longest * 1000);
    else
        std::snprintf(text, sizeof text, "CTS never came%s: the library polled it %d times in %.2f s and sent anyway",
                      rec.handshakes.size() > 1
                          ? (" in " + std::to_string(missed) + " of " + std::to_string(rec.handshakes.size()) +
                             " handshakes").c_str()
                          : "",
                      polls, waited);
    return text;
}

namespace {

int run_one(const Invocation &inv)
{
    const Op &op = *inv.op;
    if (!op.call) {
        const std::string g = op.group;
        return g == "status" ? run_status(inv) : g == "doctor" ? run_doctor(inv) : run_read(inv);
    }
    tap::begin();
    const double start = now_s();
    errno = 0;
    int rc = op.call(inv);
    const int call_errno = errno;
    const double took = now_s() - start;
    tap::Record rec = tap::end();
    rec.errno_after = call_errno;
    std::fflush(stdout);
    std::string cts = cts_summary(rec);
    if (rc == 0) {
        std::fprintf(out(), "%s: ok (%.3f s%s%s)\n", words(op).c_str(), took, cts.empty() ? "" : "; ", cts.c_str());
        std::fflush(out());
        if (cts.find("never") != std::string::npos) {
            std::fprintf(err(),
                         "scanctl: %s: the engine did not raise CTS: it is not powered, asleep, or its RTS/CTS lines "
                         "are not wired; an answer may not come\n",
                         words(op).c_str());
            // the library's own lines about the wait, where it logs them
            for (const std::string &line : log_lines(rec))
                if (line.find("cts") != std::string::npos)
                    std::fprintf(err(), "scanctl:   %s\n", line.c_str());
        }
        return kExitOk;
    }
    std::fprintf(err(), "scanctl: %s: failed at %s (returned %d) after %.3f s%s%s\n", words(op).c_str(),
                 operation_name(op).c_str(), rc, took, cts.empty() ? "" : "; ", cts.c_str());
    if (!rec.hooked)
        std::fprintf(err(), "scanctl:   the library's messages in the log (tag tesma_scan) say why\n");
    for (const std::string &line : failure_causes(rec, devices_of(inv)))
        std::fprintf(err(), "scanctl:   %s\n", line.c_str());
    return kExitFailed;
}

} // namespace

int run(const Invocation &inv)
{
    vcd_record::command_started(inv);
    const int rc = run_one(inv);
    vcd_record::command_ended(inv, rc == kExitOk ? 0 : -1);
    return rc;
}

} // namespace scanctl
