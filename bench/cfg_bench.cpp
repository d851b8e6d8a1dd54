// Cost of one handshaked command write: tesma_scan_cfg with CTS ready (A)
// against the bare system-call sequence it stands for (B) -- open, TIOCMGET,
// TIOCMSET RTS, one CTS poll, write, TCSBRK 1, TIOCMSET, TIOCMGET, close -- on
// the same simulated UART (devsim, linked ahead of libc). A-B-B-A blocks run
// by Google Benchmark; the figure is the median over blocks of the time ratio.
// After every run the bytes the port took are checked against what was sent.
// The library's modem-line dumps go to standard error: send it to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <sys/ioctl.h>

#include "bench_util.h"
#include "collector.h"
#include "devsim.h"
#include "nativeqscanner.h"

using namespace bench;

namespace {

// A PARAM_SEND frame as an SSI engine command would send it.
constexpr std::uint8_t kFrame[] = {0x07, 0xC6, 0x04, 0x08, 0x00, 0x8A, 0x08, 0xFE, 0x95};
constexpr int kLen = sizeof kFrame;

int bare_cfg(const std::uint8_t *data, int len)
{
    int fd = open(DEVSIM_TTY, O_RDWR | O_SYNC);
    if (fd <= 0)
        return -1;
    int word = 0;
    ioctl(fd, TIOCMGET, &word);
    word |= TIOCM_RTS;
    ioctl(fd, TIOCMSET, &word);
    for (int poll = 0; poll < 100; ++poll) {
        int lines = 0;
        ioctl(fd, TIOCMGET, &lines);
        if (lines & TIOCM_CTS)
            break;
        usleep(10000);
    }
    ssize_t n = write(fd, data, static_cast<std::size_t>(len));
    ioctl(fd, TCSBRK, 1);
    word &= ~TIOCM_RTS;
    ioctl(fd, TIOCMSET, &word);
    ioctl(fd, TIOCMGET, &word);
    close(fd);
    return n == len ? 0 : -1;
}

void cfg_run(benchmark::State &state, bool library)
{
    devsim_reset(); // CTS answers RTS at once; empty transcript and captures
    std::int64_t calls = 0;
    for (auto _ : state) {
        int rc = library ? tesma_scan_cfg(kFrame, kLen) : bare_cfg(kFrame, kLen);
        if (rc != 0) {
            state.SkipWithError("write failed");
            break;
        }
        ++calls;
    }
    std::vector<std::uint8_t> got(static_cast<std::size_t>(calls) * kLen);
    std::size_t total = devsim_tty_bytes(got.data(), got.size());
    bool same = total == got.size();
    for (std::size_t i = 0; same && i < total; ++i)
        same = got[i] == kFrame[i % kLen];
    if (!same)
        state.SkipWithError("the port did not take the frames sent");
    if (devsim_modem_word() & TIOCM_RTS)
        state.SkipWithError("RTS left raised");
    devsim_reset();
}

// Nanoseconds per call of each run.
bench::Collector per_call_collector()
{
    return bench::Collector(
        [](const bench::Collector::Run &r) { return r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations); },
        [](const std::string &name, const bench::Collector::Run &r, double ns) {
            std::printf("# %-16s %8lld calls %8.2f us/call\n", name.c_str(), static_cast<long long>(r.iterations),
                        ns / 1000);
        });
}

std::string run_name(const char *side, int block, int k)
{
    return std::string("cfg/") + side + "/b" + std::to_string(block) + "/" + std::to_string(k);
}

} // namespace

int main(int argc, char **argv)
{
    int blocks = 9;
    double min_time = 0.1;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--smoke") {
            blocks = 1;
            min_time = 0.01;
        } else if (a.rfind("--blocks=", 0) == 0) {
            blocks = std::atoi(a.c_str() + 9);
        } else if (a.rfind("--min-time=", 0) == 0) {
            min_time = std::atof(a.c_str() + 11);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());

    for (int b = 0; b < blocks; ++b) {
        const std::pair<const char *, bool> order[] = {{"lib", true}, {"bare", false}, {"bare", false}, {"lib", true}};
        for (int k = 0; k < 4; ++k) {
            bool library = order[k].second;
            benchmark::RegisterBenchmark(run_name(order[k].first, b, k).c_str(),
                                         [library](benchmark::State &st) { cfg_run(st, library); })
                ->UseRealTime()
                ->MinTime(min_time);
        }
    }
    bench::Collector collector = per_call_collector();
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::vector<double> ratios;
    double lib_ns = 0, bare_ns = 0;
    for (int b = 0; b < blocks; ++b) {
        double a = collector.figures[run_name("lib", b, 0)] + collector.figures[run_name("lib", b, 3)];
        double p = collector.figures[run_name("bare", b, 1)] + collector.figures[run_name("bare", b, 2)];
        if (a > 0 && p > 0)
            ratios.push_back(a / p);
        lib_ns += a / 2 / blocks;
        bare_ns += p / 2 / blocks;
    }
    std::string figure = "5 command cost";
    std::string measure = "tesma_scan_cfg / bare open..close sequence, time per call, CTS ready, simulated UART "
                          "(median of " + std::to_string(blocks) + " ABBA blocks)";
    if (collector.failed || ratios.size() != static_cast<std::size_t>(blocks)) {
        row(figure, measure, "FAILED (see details)", "- (none set)", "-");
        return 1;
    }
    double r = median(ratios);
    row(figure, measure,
        fmt("%.3f", r) + fmt(" (blocks %.3f", percentile(ratios, 0)) + fmt("..%.3f)", percentile(ratios, 1)) +
            fmt("; %.1f us", lib_ns / 1000) + fmt(" vs %.1f us per call", bare_ns / 1000),
        "- (none set)", "-");
    return 0;
}
