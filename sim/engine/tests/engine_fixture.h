// The simulated engine behind the simulated devices, for the engine's tests:
// a data port, an engine attached to the rig, and what it sent and noted.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data_port.h"
#include "engine.h"
#include "protocol.h"
#include "rig.h"

namespace enginetest {

using scansim::Bytes;
using scansim::Config;

inline Bytes text_bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}


class EngineTest : public rig::RigTest {
protected:
    void start(Config config = {}, bool virtual_time = true)
    {
        config.virtual_time = virtual_time;
        if (config.decode_ms == Config{}.decode_ms)
            config.decode_ms = 20;
        port_ = std::make_unique<scansim::DataPort>();
        std::string err;
        ASSERT_TRUE(port_->open(err)) << err;
        engine_ = std::make_unique<scansim::Engine>(config, *port_, [this](const std::string &line) {
            std::lock_guard lock(mu_);
            notes_.push_back(line);
        });
        engine_->attach();
    }

    void TearDown() override
    {
        engine_.reset();
        port_.reset();
        RigTest::TearDown();
    }

    // What the engine sent, read from the data port until `want` bytes came
    // or `ms` passed.
    Bytes receive(std::size_t want, int ms = 3000)
    {
        Bytes got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            if (left <= 0)
                break;
            pollfd p{port_->device(), POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                break;
            unsigned char buf[512];
            ssize_t n = read(port_->device(), buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Everything that arrives within ms.
    Bytes receive_for(int ms) { return receive(SIZE_MAX, ms); }

    std::vector<std::string> notes()
    {
        std::lock_guard lock(mu_);
        return notes_;
    }
    bool noted(const std::string &text)
    {
        for (const std::string &line : notes())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    template <typename F>
    int quietly(F &&f)
    {
        return rig::captured(std::forward<F>(f)).first;
    }

    std::unique_ptr<scansim::DataPort> port_;
    std::unique_ptr<scansim::Engine> engine_;
    std::mutex mu_;
    std::vector<std::string> notes_;
};


inline const Bytes kAck = rig::hex("04 d0 00 00 ff 2c");

// An SSI engine powered, in decode-data packet mode (the library's defaults),
// the two CMD_ACKs of the defaults read.
class HandshakeTest : public EngineTest {
protected:
    void start_packeted(Config config)
    {
        start(config);
        ASSERT_EQ(tesma_scan_powerOn(), 0);
        ASSERT_EQ(quietly([] { return dodefaultset(); }), 0);
        ASSERT_EQ(receive(12), cat({kAck, kAck}));
    }
    // One DECODE_DATA packet of the code the trigger reads.
    Bytes scan_packet(std::size_t size)
    {
        EXPECT_EQ(tesma_scan_trigger_down(), 0);
        Bytes p = receive(size);
        EXPECT_EQ(tesma_scan_trigger_up(), 0);
        return p;
    }
    void host_ack() { ASSERT_EQ(quietly([] { return doack(); }), 0); }
    void host_nak(int cause) { ASSERT_EQ(quietly([cause] { return donack(cause); }), 0); }
};

// "ABC" as a DECODE_DATA packet with this status byte.
inline Bytes abc_packet(std::uint8_t status) { return scansim::ssi_frame(0xF3, status, {0x03, 'A', 'B', 'C'}); }

} // namespace enginetest
