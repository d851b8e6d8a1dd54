// The data port's read path against a plain poll+read loop, on pseudo-terminals:
//   throughput of tesma_scan_read (A) against the plain loop (B), in A-B-B-A
//     blocks run by Google Benchmark, each side on its own pty that a writer
//     thread keeps full of the counter pattern;
//   wake-up latency of a blocked reader, from the close's byte and from a data
//     byte, p50/p99 over many trials;
//   CPU time charged to a reader blocked on an idle port.
// Every byte read is checked against the pattern. The library logs every read:
// run with standard error sent to /dev/null (bench/run.sh does).
#include <benchmark/benchmark.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <semaphore>

#include "bench_util.h"
#include "collector.h"
#include "nativeqscanner.h"

using namespace bench;

namespace {

// Run settings that main fills from the command line; --smoke shrinks all four numbers so the
// whole program finishes quickly.
struct Options {
    int blocks = 9;          // A-B-B-A blocks per read size
    double min_time = 0.1;   // seconds per run
    int trials = 1000;       // latency trials per measure
    int idle_ms = 2000;      // how long the idle reader is watched
    bool throughput_only = false;
};

// ---- throughput -------------------------------------------------------------

// One side's stream: a pty kept full by a writer, and its reader.
struct Stream {
    Pty pty;
    scan_channel *channel = nullptr; // the library's reader
    int fd = -1;                     // the plain reader
    Checker checker;
    std::unique_ptr<Writer> writer;

