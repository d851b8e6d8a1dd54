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
int exec_frame(int first, int argc, char **argv)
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
    for (int i = first + 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(tool.c_str(), args.data());
    std::fprintf(stderr, "scanctl: frame: cannot run %s: %s\n", tool.c_str(), std::strerror(errno));
    return scanctl::kExitFailed;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // frame keeps the library's prints out of its listing anyway: the
    // options about them may come first and are dropped
    std::size_t first = 0;
    while (first < args.size() && (args[first] == "--quiet-lib" || args[first].rfind("--lib-output", 0) == 0))
        first += args[first] == "--lib-output" ? 2 : 1;
    if (first < args.size() && args[first] == "frame")
        return exec_frame(static_cast<int>(first) + 1, argc, argv);

    scanctl::Request req;
    std::string err;
    if (!scanctl::parse_command_line(args, "scanctl", false, req, err)) {
        std::fprintf(stderr, "scanctl: %s\nTry 'scanctl %s%s--help'.\n", err.c_str(), req.hint.c_str(),
                     req.hint.empty() ? "" : " ");
        return scanctl::kExitUsage;
    }
    if (req.kind == scanctl::Request::Kind::Help) {
        std::fputs(req.help.c_str(), stdout);
        return scanctl::kExitOk;
    }
    if (!req.lib_output.empty() && !scanctl::send_library_output_to(req.lib_output, err)) {
        std::fprintf(stderr, "scanctl: --lib-output: %s\n", err.c_str());
        return scanctl::kExitFailed;
    }
    if (!req.vcd.empty() && !scanctl::vcd_record::open(req.vcd, err)) {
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
