// scanctl-frame (run as `scanctl frame`): prints what a scanctl command would
// send -- the bytes of every write, the control-line requests and the pauses
// -- without opening any device. The command runs for real, against the
// simulated devices linked into this program: the bytes shown are the ones
// the library wrote.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "devsim.h"
#include "facts.h"

namespace {

const char *line_name(int line)
{
    switch (line) {
    case scanctl::dev::kPowerLine: return "power";
    case scanctl::dev::kWakeLine: return "wake";
    case scanctl::dev::kTriggerLine: return "trigger";
    default: return "?";
    }
}

// Runs fn with standard output and error going nowhere (the library's own
// prints would mix with the listing).
template <typename F>
int silenced(F &&fn)
{
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    int rc = fn();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(null_fd);
    return rc;
}

// The device transcript, shortened to what goes to the engine.
void print_digest(const std::string &transcript)
{
    std::istringstream in(transcript);
    bool rts = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string what;
        f >> what;
        if (what == "TIOCMSET") {
            std::string word;
            f >> word;
            rts = (std::strtol(word.c_str(), nullptr, 16) & 0x4) != 0;
        } else if (what == "write") {
            std::string dev;
            f >> dev;
            std::string bytes = line.substr(line.find(dev) + dev.size());
            std::size_t n = (bytes.size() + 1) / 3;
            std::printf("write%s   # %zu byte%s%s\n", bytes.c_str(), n, n == 1 ? "" : "s",
                        rts ? ", RTS raised" : ", plain write");
        } else if (what == "LINE_CONFIGURE") {
            int l, a, b, c, d;
            f >> l >> a >> b >> c >> d;
            std::printf("line %d (%s) configure %d %d %d %d\n", l, line_name(l), a, b, c, d);
        } else if (what == "LINE_SET_LEVEL") {
            int l, level;
            f >> l >> level;
            std::printf("line %d (%s) = %d\n", l, line_name(l), level);
        } else if (what == "usleep") {
            long us;
            f >> us;
            std::printf("pause %ld ms\n", us / 1000);
        } else if (what == "sleep") {
            long s;
            f >> s;
            std::printf("pause %ld s\n", s);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string prog = argc > 0 && std::string(argv[0]) == "scanctl frame" ? "scanctl frame" : "scanctl-frame";
    std::vector<std::string> args(argv + 1, argv + argc);
    bool events = !args.empty() && args[0] == "--events";
    if (events)
        args.erase(args.begin());

    scanctl::Request req;
    std::string err;
    if (!scanctl::parse_command_line(args, prog, true, req, err)) {
        std::fprintf(stderr, "%s: %s\nTry '%s %s%s--help'.\n", prog.c_str(), err.c_str(), prog.c_str(),
                     req.hint.c_str(), req.hint.empty() ? "" : " ");
        return scanctl::kExitUsage;
    }
    if (req.kind == scanctl::Request::Kind::Help) {
        std::fputs(req.help.c_str(), stdout);
        if (args.size() == 1)
            std::puts("\n--events before the command lists every device event (opens, modem-line\n"
                      "requests, drains, log lines) instead of the short form.");
        return scanctl::kExitOk;
    }

    // nothing but the simulated devices: no engine, CTS answering at once,
    // the library's pauses recorded instead of slept
    devsim_set_engine(nullptr);
    for (const scanctl::Invocation &inv : req.chain) {
        devsim_reset();
        devsim_force_cts(-1);
        if (req.chain.size() > 1)
            std::printf("# %s\n", scanctl::words(*inv.op).c_str());
        int rc = silenced([&] { return inv.op->call(inv); });
        if (events)
            std::fputs(devsim_transcript(), stdout);
        else
            print_digest(devsim_transcript());
        if (rc != 0)
            std::printf("# the operation returned %d\n", rc);
    }
    return scanctl::kExitOk;
}
