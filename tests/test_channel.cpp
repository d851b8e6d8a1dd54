// The data port channel on real pseudo-terminals (and on the simulated UART
// where the modem lines matter): open and its line settings, the read, and the
// close that wakes a blocked reader.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "log_table.h"
#include "rig.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr auto kHangBound = 5s; // a hang check, not a speed test

// The next reader to reach its wait: it has taken its channel and is about to
// poll. With hold, it stays there until release() (or the end of scope).
class ReaderAtWait {
public:
    explicit ReaderAtWait(bool hold = false)
    {
        rig::on_next_wait([this, hold](pollfd *) {
            arrived_.set_value();
            if (hold)
                go_.wait();
        });
    }
    ~ReaderAtWait()
    {
        release();
        rig::on_next_wait(nullptr);
    }
    ReaderAtWait(const ReaderAtWait &) = delete;
    ReaderAtWait &operator=(const ReaderAtWait &) = delete;

    bool arrived() { return arrived_future_.wait_for(kHangBound) == std::future_status::ready; }
    void release()
    {
        if (!released_) {
            released_ = true;
            go_promise_.set_value();
        }
    }

private:
    std::promise<void> arrived_;
    std::future<void> arrived_future_ = arrived_.get_future();
    std::promise<void> go_promise_;
    std::shared_future<void> go_ = go_promise_.get_future().share();
    bool released_ = false;
};

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// How a reader's wait ended, as the port and the wake socket showed it.
struct WaitEnd {
    int ready = 0;
    int error = 0;
    short port = 0; // revents of the data port
    short wake = 0; // revents of the wake socket
};

// tesma_scan_read() on the calling thread, noting how its wait ended.
int read_noting_wait(scan_channel *ch, unsigned char *buf, int size, WaitEnd &end)
{
    rig::WaitProbe probe;
    probe.after = [&end](int ready, pollfd *fds) { end = {ready, errno, fds[0].revents, fds[1].revents}; };
    rig::set_thread_wait_probe(&probe);
    int n = tesma_scan_read(ch, buf, size);
    rig::set_thread_wait_probe(nullptr);
    return n;
}

// The channel's three descriptors, copied while the channel is open.
std::vector<int> fds_of(const scan_channel *ch) { return {ch->uart_fd, ch->control_fd[0], ch->control_fd[1]}; }

// A pseudo-terminal whose slave is the data port. The test keeps its own
// descriptor of the slave to read back the line settings and the input queue.
class PtyTest : public rig::RigTest {
protected:
    static constexpr tcflag_t kOldIflag = 0x1DC0 | IGNBRK | INPCK;

