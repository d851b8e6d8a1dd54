// What the simulated engine sends: the handshake of its own packets, answers
// over continuation packets, and the faults on what goes out and on the data
// port itself.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "engine_fixture.h"

namespace {

using namespace enginetest;

TEST_F(HandshakeTest, PacketsWaitForTheHostsAckAndAreResentWithTheRetransmitBit)
{
    struct Case {
        const char *name;
        std::vector<int> host;             // the host's answers in turn: 0 ack, else NAK with that cause
        std::vector<std::uint8_t> statuses; // the packets that go out, by status byte
        long resends, gave_up;
        int ack_timeout_ms; // long where a resend must come from the NAK, not from the wait
    };
    const Case cases[] = {
        {"ack in time", {0}, {0x00}, 0, 0, 150},
        {"no ack: two resends, then gives up", {}, {0x00, 0x01, 0x01}, 2, 1, 150},
        {"NAK 01: resent at once, then acked", {1, 0}, {0x00, 0x01}, 1, 0, 2000},
        {"NAK 01 three times: gives up", {1, 1, 1}, {0x00, 0x01, 0x01}, 2, 1, 2000},
        {"NAK 06: refused, not resent", {6}, {0x00}, 0, 1, 150},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.barcodes = {"ABC"};
        config.ack_timeout_ms = c.ack_timeout_ms;
        start_packeted(config);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(scan_packet(10), abc_packet(0x00));
        for (std::size_t i = 0; i < c.host.size(); ++i) {
            c.host[i] == 0 ? host_ack() : host_nak(c.host[i]);
            if (i + 1 < c.statuses.size()) {
                // a NAK 01 brings the packet back well before the wait is up
                auto asked = std::chrono::steady_clock::now();
                EXPECT_EQ(receive(10), abc_packet(c.statuses[i + 1]));
                EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
            }
        }
        if (c.host.empty()) {
            EXPECT_EQ(receive(20, 1000), cat({abc_packet(0x01), abc_packet(0x01)}));
            EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300)); // two waits of 150 ms
        }
        EXPECT_EQ(receive_for(400), Bytes{}) << "nothing after the handshake ended";
        scansim::Counters n = engine_->counters();
        EXPECT_EQ(n.resends, c.resends);
        EXPECT_EQ(n.gave_up, c.gave_up);
        EXPECT_EQ(n.packets_sent, static_cast<long>(2 + c.statuses.size())); // the defaults' two CMD_ACKs
        engine_.reset();
        port_.reset();
        devsim_reset();
    }
}

TEST_F(HandshakeTest, LongCodesGoOutInContinuationPacketsOneAckAtATime)
{
    Config config;
    config.barcodes = {"ABCDEFGHIJ"};
    config.packet_max = 5; // the code type and four bytes per packet
    config.ack_timeout_ms = 500;
    start_packeted(config);
    auto packet = [](std::uint8_t status, const char *piece) {
        Bytes data{0x03};
        for (const char *p = piece; *p != '\0'; ++p) // not insert(): g++ 12 sees a false -Warray-bounds there at -O2
            data.push_back(static_cast<std::uint8_t>(*p));
        return scansim::ssi_frame(0xF3, status, data);
    };
    EXPECT_EQ(scan_packet(11), packet(0x02, "ABCD"));
    EXPECT_EQ(receive_for(150), Bytes{}) << "the next packet waits for the ack";
    host_ack();
    EXPECT_EQ(receive(11), packet(0x02, "EFGH"));
    host_ack();
    EXPECT_EQ(receive(9), packet(0x00, "IJ"));
    host_ack();
    EXPECT_EQ(receive_for(700), Bytes{});
    EXPECT_EQ(engine_->framed("ABCDEFGHIJ"), cat({packet(0x02, "ABCD"), packet(0x02, "EFGH"), packet(0x00, "IJ")}));
}

TEST_F(HandshakeTest, GivingUpDropsTheRestOfTheCode)
{
    Config config;
    config.barcodes = {"ABCDEFGH"};
    config.packet_max = 5;
    config.ack_timeout_ms = 500;
    start_packeted(config);
    scan_packet(11);
    host_nak(6);
    EXPECT_EQ(receive_for(700), Bytes{});
    EXPECT_TRUE(noted("the 1 packet(s) after it dropped too"));
}

TEST_F(HandshakeTest, WithoutAckTimeoutNothingIsAwaited)
{
    Config config;
    config.barcodes = {"ABCDEFGH"};
    config.packet_max = 5;
    config.ack_timeout_ms = 0;
    start_packeted(config);
    EXPECT_EQ(scan_packet(20), engine_->framed("ABCDEFGH")); // both packets at once
    EXPECT_EQ(receive_for(300), Bytes{});
}

