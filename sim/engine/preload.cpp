// libscanengine.so: the simulated engine for a whole process. Loaded with
//   LD_PRELOAD=<build>/sim/libdevsim.so:<build>/sim/engine/libscanengine.so
// it starts the engine in the process that uses the library: at start when
// libnativeqscanner.so is already linked in (a C program, scanctl), else at
// the first open the process makes once it has loaded the library (a JVM's
// System.loadLibrary, then openScan or openSerialFd), or when asked through
// scansim_data_port() or class sim.SimEngine. Other processes that inherit
// the variable (a shell's cat, tail) carry the library but start no engine.
// Starting reads the SCANSIM_* settings, creates the data port, publishes it
// as a symlink and hooks the engine into the simulated devices. See
// docs/simulator.md.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "preload.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "data_port.h"
#include "devsim.h"
#include "engine.h"
#include "scansim.h"

namespace scansim {

namespace {

struct Preloaded {
    DataPort port;
    Recorder recorder; // SCANSIM_VCD
    Engine *engine = nullptr;
    Config start_config;
    std::string start_link;
    std::string start_transcript;
    std::string transcript_where; // "-", "off" or a file
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    std::mutex text_mu; // the transcript file and the copy kept for transcript()
    int transcript_fd = -1;
    std::string kept;
};

Preloaded *g_sim = nullptr; // lives until the process ends: hooks may run during exit
std::mutex g_start_mu;
std::atomic<bool> g_started{false};
thread_local bool t_starting = false; // the engine's own opens while it starts

constexpr std::size_t kKeptMax = 1 << 20; // transcript() keeps the last MiB or so

[[noreturn]] void fail(const std::string &what)
{
    std::string line = "scansim: " + what + "\n";
    (void)!::write(2, line.data(), line.size());
    _exit(2);
}

// The library's opens only reach the simulated devices when libdevsim.so is
// preloaded too (then its open comes before libc's, in either order).
bool devsim_in_front()
{
    Dl_info info;
    void *open_fn = dlsym(RTLD_DEFAULT, "open");
    return open_fn && dladdr(open_fn, &info) && info.dli_fname && std::strstr(info.dli_fname, "libdevsim");
}

bool library_in_process()
{
    return dl_iterate_phdr(
               [](dl_phdr_info *info, size_t, void *) {
                   return info->dlpi_name && std::strstr(info->dlpi_name, "libnativeqscanner") ? 1 : 0;
               },
               nullptr) != 0;
}

void write_line(const std::string &text)
{
    if (g_sim == nullptr)
        return;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_sim->start).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[scansim %8.3f] ", t);
    std::string line = stamp + text + "\n";
    std::lock_guard lock(g_sim->text_mu);
    if (g_sim->transcript_fd >= 0)
        (void)!::write(g_sim->transcript_fd, line.data(), line.size());
    g_sim->kept += line;
    if (g_sim->kept.size() > kKeptMax) {
        std::size_t cut = g_sim->kept.find('\n', g_sim->kept.size() - kKeptMax / 2);
        g_sim->kept.erase(0, cut == std::string::npos ? g_sim->kept.size() : cut + 1);
    }
}

// Points the transcript at `where` ("-": standard error, "off": nowhere, else
// a file, created with its folder; `truncate` only at start).
bool open_transcript(const std::string &where, bool truncate, std::string &err)
{
    int fd = -1;
    if (where.empty() || where == "-") {
        fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    } else if (where != "off") {
        std::string dir = where.substr(0, where.find_last_of('/'));
        if (!dir.empty() && dir != where)
            mkdir(dir.c_str(), 0700); // like the data port's folder; may exist already
        fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
        if (fd < 0) {
            err = "SCANSIM_TRANSCRIPT=" + where + ": " + std::strerror(errno);
            return false;
        }
    }
    std::lock_guard lock(g_sim->text_mu);
    if (g_sim->transcript_fd >= 0)
        ::close(g_sim->transcript_fd);
    g_sim->transcript_fd = fd;
    g_sim->transcript_where = where.empty() ? "-" : where;
    return true;
}

std::string default_link()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/scansim-" + std::to_string(getuid()) + "/data-port";
}

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