    void SetUp() override
    {
        rig::RigTest::SetUp();
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        char name[128];
        ASSERT_EQ(ptsname_r(master_, name, sizeof name), 0);
        path_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave_, 0);
        set_old_settings(0x4BF);
    }

    void TearDown() override
    {
        if (slave_ >= 0)
            close(slave_);
        if (master_ >= 0)
            close(master_);
        rig::RigTest::TearDown();
    }

    // Line settings as an earlier user of the port left them.
    void set_old_settings(tcflag_t cflag)
    {
        termios t{};
        ASSERT_EQ(tcgetattr(slave_, &t), 0);
        t.c_cflag = cflag;
        t.c_iflag = kOldIflag;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
        t.c_cc[VMIN] = 3;
        t.c_cc[VTIME] = 9;
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
        ASSERT_EQ(tcgetattr(slave_, &t), 0);
        ASSERT_EQ(t.c_cflag, cflag) << "the pty does not keep these settings";
    }

    // Whether a cflag survives a round trip through this port. Under qemu-user
    // the termios ioctls are translated and lose CMSPAR and the speeds above
    // B460800, so neither the library's setting nor our reading can show them.
    bool keeps(tcflag_t cflag)
    {
        termios saved{};
        if (tcgetattr(slave_, &saved) != 0)
            return false;
        termios t = saved;
        t.c_cflag = cflag;
        bool kept = tcsetattr(slave_, TCSANOW, &t) == 0 && tcgetattr(slave_, &t) == 0 && t.c_cflag == cflag;
        tcsetattr(slave_, TCSANOW, &saved);
        return kept;
    }

    termios settings()
    {
        termios t{};
        EXPECT_EQ(tcgetattr(slave_, &t), 0);
        return t;
    }

    // What the engine sends, as seen by the port: waits until it is queued.
    void send(const std::string &bytes)
    {
        int before = queued();
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        auto end = std::chrono::steady_clock::now() + kHangBound;
        while (queued() < before + static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(queued(), before + static_cast<int>(bytes.size()));
    }

    // Bytes waiting in the port's input queue.
    int queued()
    {
        int n = -1;
        EXPECT_EQ(ioctl(slave_, FIONREAD, &n), 0);
        return n;
    }

    // Opens a channel on the pty; the modem-line dump on stderr is checked elsewhere.
    scan_channel *open_channel(int baud = 9600)
    {
        return rig::captured([&] { return tesma_scan_open_fd(path_.c_str(), baud, 0); }).first;
    }

    // Waits for a reader. One that hangs is given a hang-up of the pty; if even
    // that does not free it, the program ends here rather than wait forever.
    int finish(std::future<int> &reader)
    {
        if (reader.wait_for(kHangBound) != std::future_status::ready) {
            ADD_FAILURE() << "reader still blocked after " << kHangBound.count() << " s";
            if (master_ >= 0)
                close(master_);
            master_ = -1;
            if (reader.wait_for(kHangBound) != std::future_status::ready) {
                std::fprintf(stdout, "reader hung in tesma_scan_read(); giving up\n");
                std::fflush(stdout);
                std::_Exit(1);
            }
        }
        return reader.get();
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// ---- baud rates -------------------------------------------------------------------

TEST(BaudRate, Table)
{
    struct {
        int baud;
        int code;
    } const cases[] = {
        {0, 0x0},          {50, 0x1},          {134, 0x4},        {1800, 0xA},    {9600, 0xD},
        {19200, 0xE},      {38400, 0xF},       {57600, 0x1001},   {115200, 0x1002},
        {576000, 0x1006},  {921600, 0x1007},   {3500000, 0x100E}, {4000000, 0x100F},
        {100, -1},         {-1, -1},           {1, -1},           {14400, -1},    {56000, -1},
        {128000, -1},      {4000001, -1},      {INT_MAX, -1},     {INT_MIN, -1},
    };
    for (auto c : cases)
        EXPECT_EQ(getBaudrate(c.baud), c.code) << c.baud;
}

// ---- open ---------------------------------------------------------------------------

struct OpenCase {
    const char *name;
    int baud;
    int unused;
    tcflag_t old_cflag;
    tcflag_t new_cflag;
    speed_t speed;
};
void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }

// A pty keeps every c_cflag bit but PARENB and CSIZE, and forces CS8 and
// CREAD; the logged "new" value shows what the open itself asked for.
constexpr tcflag_t kNoisy = 0x4BF | PARODD | CSTOPB | CMSPAR | CRTSCTS; // 0xC00006FF

const OpenCase kOpenCases[] = {
    {"At9600", 9600, 0, 0x4BF, 0xCBD, B9600},
    {"AtZero", 0, 0, 0x4BF, 0xCB0, B0},
    {"At38400", 38400, 7, 0x4BF, 0xCBF, B38400},
    {"At57600", 57600, -1, 0x4BF, 0x1CB1, B57600},
    {"At4000000", 4000000, 12345, 0x4BF, 0x1CBF, B4000000},
    // stop bits and flow control go; HUPCL, PARODD and CMSPAR stay
    {"ClearsFraming", 115200, 0, kNoisy, 0x40001EB2, B115200},
};

class OpenTest : public PtyTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, SetsTheLineRaw)
{
    const OpenCase &c = GetParam();
    if (!keeps(c.old_cflag) || !keeps(c.new_cflag))
        GTEST_SKIP() << "this system's termios path drops bits of these settings (qemu-user does)";
    set_old_settings(c.old_cflag);
    termios before = settings();
    devsim_reset();

    auto [ch, out] = rig::captured([&] { return tesma_scan_open_fd(path_.c_str(), c.baud, 0); });
    ASSERT_NE(ch, nullptr);
    // a pty has no modem lines: TIOCMGET fails and leaves the word at 0
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 0.\n");
    EXPECT_EQ(out.out, "");

