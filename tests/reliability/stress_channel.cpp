// Stress of the data port channel's hand-over between a reading thread and
// the thread that closes the channel: thousands of open/read/close cycles on
// pseudo-terminals, several channels at once, one reader thread per channel.
//
// The cases that matter are timed from inside the library: through the rig's
// wait probe this program learns when a reader is inside tesma_scan_read,
// holds a reader up right after its wait ends (a reader slower than the
// close's 50 ms wait) and checks that the descriptors it holds are still its
// own. Every reader must be woken within a bounded time; every byte a reader
// gets must be one its own channel was sent, in order. The log is not
// captured: its lock would order the threads the sanitizers watch.
#include <fcntl.h>
#include <jni.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devsim.h"
#include "fake_jni.h"
#include "nativeqscanner.h"
#include "rig.h"

namespace {

using namespace std::chrono_literals;

// ---- what a reader meets inside the library -------------------------------------

struct ReaderProbe {
    std::atomic<int> entered{0};  // waits begun (the channel was taken)
    int stall_us = 0;             // hold the reader this long after its wait ends (once)
    std::atomic<bool> stalled{false};
    std::string error;
    rig::WaitProbe wait;

    ReaderProbe()
    {
        wait.before = [this](pollfd *) { entered.fetch_add(1); };
        wait.after = [this](int, pollfd *fds) {
            for (int i = 0; i < 2; ++i)
                if ((fds[i].revents & POLLNVAL) && error.empty())
                    error = "waited on a closed descriptor";
            if (stall_us > 0 && !stalled.exchange(true))
                stall(fds);
        };
    }

    // Holds the reader up with its channel's descriptors in hand; the close
    // runs meanwhile. They must still be the same files afterwards: a
    // descriptor closed (or closed and reused) under the reader is the fault.
    void stall(const pollfd *fds)
    {
        struct stat before[2] {}, after[2] {};
        for (int i = 0; i < 2; ++i)
            fstat(fds[i].fd, &before[i]);
        std::this_thread::sleep_for(std::chrono::microseconds(stall_us));
        for (int i = 0; i < 2; ++i) {
            bool same = fstat(fds[i].fd, &after[i]) == 0 && after[i].st_dev == before[i].st_dev &&
                        after[i].st_ino == before[i].st_ino;
            if (!same && error.empty())
                error = "a descriptor was closed under a held-up reader";
        }
        g_stalls.fetch_add(1);
    }

    static std::atomic<int> g_stalls;
};

std::atomic<int> ReaderProbe::g_stalls{0};

// ---- pseudo-terminals and descriptors ------------------------------------------------

using rig::Pty;

std::atomic<int> g_max_fd{0};

void note_fd(int fd)
{
    int m = g_max_fd.load();
    while (fd > m && !g_max_fd.compare_exchange_weak(m, fd)) {
    }
}

// Pushes the process's descriptors above FD_SETSIZE: placeholders fill every
// number below 1100 for as long as they live.
class HighDescriptors {
public:
    HighDescriptors()
    {
        rlimit r{};
        getrlimit(RLIMIT_NOFILE, &r);
        old_ = r;
        r.rlim_cur = std::min<rlim_t>(r.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &r);
        for (;;) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            if (fd >= 1100) {
                close(fd);
                break;
            }
            held_.push_back(fd);
        }
    }
    ~HighDescriptors()
    {
        for (int fd : held_)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &old_);
    }

private:
    rlimit old_{};
    std::vector<int> held_;
};

// ---- the bytes of one cycle ----------------------------------------------------------

std::vector<unsigned char> cycle_bytes(unsigned seed, size_t n)
{
    std::vector<unsigned char> b(n);
    std::minstd_rand r(seed | 1);
    for (auto &c : b)
        c = static_cast<unsigned char>(r());
    return b;
}