void start_locked()
{
    if (g_sim != nullptr)
        return;
    t_starting = true;
    if (!devsim_in_front())
        fail("libdevsim.so must be preloaded with libscanengine.so: "
             "LD_PRELOAD=<build>/sim/libdevsim.so:<build>/sim/engine/libscanengine.so");

    Config config;
    std::string err;
    if (!config_from_env(config, err))
        fail(err);

    g_sim = new Preloaded;
    g_sim->start_config = config;
    g_sim->start_transcript = env("SCANSIM_TRANSCRIPT");
    if (!open_transcript(g_sim->start_transcript, true, err))
        fail(err);

    if (!g_sim->port.open(err))
        fail("data port: " + err);
    std::string link = env("SCANSIM_DATA_PORT");
    g_sim->start_link = link.empty() ? default_link() : link;
    if (!g_sim->port.publish(g_sim->start_link, err))
        fail("SCANSIM_DATA_PORT: " + err);

    if (env("SCANSIM_LOG") == "1")
        devsim_set_echo_log(1);

    g_sim->engine = new Engine(config, g_sim->port, write_line);
    if (std::string vcd = env("SCANSIM_VCD"); !vcd.empty()) {
        std::string text = env("SCANSIM_VCD_TEXT");
        if (!text.empty() && text != "0" && text != "1")
            fail("SCANSIM_VCD_TEXT=" + text + ": want 0 or 1");
        if (!g_sim->recorder.open(vcd, text != "0", err))
            fail("SCANSIM_VCD: " + err);
        g_sim->engine->set_recorder(&g_sim->recorder);
    }
    g_sim->engine->attach();
    write_line("data port " + g_sim->start_link + " -> " + g_sim->port.device_path());
    t_starting = false;
    g_started.store(true, std::memory_order_release);
}

// Before each open of the process until the engine runs: once the library is
// in the process, the engine starts, so that the devices and the data port are
// there by the time the library (or the app) opens them.
void on_open(const char *)
{
    if (g_started.load(std::memory_order_acquire) || t_starting || !library_in_process())
        return;
    std::lock_guard lock(g_start_mu);
    start_locked();
}

__attribute__((constructor)) void on_load()
{
    std::string when = env("SCANSIM_START");
    if (!when.empty() && when != "library" && when != "always")
        fail("SCANSIM_START=" + when + ": want library or always");
    if (when == "always" || library_in_process()) {
        std::lock_guard lock(g_start_mu);
        start_locked();
    } else {
        devsim_set_open_hook(on_open);
    }
}

__attribute__((destructor)) void on_unload()
{
    if (g_sim) {
        g_sim->port.unpublish();
        g_sim->recorder.close();
    }
}

// Faults of the rig that sim.SimEngine.reset() lifts with the engine's own.
constexpr const char *kRigFaults[] = {"SCANSIM_FAULT_MISSING", "SCANSIM_FAULT_WRITE", "SCANSIM_FAULT_CTS_NEVER",
                                      "SCANSIM_FAULT_GPIO",    "SCANSIM_FAULT_REQUEST", "SCANSIM_FAULT_OPEN"};

} // namespace

Engine &running_engine()
{
    std::lock_guard lock(g_start_mu);
    start_locked();
    return *g_sim->engine;
}