    termios t = settings();
    EXPECT_EQ(t.c_cflag, c.new_cflag);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_iflag, before.c_iflag & ~tcflag_t{0x1DC0});
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    EXPECT_EQ(t.c_line, before.c_line);
    EXPECT_EQ(std::memcmp(t.c_cc, before.c_cc, sizeof t.c_cc), 0) << "c_cc changed";

    EXPECT_NE(ch->control_fd[0], ch->control_fd[1]);
    EXPECT_TRUE(fd_open(ch->control_fd[0]) && fd_open(ch->control_fd[1]));
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
}

INSTANTIATE_TEST_SUITE_P(DataPort, OpenTest, testing::ValuesIn(kOpenCases),
                         [](const auto &info) { return std::string(info.param.name); });

// On the simulated UART the open flags and the modem lines show: RTS is
// dropped, every other line written back as it was.
TEST_F(PtyTest, DataPortOnTheUartDropsRtsOnly)
{
    int fd = open(DEVSIM_TTY, O_RDWR);
    ASSERT_GE(fd, 0);
    int word = TIOCM_DTR | TIOCM_RTS;
    ASSERT_EQ(ioctl(fd, TIOCMSET, &word), 0);
    close(fd);
    devsim_set_cts_after(-1);
    int events_before = static_cast<int>(rig::device_events().size());

    auto [ch, out] = rig::captured([] { return tesma_scan_open_fd(DEVSIM_TTY, 115200, 0); });
    ASSERT_NE(ch, nullptr);
    Lines events = rig::device_events();
    EXPECT_EQ(Lines(events.begin() + events_before, events.end()),
              (Lines{"open /dev/ttyHSL1 flags=0x802", "TIOCMGET 0x6", "TIOCMSET 0x2"}));
    EXPECT_EQ(out.err, "Flags are 6.\nSetting 2.\n");
    EXPECT_EQ(devsim_modem_word(), TIOCM_DTR);

    const unsigned char engine[] = {0x02, 'O', 'K', 0x0D};
    ASSERT_EQ(devsim_tty_feed(engine, sizeof engine), static_cast<int>(sizeof engine));
    unsigned char buf[16] = {};
    EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), 4);
    EXPECT_EQ(std::memcmp(buf, engine, 4), 0);

    devsim_reset();
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    // no modem line touched: the pause, the close
    EXPECT_EQ(rig::device_events(), (Lines{"usleep 50000", "close /dev/ttyHSL1"}));
}

struct OpenFault {
    const char *name;
    int baud;
    void (*script)();
    Lines events; // device events on /dev/ttyHSL1
};
void PrintTo(const OpenFault &c, std::ostream *os) { *os << c.name; }

const std::string kOpenUart = "open /dev/ttyHSL1 flags=0x802";

const OpenFault kOpenFaults[] = {
    {"InvalidBaud", 100, [] {}, {}},
    {"NegativeBaud", -1, [] {}, {}},
    {"Missing", 9600, [] { devsim_set_present(DEVSIM_TTY, 0); }, {kOpenUart + " -> -1 ENOENT"}},
    {"NoPermission", 9600, [] { devsim_set_open_errno(DEVSIM_TTY, EACCES); }, {kOpenUart + " -> -1 EACCES"}},
    {"TcgetattrFails", 9600, [] { devsim_fail_termios(1, 0); }, {kOpenUart, "close /dev/ttyHSL1"}},
    {"TcsetattrFails", 9600, [] { devsim_fail_termios(0, 1); }, {kOpenUart, "close /dev/ttyHSL1"}},
    {"SocketpairFails", 9600, [] { devsim_fail_socketpair(1); },
     {kOpenUart, "TIOCMGET 0x0", "TIOCMSET 0x0", "close /dev/ttyHSL1"}},
};

class OpenFaultTest : public rig::RigTest, public testing::WithParamInterface<OpenFault> {};

TEST_P(OpenFaultTest, ReturnsNullAndClosesThePort)
{
    const OpenFault &f = GetParam();
    f.script();
    auto [ch, out] = rig::captured([&] { return tesma_scan_open_fd(DEVSIM_TTY, f.baud, 0); });
    EXPECT_EQ(ch, nullptr);
    EXPECT_EQ(rig::device_events(), f.events);
    EXPECT_EQ(out.out, "");
    // the fixture checks that no descriptor is left open
}