TEST_F(HandshakeTest, LongParameterAnswersGoOutInContinuationPacketsOneAckAtATime)
{
    Config config;
    config.packet_max = 5;
    config.ack_timeout_ms = 500;
    start_packeted(config);
    const unsigned char want[] = {0x8A, 0xF2, 0xB1, 0x10};
    ASSERT_EQ(quietly([&] { return getProperties(want, sizeof want); }), 0);
    // beep ff, 8a=08 f2b1=4a 10=00 (the defaults): five data bytes, then the other three
    EXPECT_EQ(rig::hex(receive(11)), "09 c6 00 02 ff 8a 08 f2 b1 fb fb");
    EXPECT_EQ(receive_for(150), Bytes{}) << "the next packet waits for the ack";
    host_ack();
    EXPECT_EQ(rig::hex(receive(9)), "07 c6 00 00 4a 10 00 fe d9");
    host_ack();
    EXPECT_EQ(receive_for(700), Bytes{});
    EXPECT_EQ(engine_->counters().resends, 0);
}

// ---- faults on what the engine sends ----------------------------------------------

TEST_F(HandshakeTest, DamagedPacketIsResentWhenTheHostAsks)
{
    Config config;
    config.barcodes = {"ABC"};
    config.fault_damage_packet = 3; // after the defaults' two CMD_ACKs: the code
    start_packeted(config);
    Bytes damaged = abc_packet(0x00);
    damaged.back() ^= 0x55;
    EXPECT_EQ(scan_packet(10), damaged);
    host_nak(1);
    EXPECT_EQ(receive(10), abc_packet(0x01));
    host_ack();
    EXPECT_EQ(engine_->counters().resends, 1);
}

TEST_F(HandshakeTest, IgnoredAckBringsTheSamePacketAgain)
{
    Config config;
    config.barcodes = {"ABC"};
    config.ack_timeout_ms = 150;
    config.fault_ignore_ack = 1;
    start_packeted(config);
    EXPECT_EQ(scan_packet(10), abc_packet(0x00));
    host_ack(); // ignored
    EXPECT_EQ(receive(10, 1000), abc_packet(0x01));
    host_ack();
    EXPECT_EQ(receive_for(400), Bytes{});
    scansim::Counters n = engine_->counters();
    EXPECT_EQ(n.host_ack, 2);
    EXPECT_EQ(n.resends, 1);
    EXPECT_EQ(n.gave_up, 0);
}

TEST_F(EngineTest, NoiseGoesOutBeforeEveryPacket)
{
    Config config;
    config.fault_noise = 5;
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(quietly([] { return tesma_scan_lock(); }), 0);
    ASSERT_EQ(quietly([] { return tesma_scan_unlock(); }), 0);
    Bytes got = receive(22);
    ASSERT_EQ(got.size(), 22u);
    EXPECT_EQ(Bytes(got.begin() + 5, got.begin() + 11), kAck);
    EXPECT_EQ(Bytes(got.begin() + 16, got.end()), kAck);
    EXPECT_NE(Bytes(got.begin(), got.begin() + 5), Bytes(got.begin() + 11, got.begin() + 16)) << "noise, not a pattern";
}

TEST_F(EngineTest, ChunkedWritesArriveInPiecesWithGaps)
{
    Config config;
    config.barcodes = {"0123456789"};
    config.fault_chunk = 4;
    config.fault_chunk_gap_ms = 150;
    start(config);
    ASSERT_EQ(tesma_scan_powerOn(), 0);
    ASSERT_EQ(tesma_scan_trigger_down(), 0);
    std::vector<std::pair<Bytes, std::chrono::steady_clock::time_point>> pieces;
    Bytes all;
    while (all.size() < 10) {
        Bytes b = receive(1);
        ASSERT_FALSE(b.empty());
        Bytes rest = receive_for(20); // what came with it
        b.insert(b.end(), rest.begin(), rest.end());
        pieces.emplace_back(b, std::chrono::steady_clock::now());
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(all, text_bytes("0123456789"));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].first.size(), 4u);
    EXPECT_EQ(pieces[2].first.size(), 2u);
    EXPECT_GE(pieces[2].second - pieces[0].second, std::chrono::milliseconds(250));
}


// ---- faults on the data port itself ---------------------------------------------

