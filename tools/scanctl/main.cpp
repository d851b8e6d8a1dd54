// scanctl: bring up and diagnose the scan engine from a device shell (or on
// the desk against the simulated engine). See docs/scanctl.md.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "vcd_record.h"

namespace {

// `scanctl frame ...` is scanctl-frame, installed next to scanctl: it runs the
// commands against simulated devices linked into it.
int exec_frame(const std::vector<std::string> &frame_args)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = ".";
    if (n > 0) {
        self[n] = '\0';
        dir = self;
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    std::string tool = dir + "/scanctl-frame";
    std::vector<char *> args;
    char prog[] = "scanctl frame";
    args.push_back(prog);
    std::vector<std::string> copy = frame_args;
    for (std::string &a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    execv(tool.c_str(), args.data());
#ifdef NQS_CROSS_EMULATOR
    // A cross build run under user-mode emulation on the desk: the kernel
    // cannot start the helper, built for the same machine as this program,
    // on its own, so it runs under the same emulator
    if (errno == ENOEXEC) {
        std::vector<char *> via;
        char emulator[] = NQS_CROSS_EMULATOR, prefix_opt[] = "-L", root[] = "/", argv0_opt[] = "-0";
        via.insert(via.end(), {emulator, prefix_opt, root, argv0_opt, prog, tool.data()});
        via.insert(via.end(), args.begin() + 1, args.end());
        execvp(emulator, via.data());
    }
#endif
    std::fprintf(stderr, "scanctl: frame: cannot run %s: %s\n", tool.c_str(), std::strerror(errno));
    return scanctl::kExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    scanctl::Request req;
    std::string err;
    if (!scanctl::parse_command_line(args, "scanctl", false, req, err)) {
        std::fprintf(stderr, "scanctl: %s\nTry 'scanctl %s%s--help'.\n", err.c_str(), req.hint.c_str(),
                     req.hint.empty() ? "" : " ");
        return scanctl::kExitUsage;
    }
    if (req.version) {
        std::printf("scanctl %s\n", NQS_VERSION);
        return scanctl::kExitOk;
    }
    if (req.kind == scanctl::Request::Kind::Help) {
        std::fputs(req.help.c_str(), stdout);
        return scanctl::kExitOk;
    }
    // frame keeps the library's prints out of its listing anyway, and opens
    // no device to draw
    if (req.frame) {
        if (!req.vcd.empty())
            std::fprintf(stderr, "scanctl: --vcd: frame opens no device: no timing picture\n");
        return exec_frame(req.frame_args);
    }
    if (!req.lib_output.empty() && !scanctl::send_library_output_to(req.lib_output, err)) {
        std::fprintf(stderr, "scanctl: --lib-output: %s\n", err.c_str());
        return scanctl::kExitFailed;
    }
    if (!req.vcd.empty() && !scanctl::vcd_record::open(req.vcd, req.vcd_text, "scanctl " NQS_VERSION, err)) {
        std::fprintf(stderr, "scanctl: --vcd: %s\n", err.c_str());
        return scanctl::kExitFailed;
    }
    int rc = scanctl::kExitOk;
    for (const scanctl::Invocation &inv : req.chain)
        if ((rc = scanctl::run(inv)) != scanctl::kExitOk)
            break;
    scanctl::vcd_record::close();
    return rc;
}