// Bounded wait for a condition polled every 100 us.
template <typename F>
bool wait_until(F &&done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

constexpr auto kWakeLimit = 10s; // a reader not out by then was never woken

// ---- one reader per channel ---------------------------------------------------------

struct Reader {
    ReaderProbe probe;
    std::vector<unsigned char> got; // read by others only after join()
    std::atomic<size_t> got_n{0};
    std::vector<int> results;
    std::thread thread;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();

    // Joins the thread if it finished in time; a reader still inside the
    // library after the limit was never woken.
    bool join()
    {
        if (done.wait_for(kWakeLimit) != std::future_status::ready) {
            fprintf(stderr, "stress: a reader was not woken within %lld s\n",
                    static_cast<long long>(std::chrono::seconds(kWakeLimit).count()));
            abort(); // its thread cannot be joined: stop here rather than hang
        }
        thread.join();
        return true;
    }
};

// Checks what a reader got against what its channel was sent.
void check_reader(const Reader &r, const std::vector<unsigned char> &sent, const std::string &where)
{
    EXPECT_EQ(r.probe.error, "") << where;
    ASSERT_FALSE(r.results.empty()) << where;
    EXPECT_EQ(r.results.back(), -1) << where << ": a reader ends on -1";
    ASSERT_LE(r.got.size(), sent.size()) << where;
    EXPECT_TRUE(std::equal(r.got.begin(), r.got.end(), sent.begin())) << where << ": bytes not its channel's, or out of order";
}

// ---- the bridge, through a stand-in VM ---------------------------------------------------

using Bridge = fakejni::ChannelBridge;

struct Figures {
    std::atomic<int> cycles{0};
    std::atomic<int> slow_readers{0};
    std::atomic<int> data_reads{0};
};

Figures g_figures;

class ChannelStress : public testing::Test {
protected:
    void SetUp() override
    {
        devsim_reset();
        devsim_set_log_capture(0);
        fds_before_ = rig::count_open_fds();
    }
    void TearDown() override
    {
        devsim_set_log_capture(1);
        devsim_set_virtual_time(1);
        EXPECT_EQ(rig::count_open_fds(), fds_before_) << "descriptors leaked";
    }

    // Runs lanes concurrently, each its own channel after channel.
    template <typename Lane>
    void run_lanes(int lanes, int cycles_per_lane, Lane lane)
    {
        std::vector<std::thread> threads;
        for (int l = 0; l < lanes; ++l)
            threads.emplace_back([&, l] { lane(l, cycles_per_lane); });
        for (auto &t : threads)
            t.join();
    }

    int fds_before_ = 0;
};

// Channels named by handles, as the Java side names them: closes at any
// moment, before the reader has started, while it waits, while data races
// in, while it is held up after its wait; stale handles read afterwards.
void handle_lane(Bridge &b, int lane, int cycles, unsigned seed)
{
    std::minstd_rand rng(seed + static_cast<unsigned>(lane) * 7919u);
    JNIEnv *env = b.vm.env();
    for (int c = 0; c < cycles; ++c) {
        std::string where = "handle lane " + std::to_string(lane) + " cycle " + std::to_string(c);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        note_fd(pty.master);
        jint h = b.open(env, nullptr, b.vm.new_string(pty.slave), 115200, 0);
        ASSERT_NE(h, 0) << where;

        int scenario = static_cast<int>(rng() % 6);
        auto sent = cycle_bytes(rng(), 1 + rng() % 200);
        jsize capacity = static_cast<jsize>(1 + rng() % 64);
        jint size = static_cast<jint>(rng() % 3 == 0 ? capacity + 16 : 1 + rng() % static_cast<unsigned>(capacity));
        jbyteArray array = b.vm.new_byte_array(std::vector<jbyte>(static_cast<size_t>(capacity)));

        Reader r;
        r.probe.stall_us = scenario == 4 ? static_cast<int>(200 + rng() % 2000) : 0;
        auto start_reader = [&] {
            r.thread = std::thread([&] {
                rig::set_thread_wait_probe(&r.probe.wait);
                for (;;) {
                    int n = b.read(env, nullptr, h, array, size);
                    r.results.push_back(n);
                    if (n <= 0)
                        break;
                    if (n > capacity) {
                        r.probe.error = "more bytes than the array holds";
                        break;
                    }
                    auto &bytes = b.vm.bytes_of(array);
                    r.got.insert(r.got.end(), bytes.begin(), bytes.begin() + n);
                    r.got_n.store(r.got.size());
                }
                rig::set_thread_wait_probe(nullptr);
                r.finished.set_value();
            });
        };

        switch (scenario) {
        case 0: // closed before the reader starts: a stale handle from its first call
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            start_reader();
            break;
        case 1: // closed while the reader waits
            start_reader();
            EXPECT_TRUE(wait_until([&] { return r.probe.entered.load() > 0; }, kWakeLimit)) << where;
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            break;
        case 2: // data read in full, then closed
            start_reader();
            EXPECT_EQ(write(pty.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            EXPECT_TRUE(wait_until([&] { return r.got_n.load() == sent.size(); }, kWakeLimit)) << where;
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            break;
        case 3: // data and the close race the read's return
            start_reader();
            EXPECT_EQ(write(pty.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            if (rng() % 2)
                std::this_thread::yield();
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            break;
        case 4: // the reader is held up after its wait while the close runs to its end
            start_reader();
            EXPECT_TRUE(wait_until([&] { return r.probe.entered.load() > 0; }, kWakeLimit)) << where;
            if (rng() % 2) {
                EXPECT_EQ(write(pty.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            }
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            g_figures.slow_readers.fetch_add(1);
            break;
        default: // the close races the reader's first call
            start_reader();
            EXPECT_EQ(b.close(env, nullptr, h), 0);
            break;
        }
        if (rng() % 4 == 0) {
            EXPECT_EQ(b.close(env, nullptr, h), 0) << "a second close of the same handle";
        }
        r.join();
        check_reader(r, sent, where);
        EXPECT_EQ(r.probe.stalled.load(), scenario == 4) << where << ": held up " << r.probe.stalled.load();
        // the handle is dead for good
        EXPECT_EQ(b.read(env, nullptr, h, array, size), -1) << where;
        g_figures.data_reads.fetch_add(static_cast<int>(r.results.size()) - 1);
        g_figures.cycles.fetch_add(1);
    }
}

TEST_F(ChannelStress, HandlesClosedAtAnyMoment)
{
    Bridge b;
    ASSERT_TRUE(b.ok());
    constexpr int kLanes = 4;
    run_lanes(kLanes, 1000, [&](int lane, int n) { handle_lane(b, lane, n, 1); });
    {
        HighDescriptors high;
        run_lanes(kLanes, 1000, [&](int lane, int n) { handle_lane(b, lane, n, 2); });
    }
    EXPECT_EQ(b.vm.misuse, "");
    EXPECT_EQ(b.vm.outstanding(), 0);
}

// Channels named by their record, as a C caller holds them: the close comes
// while the reader is inside tesma_scan_read (waiting, or held up after the
// wait); the reader makes no call after its channel's close has returned.
void pointer_lane(int lane, int cycles, unsigned seed, bool loop_reader)
{
    std::minstd_rand rng(seed + static_cast<unsigned>(lane) * 104729u);
    for (int c = 0; c < cycles; ++c) {
        std::string where = "pointer lane " + std::to_string(lane) + " cycle " + std::to_string(c);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        scan_channel *ch = tesma_scan_open_fd(pty.slave.c_str(), 9600, 0);
        ASSERT_NE(ch, nullptr) << where;
        note_fd(ch->uart_fd);
        note_fd(ch->control_fd[0]);
        note_fd(ch->control_fd[1]);

        int scenario = static_cast<int>(rng() % 4);
        auto sent = cycle_bytes(rng(), 1 + rng() % 100);
        int size = static_cast<int>(1 + rng() % 64);
        Reader r;
        // held up for longer than the close waits, real time or not
        r.probe.stall_us = scenario == 3 ? static_cast<int>(loop_reader ? 60000 + rng() % 20000 : 100 + rng() % 2000) : 0;
        r.thread = std::thread([&] {
            rig::set_thread_wait_probe(&r.probe.wait);
            std::vector<unsigned char> buf(static_cast<size_t>(size));
            for (;;) {
                int n = tesma_scan_read(ch, buf.data(), size);
                r.results.push_back(n);
                if (n > 0) {
                    r.got.insert(r.got.end(), buf.begin(), buf.begin() + n);
                    r.got_n.store(r.got.size());
                }
                // a held-up reader may come back after the close returned: it stops there
                if (n <= 0 || !loop_reader || r.probe.stalled.load())
                    break;
            }
            rig::set_thread_wait_probe(nullptr);
            r.finished.set_value();
        });

        EXPECT_TRUE(wait_until([&] { return r.probe.entered.load() > 0; }, kWakeLimit)) << where;
        if (scenario == 1 || scenario == 3 || (scenario == 2 && loop_reader)) {
            EXPECT_EQ(write(pty.master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        }
        if (scenario == 2 && loop_reader) {
            EXPECT_TRUE(wait_until([&] { return r.got_n.load() == sent.size() || r.probe.stalled.load(); }, kWakeLimit));
        }
        EXPECT_EQ(tesma_scan_close_fd(ch), 0);
        r.join();
        EXPECT_EQ(r.probe.error, "") << where;
        ASSERT_LE(r.got.size(), sent.size()) << where;
        EXPECT_TRUE(std::equal(r.got.begin(), r.got.end(), sent.begin())) << where;
        for (int n : r.results) {
            EXPECT_GE(n, -1) << where << ": the wait failed";
        }
        if (!r.probe.stalled.load() && loop_reader) {
            EXPECT_EQ(r.results.back(), -1) << where;
        }
        if (scenario == 3) {
            g_figures.slow_readers.fetch_add(1);
            EXPECT_TRUE(r.probe.stalled.load()) << where << ": the slow reader was never held up";
        }
        g_figures.cycles.fetch_add(1);
    }
}

TEST_F(ChannelStress, RecordsClosedWhileTheReaderIsInside)
{
    constexpr int kLanes = 4;
    run_lanes(kLanes, 250, [&](int lane, int n) { pointer_lane(lane, n, 3, false); });
    HighDescriptors high;
    run_lanes(kLanes, 250, [&](int lane, int n) { pointer_lane(lane, n, 4, false); });
}

// Real time: the close really waits 50 ms, and held-up readers are slower than that.
TEST_F(ChannelStress, RealTimeSlowReaders)
{
    devsim_set_virtual_time(0);
    constexpr int kLanes = 8;
    run_lanes(kLanes, 50, [&](int lane, int n) { pointer_lane(lane, n, 5, true); });
    HighDescriptors high;
    run_lanes(kLanes, 50, [&](int lane, int n) { pointer_lane(lane, n, 6, true); });
}

class Report : public testing::Environment {
public:
    void TearDown() override
    {
        printf("stress: %d cycles, up to 8 channels at once, %d slow readers, %d held up, %d data reads, max fd %d\n",
               g_figures.cycles.load(), g_figures.slow_readers.load(), ReaderProbe::g_stalls.load(),
               g_figures.data_reads.load(), g_max_fd.load());
    }
};

const auto *const g_report = testing::AddGlobalTestEnvironment(new Report);

} // namespace