bool set_setting(const std::string &name, const std::string &value, std::string &err)
{
    Engine &engine = running_engine();
    if (name == "SCANSIM_START" || name == "SCANSIM_VCD" || name == "SCANSIM_VCD_TEXT") {
        err = name + ": read once, when the process starts";
        return false;
    }
    if (name == "SCANSIM_DATA_PORT") {
        std::lock_guard lock(g_start_mu);
        g_sim->port.unpublish();
        if (!g_sim->port.publish(value.empty() ? default_link() : value, err)) {
            g_sim->port.publish(g_sim->start_link, err); // back where it was
            err = "SCANSIM_DATA_PORT=" + value + ": cannot publish the data port there";
            return false;
        }
        write_line("data port " + g_sim->port.link() + " -> " + g_sim->port.device_path());
        return true;
    }
    if (name == "SCANSIM_TRANSCRIPT")
        return open_transcript(value, false, err);
    if (name == "SCANSIM_LOG") {
        if (value != "0" && value != "1") {
            err = "SCANSIM_LOG=" + value + ": want 0 or 1";
            return false;
        }
        devsim_set_echo_log(value == "1");
        return true;
    }
    char buf[256] = "";
    int r = devsim_setting(name.c_str(), value.c_str(), buf, sizeof buf);
    if (r != 0) {
        err = buf;
        if (r > 0)
            write_line("setting " + name + "=" + value + " (the rig's fault)");
        return r > 0;
    }
    if (name.rfind("SCANSIM_", 0) != 0) {
        err = name + ": not a simulator setting (they start with SCANSIM_)";
        return false;
    }
    if (!engine.set(name, value, err)) {
        if (err.find("not a setting") != std::string::npos)
            err = name + ": no such setting (docs/simulator.md lists them)";
        return false;
    }
    return true;
}

void reset_settings()
{
    Engine &engine = running_engine();
    char err[256];
    for (const char *name : kRigFaults)
        devsim_setting(name, "0", err, sizeof err);
    std::string e;
    if (g_sim->port.link() != g_sim->start_link)
        set_setting("SCANSIM_DATA_PORT", g_sim->start_link, e);
    if (g_sim->transcript_where != (g_sim->start_transcript.empty() ? "-" : g_sim->start_transcript))
        open_transcript(g_sim->start_transcript, false, e);
    devsim_set_echo_log(env("SCANSIM_LOG") == "1");
    Config start = g_sim->start_config;
    start.fault_damage_packet = start.fault_chunk = start.fault_noise = start.fault_ignore_ack = 0;
    start.fault_hangup = start.fault_urgent = 0;
    {
        std::lock_guard lock(g_sim->text_mu);
        g_sim->kept.clear();
    }
    engine.reset(start);
}

std::string transcript()
{
    running_engine();
    std::lock_guard lock(g_sim->text_mu);
    return g_sim->kept;
}

std::string data_port()
{
    running_engine();
    return g_sim->port.link();
}

} // namespace scansim

// The engine's family and mode in words (scansim.h), for tools that look the
// engine up with dlsym (scanctl status): "ssi: powered, awake, scanning
// enabled, decode data in packets (EE 1)". Starts the engine if it was not
// running yet.
extern "C" __attribute__((visibility("default"))) const char *scansim_mode(void)
{
    thread_local std::string text;
    const scansim::Engine &e = scansim::running_engine();
    const scansim::Family family = e.family();
    text = std::string(scansim::family_name(family)) + ": " + (e.powered() ? "powered" : "not powered") + ", " +
           (e.awake() ? "awake" : "asleep") + ", scanning " + (e.scanning_enabled() ? "enabled" : "disabled");
    if (family == scansim::Family::Ssi) {
        const std::optional<std::uint8_t> ee = e.ssi_param(0xEE);
        text += ee && *ee == 1 ? ", decode data in packets (EE 1)" : ", bare codes (EE not 1: packets off)";
    }
    return text.c_str();
}

// The data port's published path (scansim.h), for programs linked with the
// engine and tools that look it up with dlsym. Starts the engine if it was
// not running yet.
extern "C" __attribute__((visibility("default"))) const char *scansim_data_port(void)
{
    thread_local std::string path;
    path = scansim::data_port();
    return path.c_str();
}

// Were these bytes sent as the engine meant them (scansim.h)? For tools that
// tell a bare code damaged in transit (scanctl doctor).
extern "C" __attribute__((visibility("default"))) int scansim_sent_intact(const unsigned char *bytes,
                                                                         unsigned long n)
{
    return scansim::running_engine().sent_intact(scansim::Bytes(bytes, bytes + n)) ? 1 : 0;
}