    // The reader is opened before the Writer starts, so the pty's input cannot fill up with
    // nothing attached. The library side opens through tesma_scan_open_fd at 115200; the plain
    // side opens the slave non-blocking so plain_read's single read never waits.
    explicit Stream(bool library)
    {
        if (library) {
            channel = tesma_scan_open_fd(pty.slave.c_str(), 115200, 0);
            if (channel == nullptr)
                die("tesma_scan_open_fd");
        } else {
            fd = open(pty.slave.c_str(), O_RDWR | O_NONBLOCK);
            if (fd < 0)
                die("open pty slave");
        }
        writer = std::make_unique<Writer>(pty.master);
    }
    // The writer thread is joined before either reader is closed. The Pty member is destroyed only
    // after this body, so the master outlives both readers.
    ~Stream()
    {
        writer.reset();
        if (channel != nullptr)
            tesma_scan_close_fd(channel);
        if (fd >= 0)
            close(fd);
    }
};

// One run reads into a buffer of the given size and checks each chunk against the pattern. The
// Checker belongs to the Stream, so run after run of the same side continues one stream. For
// example, if the previous run ended at position 502, this run must start with byte 0 of the
// pattern.
void read_run(benchmark::State &state, Stream *s, int size)
{
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        int n = s->channel != nullptr ? tesma_scan_read(s->channel, buf.data(), size)
                                      : plain_read(s->fd, buf.data(), size);
        if (n <= 0) {
            // EAGAIN is a non-blocking read that found nothing after poll woke. It is retried, but
            // it still counts as an iteration, so only the bytes counter reflects data moved.
            if (n == -1 && errno == EAGAIN)
                continue;
            state.SkipWithError("read failed");
            break;
        }
        if (!s->checker.check(buf.data(), static_cast<std::size_t>(n))) {
            state.SkipWithError("data mismatch");
            break;
        }
        bytes += static_cast<std::uint64_t>(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // The throughput collector reads this counter to get a rate. A run that skips with an error is
    // not stored, so its figure is never used.
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Each run's throughput, bytes per second of real time.
bench::Collector throughput_collector()
{
    // The rate is bytes over real time: 500 MB read in 2 s gives 250e6, printed as 250.0 MB/s. A
    // run without the counter or with zero time gives 0, which the ratio step later leaves out.
    return bench::Collector(
        [](const bench::Collector::Run &r) {
            double bytes = r.counters.count("bytes") ? r.counters.at("bytes").value : 0;
            return r.real_accumulated_time > 0 ? bytes / r.real_accumulated_time : 0;
        },
        [](const std::string &name, const bench::Collector::Run &r, double rate) {
            std::printf("# %-24s %10lld reads %8.1f MB/s\n", name.c_str(), static_cast<long long>(r.iterations),
                        rate / 1e6);
        });
}

// Names must match exactly between registration and the lookups in throughput. A name that is
// never found reads as 0 through map::operator[].
std::string run_name(const char *side, int size, int block, int k)
{
    return std::string("read/") + side + "/" + std::to_string(size) + "/b" + std::to_string(block) +
           "/" + std::to_string(k);
}

void throughput(const Options &o)
{
    const int sizes[] = {4096, 64};
    // Each read size gets its own pair of streams. The map keeps them alive until the figures are
    // taken, because the registered lambdas hold raw Stream pointers.
    std::map<int, std::pair<std::unique_ptr<Stream>, std::unique_ptr<Stream>>> streams;
    for (int size : sizes) {
        auto &[lib, plain] = streams[size];
        lib = std::make_unique<Stream>(true);
        plain = std::make_unique<Stream>(false);
        // The same two Stream objects serve every block of one size. Only the order within a block
        // alternates, which spreads any drift over time evenly across both sides.
        for (int b = 0; b < o.blocks; ++b) {
            // A-B-B-A: the library, the plain loop, the plain loop, the library
            const std::pair<const char *, Stream *> order[] = {
                {"lib", lib.get()}, {"plain", plain.get()}, {"plain", plain.get()}, {"lib", lib.get()}};
            for (int k = 0; k < 4; ++k) {
                Stream *s = order[k].second;
                benchmark::RegisterBenchmark(run_name(order[k].first, size, b, k).c_str(),
                                             [s, size](benchmark::State &st) { read_run(st, s, size); })
                    ->UseRealTime()
                    ->MinTime(o.min_time);
            }
        }
    }
    bench::Collector collector = throughput_collector();
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The registrations are dropped here, since they still point at Streams that are destroyed
    // when this function returns.
    benchmark::ClearRegisteredBenchmarks();
    if (collector.failed)
        any_failed() = true;

    for (int size : sizes) {
        std::vector<double> ratios;
        double lib_mb = 0, plain_mb = 0;
        // Each block's ratio compares the summed rates of its two library runs with the summed
        // rates of its two plain runs. For example, (210+230)/(200+200) gives 1.1. A block with a
        // missing or zero run adds no ratio, and that forces the FAILED row below.
        for (int b = 0; b < o.blocks; ++b) {
            double a = collector.figures[run_name("lib", size, b, 0)] + collector.figures[run_name("lib", size, b, 3)];
            double p = collector.figures[run_name("plain", size, b, 1)] + collector.figures[run_name("plain", size, b, 2)];
            if (a > 0 && p > 0)
                ratios.push_back(a / p);
            // a/2 is the block's mean library rate in B/s. Dividing by 1e6 and by the block count
            // builds the mean over blocks in MB/s.
            lib_mb += a / 2e6 / o.blocks;
            plain_mb += p / 2e6 / o.blocks;
        }
        auto &[lib, plain] = streams[size];
        std::printf("# size %d: library %.1f MB/s, plain %.1f MB/s (means), %llu + %llu bytes checked\n",
                    size, lib_mb, plain_mb, static_cast<unsigned long long>(lib->checker.position()),
                    static_cast<unsigned long long>(plain->checker.position()));
        std::string figure = "1 read throughput, size " + std::to_string(size);
        if (collector.failed || ratios.size() != static_cast<std::size_t>(o.blocks)) {
            row(figure, "tesma_scan_read / poll+read", "FAILED (see details)", ">= 0.9", "MISSED");
            continue;
        }
        // percentile rounds q*(n-1) to the nearest index. With 9 blocks the median is the fifth
        // ratio (index 4), and quantiles 0 and 1 give the smallest and largest.
        double r = median(ratios);
        row(figure, "tesma_scan_read / poll+read (median of " + std::to_string(o.blocks) + " ABBA blocks)",
            fmt("%.3f", r) + fmt(" (blocks %.3f", percentile(ratios, 0)) + fmt("..%.3f)", percentile(ratios, 1)),
            ">= 0.9", r >= 0.9 ? "met" : "MISSED");
    }
}

// ---- a thread that makes one blocking call at a time ------------------------------

class BlockedCaller {
public:
    // The constructor waits until the thread has stored its kernel tid, so tid() is valid as soon
    // as construction returns.
    BlockedCaller()
    {
        thread_ = std::thread([this] { run(); });
        ready_.acquire();
    }
    ~BlockedCaller()
    {
        // An empty call_ tells run to return. This works only while no call is in progress,
        // because the thread sees it only after go_.
        call_ = nullptr;
        go_.release();
        thread_.join();
    }

    pid_t tid() const { return tid_; }

    // start and finish must alternate: one finish for each start, and no start while a call is
    // still running.
    void start(std::function<int()> call)
    {
        call_ = std::move(call);
        go_.release();
    }
    // Waits for the call to return; its result and the time it returned.
    int finish(std::int64_t *returned_at)
    {
        done_.acquire();
        *returned_at = returned_at_;
        return result_;
    }

private:
    // The return time is taken on this thread immediately after the call, so the time a latency
    // figure covers ends before any semaphore hand-off.
    void run()
    {
        tid_ = this_tid();
        ready_.release();
        for (;;) {
            go_.acquire();
            if (!call_)
                return;
            result_ = call_();
            returned_at_ = now_ns();
            done_.release();
        }
    }

    std::thread thread_;
    std::binary_semaphore ready_{0}, go_{0}, done_{0};
    std::function<int()> call_;
    pid_t tid_ = 0;
    int result_ = 0;
    std::int64_t returned_at_ = 0;
};

std::string us(double ns) { return fmt("%.1f us", ns / 1000); }

void latency_rows(const std::string &figure, const std::string &measure, const std::vector<double> &ns,
                  int trials, bool with_goal)
{
    // A trial that broke out early leaves fewer samples than trials, and that counts as a failed
    // measure. The reference rows carry no goal.
    if (static_cast<int>(ns.size()) != trials) {
        row(figure, measure, "FAILED (see details)", with_goal ? "p99 < 1 ms" : "-", with_goal ? "MISSED" : "-");
        return;
    }
    // With 1000 trials, p99 is index 0.99*999+0.5 = 989 of the sorted samples. The goal compares
    // it with 1e6 ns, which is 1 ms.
    double p50 = percentile(ns, 0.5), p99 = percentile(ns, 0.99);
    row(figure, measure + " (" + std::to_string(trials) + " trials)",
        "p50 " + us(p50) + ", p99 " + us(p99) + ", max " + us(percentile(ns, 1)),
        with_goal ? "p99 < 1 ms" : "- (reference)", with_goal ? (p99 < 1e6 ? "met" : "MISSED") : "-");
}

// ---- wake-up latency: a data byte -------------------------------------------------

void data_latency(const Options &o)
{
    Pty lib_pty, plain_pty;
    scan_channel *channel = tesma_scan_open_fd(lib_pty.slave.c_str(), 115200, 0);
    int fd = open(plain_pty.slave.c_str(), O_RDWR | O_NONBLOCK);
    if (channel == nullptr || fd < 0)
        die("open for data latency");

    BlockedCaller caller;
    std::vector<double> lib_ns, plain_ns;
    std::uint8_t buf[4096];
    std::uint8_t next_lib = 0, next_plain = 0;
    // There are 2*trials iterations; i%4 of 0 or 3 picks the library, so each side gets exactly
    // o.trials samples.
    for (int i = 0; i < 2 * o.trials; ++i) {
        bool lib = (i % 4 == 0 || i % 4 == 3); // A-B-B-A
        if (lib)
            caller.start([&] { return tesma_scan_read(channel, buf, sizeof buf); });
        else
            caller.start([&] { return plain_read(fd, buf, sizeof buf); });
        // The byte is written only after the reader sleeps in its wait, so the time measured is
        // the wake-up and not the time to enter the call.
        if (!wait_until_blocked(caller.tid()))
            die("reader never blocked");
        // Each side keeps its own byte counter, which wraps at 256 as a uint8_t. A returned byte
        // that differs from the counter means a byte was lost or left over from an earlier trial.
        std::uint8_t &next = lib ? next_lib : next_plain;
        int master = lib ? lib_pty.master : plain_pty.master;
        // t0 is taken before the write, so the figure includes the write call as well as the
        // reader's wake-up.
        std::int64_t t0 = now_ns();
        if (write(master, &next, 1) != 1)
            die("write pty");
        std::int64_t t1;
        int n = caller.finish(&t1);
        if (n != 1 || buf[0] != next) {
            std::printf("# data latency: read returned %d (byte %u, expected %u)\n", n, n > 0 ? buf[0] : 0, next);
            break;
        }
        ++next;
        (lib ? lib_ns : plain_ns).push_back(static_cast<double>(t1 - t0));
    }
    tesma_scan_close_fd(channel);
    close(fd);
    latency_rows("3 wake-up on data", "byte on the pty -> tesma_scan_read returns it", lib_ns, o.trials, true);
    latency_rows("3 wake-up on data", "byte on the pty -> poll+read returns it", plain_ns, o.trials, false);
}

// ---- wake-up latency: the close --------------------------------------------------

// A thread that wakes a blocked reader: it takes the time just before it
// makes its call (tesma_scan_close_fd, which then sits out its 50 ms).
class Closer {
public:
    Closer()
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Closer()
    {
        wait_idle();
        call_ = nullptr;
        go_.release();
        thread_.join();
    }

    void call(std::function<void()> call)
    {
        // call waits for the previous call to finish before reusing the semaphores. busy_ is not
        // atomic, so call and wait_idle must come from one thread only.
        wait_idle();
        busy_ = true;
        // called_at_ is reset before go_ is released, so called_at() spins until this call's own
        // timestamp is stored and never returns the previous one.
        called_at_.store(0, std::memory_order_relaxed);
        call_ = std::move(call);
        go_.release();
    }
    std::int64_t called_at() const
    {
        std::int64_t t;
        while ((t = called_at_.load(std::memory_order_acquire)) == 0) {
        }
        return t;
    }
    void wait_idle()
    {
        if (busy_)
            done_.acquire();
        busy_ = false;
    }

private:
    void run()
    {
        for (;;) {
            go_.acquire();
            if (!call_)
                return;
            // The timestamp is stored with release order before the call starts, so t0 marks the
            // moment just before the close or write begins.
            called_at_.store(now_ns(), std::memory_order_release);
            call_();
            done_.release();
        }
    }

    std::thread thread_;
    std::binary_semaphore go_{0}, done_{0};
    std::function<void()> call_;
    std::atomic<std::int64_t> called_at_{0};
    bool busy_ = false;
};

// Each trial opens a channel, blocks a reader in it and closes it from
// another thread. The closes' 50 ms waits overlap: the closers take turns.
void close_latency(const Options &o)
{
    // Each close waits about 50 ms, as the class comment above says. Using 32 closers in rotation
    // means each one is normally idle again by the time it comes round.
    constexpr std::size_t kClosers = 32;
    Pty pty;
    BlockedCaller caller;
    std::uint8_t buf[64];
    std::vector<double> lib_ns;
    std::vector<std::unique_ptr<Closer>> closers;
    for (std::size_t i = 0; i < kClosers; ++i)
        closers.push_back(std::make_unique<Closer>());
    for (int i = 0; i < o.trials; ++i) {
        // Each trial opens a new channel on the same pty; a failed open ends the trials early, and
        // the row then fails.
        scan_channel *channel = tesma_scan_open_fd(pty.slave.c_str(), 115200, 0);
        if (channel == nullptr) {
            std::printf("# close latency: open failed in trial %d\n", i);
            break;
        }
        caller.start([&] { return tesma_scan_read(channel, buf, sizeof buf); });
        if (!wait_until_blocked(caller.tid()))
            die("reader never blocked");
        Closer &closer = *closers[static_cast<std::size_t>(i) % kClosers];
        closer.call([channel] { tesma_scan_close_fd(channel); });
        std::int64_t t1;
        // The blocked read must return -1 once its channel is closed. Any other value stops the
        // trials.
        int n = caller.finish(&t1);
        std::int64_t t0 = closer.called_at();
        if (n != -1) {
            std::printf("# close latency: read returned %d, not -1\n", n);
            break;
        }
        lib_ns.push_back(static_cast<double>(t1 - t0));
    }

    // Reference: the same wait on a port and a socket pair, woken in the same
    // way (a byte on the pair from the next of the same closer threads),
    // without the library.
    Pty ref_pty;
    // No data is ever written to this port, so in the reference only the socket pair can wake the
    // poll.
    int port = open(ref_pty.slave.c_str(), O_RDWR | O_NONBLOCK);
    if (port < 0)
        die("open pty slave");
    std::vector<double> ref_ns;
    for (int i = 0; i < o.trials; ++i) {
        Closer &waker = *closers[static_cast<std::size_t>(i) % kClosers];
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
            die("socketpair");
        caller.start([&] {
            pollfd fds[2] = {{port, POLLIN | POLLPRI, 0}, {sv[1], POLLIN | POLLPRI, 0}};
            poll(fds, 2, -1);
            // The reference returns -1 only when the pair's byte woke it. Any other wake-up leaves
            // that trial without a sample, and the reference row fails.
            return (fds[1].revents & POLLIN) ? -1 : 0;
        });
        if (!wait_until_blocked(caller.tid()))
            die("reference never blocked");
        waker.call([&sv] { (void)!write(sv[0], "0", 1); });
        std::int64_t t1;
        int n = caller.finish(&t1);
        std::int64_t t0 = waker.called_at();
        if (n == -1)
            ref_ns.push_back(static_cast<double>(t1 - t0));
        waker.wait_idle(); // the pair is closed only once the write is done
        close(sv[0]);
        close(sv[1]);
    }
    close(port);
    latency_rows("3 wake-up on close", "tesma_scan_close_fd called -> blocked tesma_scan_read returns -1",
                 lib_ns, o.trials, true);
    latency_rows("3 wake-up on close", "byte on a socket pair from another thread -> plain poll returns", ref_ns,
                 o.trials, false);
}

// ---- idle cost -------------------------------------------------------------------

void idle_cost(const Options &o)
{
    Pty pty;
    scan_channel *channel = tesma_scan_open_fd(pty.slave.c_str(), 115200, 0);
    if (channel == nullptr)
        die("open for idle cost");
    BlockedCaller caller;
    std::uint8_t buf[64];
    caller.start([&] { return tesma_scan_read(channel, buf, sizeof buf); });
    if (!wait_until_blocked(caller.tid()))
        die("reader never blocked");
    pid_t tid = caller.tid();
    // Three kernel counters are read before and after the idle interval: schedstat CPU ns,
    // utime+stime ticks, and voluntary plus nonvoluntary context switches.
    long long cpu0 = thread_cpu_ns(tid), ticks0 = thread_ticks(tid), wake0 = thread_wakeups(tid);
    sleep_us(o.idle_ms * 1000L);
    long long cpu1 = thread_cpu_ns(tid), ticks1 = thread_ticks(tid), wake1 = thread_wakeups(tid);
    // This is checked before the close, because the close itself is what wakes the reader.
    bool still_blocked = blocked_in_wait(tid);
    tesma_scan_close_fd(channel);
    std::int64_t t1;
    int n = caller.finish(&t1);

    long long cpu = cpu1 - cpu0, ticks = ticks1 - ticks0, wakeups = wake1 - wake0;
    std::string figure = "4 idle cost";
    std::string measure = "reader blocked in tesma_scan_read for " + fmt("%.1f s", o.idle_ms / 1000.0) +
                          " (kernel accounting)";
    // cpu0 below 0 means schedstat could not be read, so the CPU figure cannot be trusted.
    if (!still_blocked || n != -1 || cpu0 < 0) {
        row(figure, measure, "FAILED (reader not blocked throughout)", "0", "MISSED");
        return;
    }
    // The goal is met only if all three counters stayed exactly the same for the whole interval.
    bool zero = cpu == 0 && ticks == 0 && wakeups == 0;
    row(figure, measure,
        std::to_string(cpu) + " ns CPU, " + std::to_string(ticks) + " ticks, " + std::to_string(wakeups) +
            " wake-ups",
        "0", zero ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGHUP, SIG_IGN); // a pty hang-up must not end the run
    Options o;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the text after key when the argument starts with it, or nullptr otherwise.
        auto value = [&](const char *key) { return a.rfind(key, 0) == 0 ? a.c_str() + std::strlen(key) : nullptr; };
        if (a == "--smoke") {
            o.blocks = 1;
            o.min_time = 0.01;
            o.trials = 20;
            o.idle_ms = 200;
        } else if (a == "--throughput-only") {
            o.throughput_only = true;
        } else if (const char *v = value("--blocks=")) {
            o.blocks = std::atoi(v);
        } else if (const char *v2 = value("--min-time=")) {
            o.min_time = std::atof(v2);
        } else if (const char *v3 = value("--trials=")) {
            o.trials = std::atoi(v3);
        } else if (const char *v4 = value("--idle-ms=")) {
            o.idle_ms = std::atoi(v4);
        } else {
            // Arguments this program does not handle are passed on to Google Benchmark's own
            // parsing.
            rest.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());

    throughput(o);
    // --throughput-only skips the latency and idle measures. The exit status is 1 if any row
    // failed, in either case.
    if (o.throughput_only)
        return any_failed() ? 1 : 0;
    data_latency(o);
    close_latency(o);
    idle_cost(o);
    return any_failed() ? 1 : 0;
}