// The library's reader on a channel of the data port, on a thread of its own
// as an app runs it: it reads until `want` bytes came or a read returns 0 or -1.
class ChannelReader {
public:
    ChannelReader(const std::string &path, std::size_t want)
    {
        rig::captured([&] { return channel_ = tesma_scan_open_fd(path.c_str(), 9600, 0); });
        if (channel_ == nullptr)
            return;
        thread_ = std::thread([this, want] {
            unsigned char buf[64];
            for (;;) {
                int n = tesma_scan_read(channel_, buf, sizeof buf);
                std::lock_guard lock(mu_);
                results_.push_back(n);
                if (n > 0)
                    bytes_.insert(bytes_.end(), buf, buf + n);
                if (n == 0 || n == -1 || bytes_.size() >= want)
                    break;
            }
            std::lock_guard lock(mu_);
            done_ = true;
            cv_.notify_all();
        });
    }
    ~ChannelReader()
    {
        if (channel_)
            tesma_scan_close_fd(channel_); // wakes a reader still waiting (-1)
        if (thread_.joinable())
            thread_.join();
    }
    bool opened() const { return channel_ != nullptr; }
    // True when the reader ended within ms.
    bool ended_within(int ms)
    {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    // Results of the reads so far (byte counts, 0, -1, -2).
    std::vector<int> results()
    {
        std::lock_guard lock(mu_);
        return results_;
    }
    Bytes bytes()
    {
        std::lock_guard lock(mu_);
        return bytes_;
    }
    int read_now()
    {
        unsigned char buf[64];
        return tesma_scan_read(channel_, buf, sizeof buf);
    }

private:
    scan_channel *channel_ = nullptr;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::vector<int> results_;
    Bytes bytes_;
};

// True once cond() holds, false when it did not within two seconds.
template <typename F>
bool within_2s(F cond)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Either at once (the control sim.SimEngine.hangUp and raiseUrgent use) or
// by the fault setting, when the Nth transmission is due.
struct PortFaultCase {
    const char *name;
    int nth; // 0: at once, while the reader waits
};
const PortFaultCase kPortFaultCases[] = {{"at once", 0}, {"when the first transmission is due", 1}};

TEST_F(EngineTest, HangUpEndsEveryReadWithEndOfFileAndAFreshPortTakesOver)
{
    for (const PortFaultCase &c : kPortFaultCases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.barcodes = {"0123456789"};
        config.fault_hangup = c.nth;
        start(config);
        ASSERT_EQ(tesma_scan_powerOn(), 0);
        std::string old = port_->device_path();
        {
            ChannelReader reader(old, 10);
            ASSERT_TRUE(reader.opened());
            EXPECT_FALSE(reader.ended_within(50)) << "the reader waits for data";
            if (c.nth == 0)
                engine_->hang_up("test");
            else
                ASSERT_EQ(tesma_scan_trigger_down(), 0);
            ASSERT_TRUE(reader.ended_within(2000)) << "a hang-up ends the wait";
            EXPECT_EQ(reader.results(), std::vector<int>{0});
            EXPECT_EQ(reader.read_now(), 0) << "and every later read";
        }
        // the engine notes the hang-up once the fresh port is there
        ASSERT_TRUE(within_2s([&] { return noted("data port " + old + " hung up"); }));
        ASSERT_NE(port_->device_path(), old);

        // the next code goes out on the fresh port
        ChannelReader next(port_->device_path(), 10);
        ASSERT_TRUE(next.opened());
        ASSERT_EQ(tesma_scan_trigger_up(), 0);
        ASSERT_EQ(tesma_scan_trigger_down(), 0);
        ASSERT_TRUE(next.ended_within(2000));
        EXPECT_EQ(next.bytes(), text_bytes("0123456789"));
        EXPECT_EQ(engine_->counters().packets_sent, c.nth == 0 ? 1 : 2);
        ASSERT_EQ(tesma_scan_trigger_up(), 0);
        engine_.reset();
        port_.reset();
        devsim_reset();
    }
}

TEST_F(EngineTest, UrgentDataEndsOneWaitWithMinusTwoAndThePortStaysUsable)
{
    for (const PortFaultCase &c : kPortFaultCases) {
        SCOPED_TRACE(c.name);
        Config config;
        config.barcodes = {"0123456789"};
        config.fault_urgent = c.nth;
        start(config);
        ASSERT_EQ(tesma_scan_powerOn(), 0);
        ChannelReader reader(port_->device_path(), 10);
        ASSERT_TRUE(reader.opened());
        EXPECT_FALSE(reader.ended_within(50)) << "the reader waits for data";
        if (c.nth == 0) {
            engine_->raise_urgent("test");
            within_2s([&] { return !reader.results().empty(); });
            EXPECT_EQ(reader.results(), std::vector<int>{-2}) << "the waiting read ends with -2";
        }
        ASSERT_EQ(tesma_scan_trigger_down(), 0);
        ASSERT_TRUE(reader.ended_within(2000));
        std::vector<int> results = reader.results();
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results[0], -2);
        EXPECT_EQ(std::count(results.begin(), results.end(), -2), 1) << "reported once";
        EXPECT_EQ(reader.bytes(), text_bytes("0123456789")) << "then the code, on the same channel";
        EXPECT_TRUE(noted("reports urgent data"));
        ASSERT_EQ(tesma_scan_trigger_up(), 0);
        engine_.reset();
        port_.reset();
        devsim_reset();
    }
}

} // namespace