INSTANTIATE_TEST_SUITE_P(DataPort, OpenFaultTest, testing::ValuesIn(kOpenFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PtyTest, MissingOrNullPathGivesNoChannel)
{
    EXPECT_EQ(tesma_scan_open_fd("/dev/no-such-port", 9600, 0), nullptr);
    EXPECT_EQ(tesma_scan_open_fd(nullptr, 9600, 0), nullptr);
    EXPECT_EQ(settings().c_cflag, 0x4BFu) << "some port was configured";
}

// ---- read ---------------------------------------------------------------------------

TEST_F(PtyTest, ReadReturnsWhatArrivedUpToSize)
{
    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    send("hello world");

    unsigned char buf[64] = {};
    EXPECT_EQ(tesma_scan_read(ch, buf, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 5), "hello");
    EXPECT_EQ(queued(), 6);

    EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 6), " world");

    // raw input: CR, NL and flow-control characters arrive untouched
    const std::string raw("\r\n\x11\x13\x03\x00\xff", 7);
    send(raw);
    EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 7), raw);

    // size 0 reads nothing and leaves the data; a negative size is refused
    send("x");
    EXPECT_EQ(tesma_scan_read(ch, buf, 0), 0);
    devsim_reset();
    EXPECT_EQ(tesma_scan_read(ch, buf, -1), -1);
    EXPECT_EQ(tesma_scan_read(ch, buf, INT_MIN), -1);
    EXPECT_EQ(rig::device_events(), Lines{});
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), 1);

    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
}

TEST_F(PtyTest, CloseWakesABlockedReader)
{
    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    std::vector<int> fds = fds_of(ch);
    devsim_reset();

    unsigned char buf[16];
    WaitEnd wait_end;
    ReaderAtWait at_wait;
    auto reader =
        std::async(std::launch::async, [&] { return read_noting_wait(ch, buf, sizeof buf, wait_end); });
    EXPECT_TRUE(at_wait.arrived()) << "the reader never reached its wait";
    // idle: no data, no close, the reader stays
    EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);

    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    EXPECT_EQ(finish(reader), -1);
    // the wait ended through the wake socket, the port had nothing
    EXPECT_EQ(wait_end.ready, 1);
    EXPECT_TRUE(wait_end.wake & POLLIN);
    EXPECT_EQ(wait_end.port, 0);
    EXPECT_EQ(rig::device_events(), Lines{"usleep 50000"});
    for (int fd : fds)
        EXPECT_FALSE(fd_open(fd)) << fd;
}

// A reader that has not left tesma_scan_read() when the close's 50 ms are over
// keeps the descriptors: the last one out closes them. The reader is held at
// its wait, with its channel taken.
TEST_F(PtyTest, SlowReaderKeepsDescriptorsUntilItLeaves)
{
    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    std::vector<int> fds = fds_of(ch);
    devsim_reset();

    std::future<int> reader;
    WaitEnd wait_end;
    {
        ReaderAtWait held(true);
        unsigned char buf[16];
        reader = std::async(std::launch::async,
                            [ch, &buf, &wait_end] { return read_noting_wait(ch, buf, sizeof buf, wait_end); });
        EXPECT_TRUE(held.arrived()) << "the reader never reached its wait";
        send("late data");

        // virtual time: the close's 50 ms pass at once, the reader is still inside
        EXPECT_EQ(tesma_scan_close_fd(ch), 0);
        EXPECT_EQ(rig::transcript({"usleep"}), Lines{"usleep 50000"});
        EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
        for (int fd : fds)
            EXPECT_TRUE(fd_open(fd)) << "descriptor " << fd << " closed under the reader";
        // the channel is gone for anyone else
        unsigned char other[4];
        EXPECT_EQ(tesma_scan_read(ch, other, sizeof other), -1);
        EXPECT_EQ(tesma_scan_close_fd(ch), 0);
        EXPECT_EQ(rig::transcript({"usleep"}), Lines{"usleep 50000"});
        held.release();

        // the close has begun: -1 although data waits, and the data stays in the port
        EXPECT_EQ(finish(reader), -1);
    }
    // both were ready; the wake socket won and the data was not read
    EXPECT_TRUE(wait_end.wake & POLLIN);
    EXPECT_TRUE(wait_end.port & POLLIN);
    EXPECT_EQ(queued(), 9);
    for (int fd : fds)
        EXPECT_FALSE(fd_open(fd)) << "descriptor " << fd << " left open";
}

