// The dispatcher: runs one command of a chain, by its row's runner or as one
// library call with its result line.
#include <cerrno>
#include <cstdio>

#include "internal.h"
#include "profile.h"
#include "vcd_record.h"

namespace scanctl {

namespace {

// One library call: its result line, how its CTS waits went, and on a
// failure what it can be put down to.
int run_call(const Invocation &inv)
{
    const Op &op = *inv.op;
    const Outcome o = observe(op.call, inv);
    const tap::Record &rec = o.rec;
    const int rc = o.rc;
    const double took = o.took_s;
    std::fflush(stdout);
    std::string cts = o.cts.text();
    if (rc == 0) {
        std::fprintf(out(), "%s: ok (%.3f s%s%s)\n", words(op).c_str(), took, cts.empty() ? "" : "; ", cts.c_str());
        std::fflush(out());
        if (o.cts.never()) {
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
    for (const std::string &line : failure_causes(rec, op.devices))
        std::fprintf(err(), "scanctl:   %s\n", line.c_str());
    return kExitFailed;
}

} // namespace

int run(const Invocation &inv)
{
    vcd_record::command_started(inv);
    const int rc = inv.profile ? profile::run_get(inv) : inv.op->runner ? inv.op->runner(inv) : run_call(inv);
    vcd_record::command_ended(inv, rc == kExitOk ? 0 : -1);
    return rc;
}

} // namespace scanctl
