// libscanengine.so: the simulated engine for a whole process. Loaded with
//   LD_PRELOAD=<build>/sim/libdevsim.so:<build>/sim/engine/libscanengine.so
// it reads its settings from SCANSIM_* variables, creates the data port and
// publishes it as a symlink, and hooks the engine into the simulated devices
// before main() runs. See docs/simulator.md.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data_port.h"
#include "devsim.h"
#include "engine.h"

namespace {

struct Preloaded {
    scansim::DataPort port;
    scansim::Engine *engine = nullptr;
    int transcript_fd = -1;
    std::string published; // where the data port's symlink is
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Preloaded *g_sim = nullptr; // lives until the process ends: hooks may run during exit

[[noreturn]] void fail(const std::string &what)
{
    std::string line = "scansim: " + what + "\n";
    (void)!::write(2, line.data(), line.size());
    _exit(2);
}

// The library's opens only reach the simulated devices when libdevsim.so
// comes before libc.
bool devsim_in_front()
{
    Dl_info info;
    void *open_fn = dlsym(RTLD_DEFAULT, "open");
    return open_fn && dladdr(open_fn, &info) && info.dli_fname && std::strstr(info.dli_fname, "libdevsim");
}

void write_line(const std::string &text)
{
    if (g_sim == nullptr || g_sim->transcript_fd < 0)
        return;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_sim->start).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[scansim %8.3f] ", t);
    std::string line = stamp + text + "\n";
    (void)!::write(g_sim->transcript_fd, line.data(), line.size());
}

std::string default_link()
{
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/scansim-" + std::to_string(getuid()) + "/data-port";
}

__attribute__((constructor)) void start_engine()
{
    if (!devsim_in_front())
        fail("libdevsim.so must be preloaded ahead of libscanengine.so: "
             "LD_PRELOAD=<build>/sim/libdevsim.so:<build>/sim/engine/libscanengine.so");

    scansim::Config config;
    std::string err;
    if (!scansim::config_from_env(config, err))
        fail(err);

    g_sim = new Preloaded;
    const char *where = std::getenv("SCANSIM_TRANSCRIPT");
    if (where == nullptr || *where == '\0' || std::strcmp(where, "-") == 0) {
        g_sim->transcript_fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    } else if (std::strcmp(where, "off") != 0) {
        std::string dir = where;
        dir = dir.substr(0, dir.find_last_of('/'));
        if (!dir.empty() && dir != where)
            mkdir(dir.c_str(), 0700); // like the data port's folder; may exist already
        g_sim->transcript_fd = ::open(where, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (g_sim->transcript_fd < 0)
            fail(std::string("SCANSIM_TRANSCRIPT=") + where + ": " + std::strerror(errno));
    }

    if (!g_sim->port.open(err))
        fail("data port: " + err);
    const char *link = std::getenv("SCANSIM_DATA_PORT");
    std::string path = link && *link ? link : default_link();
    if (!g_sim->port.publish(path, err))
        fail("SCANSIM_DATA_PORT: " + err);

    if (const char *log = std::getenv("SCANSIM_LOG"); log && std::strcmp(log, "1") == 0)
        devsim_set_echo_log(1);

    g_sim->published = path;

    g_sim->engine = new scansim::Engine(config, g_sim->port.master(), write_line);
    g_sim->engine->set_port_baud_probe([] { return g_sim->port.baud(); });
    g_sim->engine->attach();
    write_line("data port " + path + " -> " + g_sim->port.device_path());
}

__attribute__((destructor)) void stop_engine()
{
    if (g_sim)
        g_sim->port.unpublish();
}

} // namespace

// Where this process's engine published its data port, for tools that want
// to read it without being told (nullptr before the engine has started).
extern "C" __attribute__((visibility("default"))) const char *scansim_data_port(void)
{
    return g_sim && !g_sim->published.empty() ? g_sim->published.c_str() : nullptr;
}