TEST_F(PtyTest, SignalEndsTheWaitWithMinusTwo)
{
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    devsim_reset();
    ReaderAtWait at_wait;
    pthread_t reader_thread{};
    std::promise<pthread_t> started;
    WaitEnd wait_end;
    auto reader = std::async(std::launch::async, [&] {
        started.set_value(pthread_self());
        unsigned char buf[16];
        return read_noting_wait(ch, buf, sizeof buf, wait_end);
    });
    reader_thread = started.get_future().get();
    EXPECT_TRUE(at_wait.arrived()) << "the reader never reached its wait";
    // signal until the reader comes back (a signal that lands before the wait is lost)
    auto end = std::chrono::steady_clock::now() + kHangBound;
    while (reader.wait_for(10ms) != std::future_status::ready && std::chrono::steady_clock::now() < end)
        pthread_kill(reader_thread, SIGUSR1);
    EXPECT_EQ(finish(reader), -2);
    EXPECT_EQ(wait_end.ready, -1); // the wait itself was interrupted
    EXPECT_EQ(wait_end.error, EINTR);
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(PtyTest, HangUpDoesNotHangTheReader)
{
    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    unsigned char buf[16];
    ReaderAtWait at_wait;
    auto reader = std::async(std::launch::async, [&] { return tesma_scan_read(ch, buf, sizeof buf); });
    EXPECT_TRUE(at_wait.arrived()) << "the reader never reached its wait";
    close(master_);
    master_ = -1;
    int rc = finish(reader);
    EXPECT_LE(rc, 0) << "no byte was sent";
    // later reads do not block either
    auto again = std::async(std::launch::async, [&] { return tesma_scan_read(ch, buf, sizeof buf); });
    EXPECT_LE(finish(again), 0);
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
}

// ---- close and handles ----------------------------------------------------------------

TEST_F(PtyTest, ClosedNullAndMadeUpChannelsTouchNothing)
{
    scan_channel *live = open_channel();
    scan_channel *gone = open_channel();
    ASSERT_NE(live, nullptr);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(live, gone);
    std::vector<int> live_fds = fds_of(live);
    EXPECT_EQ(tesma_scan_close_fd(gone), 0);

    // a record that looks like a channel, on descriptors the library must not touch
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "z", 1), 1);
    scan_channel fake{p[0], {p[1], p[0]}};
    auto *heap = new scan_channel{p[0], {p[1], p[0]}};
    auto *inside = reinterpret_cast<scan_channel *>(reinterpret_cast<char *>(live) + 4);

    send("kept");
    devsim_reset();
    unsigned char buf[16];
    for (scan_channel *ch : {static_cast<scan_channel *>(nullptr), gone, &fake, heap, inside}) {
        EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), -1);
        EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    }
    EXPECT_EQ(rig::device_events(), Lines{}) << "something slept";
    int in_pipe = -1;
    EXPECT_EQ(ioctl(p[0], FIONREAD, &in_pipe), 0);
    EXPECT_EQ(in_pipe, 1) << "the fake channel's descriptors were used";
    EXPECT_TRUE(fd_open(p[0]) && fd_open(p[1]));
    delete heap;
    close(p[0]);
    close(p[1]);

    // the live channel is untouched
    for (int fd : live_fds)
        EXPECT_TRUE(fd_open(fd)) << fd;
    EXPECT_EQ(tesma_scan_read(live, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "kept");
    EXPECT_EQ(tesma_scan_close_fd(live), 0);
    EXPECT_EQ(tesma_scan_close_fd(live), 0);
    EXPECT_EQ(rig::transcript({"usleep"}), Lines{"usleep 50000"}) << "a second close did something";
}

TEST_F(PtyTest, CloseWithoutAReaderReleasesEverything)
{
    // many open/close rounds: nothing accumulates, every channel is new
    for (int i = 0; i < 300; ++i) {
        scan_channel *ch = open_channel();
        ASSERT_NE(ch, nullptr) << "round " << i;
        std::vector<int> fds = fds_of(ch);
        devsim_reset();
        ASSERT_EQ(tesma_scan_close_fd(ch), 0);
        ASSERT_EQ(rig::device_events(), Lines{"usleep 50000"});
        for (int fd : fds)
            ASSERT_FALSE(fd_open(fd)) << fd;
    }
}

TEST_F(PtyTest, DescriptorsAboveFdSetSize)
{
    rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_cur < 4096) {
        rlimit more = lim;
        more.rlim_cur = std::min<rlim_t>(4096, lim.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &more), 0);
    }
    std::vector<int> placeholders;
    while (placeholders.empty() || placeholders.back() < FD_SETSIZE + 16) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        placeholders.push_back(fd);
    }

    scan_channel *ch = open_channel();
    ASSERT_NE(ch, nullptr);
    for (int fd : fds_of(ch))
        EXPECT_GE(fd, FD_SETSIZE);

    send("high");
    unsigned char buf[16];
    EXPECT_EQ(tesma_scan_read(ch, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 4), "high");

    devsim_reset();
    ReaderAtWait at_wait;
    auto reader = std::async(std::launch::async, [&] { return tesma_scan_read(ch, buf, sizeof buf); });
    EXPECT_TRUE(at_wait.arrived()) << "the reader never reached its wait";
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
    EXPECT_EQ(finish(reader), -1);

    for (int fd : placeholders)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &lim);
}

// ---- log compatibility ------------------------------------------------------------
//
// On the simulated UART. The open logs its banner first, the descriptor it
// got, the line settings before and after; the read logs its descriptor, what
// the wait returned and how it ended; the close logs nothing.

using logtable::D;
using logtable::E;
using logtable::I;

const std::string kBanner = E(texts::kOpenFdEntered);

// An open at 9600 on a fresh port (a new pseudo-terminal: B38400, CS8,
// CREAD); fd as the row gives it.
Lines opened(const std::string &fd)
{
    return {kBanner, D("open(/dev/ttyHSL1) fd = " + fd), D("Configuring serial port"), E("c_cflag old = 0xBF"),
            E("c_cflag new = 0x8BD")};
}

// The read's lines: its descriptor (the row's result), what the wait
// returned, how it ended.
const std::string kReadFd = I(texts::kReadPrefix + "-fd:<ret>");
std::string wait_log(int retval) { return I(texts::kReadPrefix + "-retval:" + std::to_string(retval)); }
std::string read_log(const std::string &end) { return I(texts::kReadPrefix + end); }

scan_channel *open_uart() { return tesma_scan_open_fd(DEVSIM_TTY, 9600, 0); }

int open_fails(int baud, const char *path = DEVSIM_TTY) { return tesma_scan_open_fd(path, baud, 0) ? 0 : -1; }

// Opens the port, lets f act on the channel, closes it; returns the port's descriptor.
int on_channel(const std::function<void(scan_channel *)> &f)
{
    scan_channel *ch = open_uart();
    if (ch == nullptr)
        return -1;
    int fd = ch->uart_fd;
    f(ch);
    tesma_scan_close_fd(ch);
    return fd;
}

// Feeds bytes as the engine would and reads up to size.
std::function<int()> reading(std::string bytes, int size)
{
    return [bytes, size] {
        return on_channel([&](scan_channel *ch) {
            devsim_tty_feed(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
            unsigned char buf[64];
            tesma_scan_read(ch, buf, size);
        });
    };
}

// A read whose wait is ended by a close made at the moment the wait begins.
// Should the wait never be reached, a late close frees the reader and the row
// fails on the descriptor.
int read_ended_by_close()
{
    scan_channel *ch = open_uart();
    if (ch == nullptr)
        return -1;
    int fd = ch->uart_fd;
    std::atomic<bool> at_wait{false};
    rig::on_next_wait([ch, &at_wait](pollfd *) {
        at_wait = true;
        tesma_scan_close_fd(ch);
    });
    std::promise<void> back;
    auto guard = std::async(std::launch::async, [ch, done = back.get_future()] {
        if (done.wait_for(kHangBound) != std::future_status::ready)
            tesma_scan_close_fd(ch);
    });
    unsigned char buf[16];
    tesma_scan_read(ch, buf, sizeof buf); // the last one out closes the port
    back.set_value();
    guard.wait();
    rig::on_next_wait(nullptr);
    return at_wait ? fd : -1;
}

// A read whose wait a signal interrupts: the reader is signalled until it is
// back (a signal that lands before the wait is lost). One still inside after
// the bound is closed out, and the row fails.
int read_ended_by_signal()
{
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    struct sigaction old {};
    sigaction(SIGUSR1, &sa, &old);
    int fd = on_channel([](scan_channel *ch) {
        std::atomic<bool> back{false};
        std::thread signaller([&back, ch, reader = pthread_self()] {
            auto end = std::chrono::steady_clock::now() + kHangBound;
            while (!back && std::chrono::steady_clock::now() < end) {
                pthread_kill(reader, SIGUSR1);
                std::this_thread::sleep_for(1ms);
            }
            if (!back)
                tesma_scan_close_fd(ch);
        });
        unsigned char buf[16];
        tesma_scan_read(ch, buf, sizeof buf);
        back = true;
        signaller.join();
    });
    sigaction(SIGUSR1, &old, nullptr);
    return fd;
}

std::vector<logtable::Row> channel_log_rows()
{
    auto fails = [](int baud, const char *path = DEVSIM_TTY) { return [=] { return open_fails(baud, path); }; };
    const Lines cannot_open = {D("open(/dev/ttyHSL1) fd = -1"), E("Cannot open port")};
    return {
        {"OpenedAndClosed", {}, [] { return on_channel([](scan_channel *) {}); }, opened("<ret>")},
        {"InvalidBaud", {}, fails(100), {kBanner, E("Invalid baudrate")}},
        {"NegativeBaud", {}, fails(-1), {kBanner, E("Invalid baudrate")}},
        {"NullPath", {}, fails(9600, nullptr), {kBanner, E("Cannot open port")}},
        {"PortMissing", [] { devsim_set_present(DEVSIM_TTY, 0); }, fails(9600),
         expect::cat({{kBanner}, cannot_open})},
        {"NoPermission", [] { devsim_set_open_errno(DEVSIM_TTY, EACCES); }, fails(9600),
         expect::cat({{kBanner}, cannot_open})},
        {"TcgetattrFails", [] { devsim_fail_termios(1, 0); }, fails(9600),
         {kBanner, D("open(/dev/ttyHSL1) fd = <n>"), D("Configuring serial port"), E("tcgetattr() failed")}},
        {"TcsetattrFails", [] { devsim_fail_termios(0, 1); }, fails(9600),
         {kBanner, D("open(/dev/ttyHSL1) fd = <n>"), D("Configuring serial port"), E("c_cflag old = 0xBF"),
          E("c_cflag new = 0x8BD"), E("tcsetattr() failed")}},
        {"SocketpairFails", [] { devsim_fail_socketpair(1); }, fails(9600), opened("<n>")},
        {"ReadWhatArrived", {}, reading("hello world", 5),
         expect::cat({opened("<ret>"), {kReadFd, wait_log(1), read_log("read-ret:5")}})},
        {"ReadOfSizeZero", {}, reading("x", 0),
         expect::cat({opened("<ret>"), {kReadFd, wait_log(1), read_log("read-ret:0")}})},
        {"ReadOfNegativeSize", {}, reading("x", -1), opened("<ret>")},
        {"ReadEndedByTheClose", {}, read_ended_by_close,
         expect::cat({opened("<ret>"), {kReadFd, wait_log(1), read_log("control 1")}})},
        {"ReadEndedBySignal", {}, read_ended_by_signal, expect::cat({opened("<ret>"), {kReadFd, wait_log(-1)}})},
        // a closed channel and no channel at all: nothing logged
        {"NoChannel", {},
         [] {
             scan_channel *ch = open_uart();
             int fd = ch ? ch->uart_fd : -1;
             tesma_scan_close_fd(ch);
             unsigned char buf[4];
             for (scan_channel *gone : {ch, static_cast<scan_channel *>(nullptr)}) {
                 tesma_scan_read(gone, buf, sizeof buf);
                 tesma_scan_close_fd(gone);
             }
             return fd;
         },
         opened("<ret>")},
    };
}

class ChannelLog : public logtable::Table {};

TEST_P(ChannelLog, InOrder) { EXPECT_TRUE(logtable::Logs(GetParam())); }

INSTANTIATE_TEST_SUITE_P(DataPort, ChannelLog, testing::ValuesIn(channel_log_rows()), logtable::row_name);

} // namespace
