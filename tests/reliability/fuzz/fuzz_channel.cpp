// The data port channel driven by random programs: opens on fresh
// pseudo-terminals (good and bad rates), bytes sent by the "engine", reads of
// random sizes, closes, and reads and closes of stale and made-up channels,
// both through the C operations (records) and through the Java bridge
// (handles, through a stand-in VM).
//
// A model tracks what each live channel was sent and not yet read. Reads are
// made only where they cannot block (bytes pending, or a channel that is not
// live); they must return bytes of their own channel, in order, and never
// more than asked. Stale and made-up channels must read -1 and close with 0
// without touching anything: every live channel still delivers all of its
// bytes at the end, and every descriptor is gone once the channels are closed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fake_jni.h"
#include "fuzz_common.h"

using namespace fuzz;

namespace {

struct Bridge : fakejni::ChannelBridge {
    Bridge() { FUZZ_CHECK(ok(), "JNI_OnLoad and the bridge functions registered"); }
};

struct Channel {
    int master = -1;
    bool via_bridge = false;
    scan_channel *record = nullptr;
    jint handle = 0;
    Bytes pending; // sent by the engine, not read yet
};

constexpr int kRates[] = {9600, 115200, 0, 38400, 57600, 100, -1, 4000000};
constexpr size_t kMaxLive = 6;
constexpr size_t kMaxPending = 2048; // well inside what a pseudo-terminal buffers

class Program {
public:
    explicit Program(Bridge &b) : b_(b), env_(b.vm.env()) {}

    void step(Input &in)
    {
        switch (in.byte() % 8) {
        case 0: open(in); break;
        case 1:
        case 2: send(in); break;
        case 3:
        case 4: read_live(in); break;
        case 5: close_live(in); break;
        case 6: read_stale(in); break;
        default: made_up(in); break;
        }
    }

    // Every live channel still delivers everything it was sent, then closes.
    void finish()
    {
        for (Channel &c : live_) {
            while (!c.pending.empty())
                read_and_check(c, 4096, 4096);
            close_channel(c);
        }
        live_.clear();
    }

private:
    bool live_record(const scan_channel *p) const
    {
        return std::any_of(live_.begin(), live_.end(), [&](const Channel &c) { return c.record == p; });
    }
    bool live_handle(jint h) const
    {
        return std::any_of(live_.begin(), live_.end(), [&](const Channel &c) { return c.via_bridge && c.handle == h; });
    }
    Channel *pick(Input &in) { return live_.empty() ? nullptr : &live_[in.byte() % live_.size()]; }

    void open(Input &in)
    {
        if (live_.size() >= kMaxLive)
            return;
        int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        FUZZ_CHECK(m >= 0 && grantpt(m) == 0 && unlockpt(m) == 0, "a pseudo-terminal");
        char slave[128];
        FUZZ_CHECK(ptsname_r(m, slave, sizeof slave) == 0, "ptsname");
        int rate = kRates[in.byte() % 8];
        bool good = getBaudrate(rate) != -1;
        Channel c;
        c.master = m;
        c.via_bridge = in.byte() % 2;
        if (c.via_bridge) {
            c.handle = b_.open(env_, nullptr, b_.vm.new_string(slave), rate, in.i32());
            FUZZ_CHECK((c.handle != 0) == good, "openSerialFd at %d gave %d", rate, c.handle);
        } else {
            c.record = tesma_scan_open_fd(slave, rate, in.i32());
            FUZZ_CHECK((c.record != nullptr) == good, "tesma_scan_open_fd at %d", rate);
        }
        if (!good) {
            ::close(m);
            return;
        }
        // a record may come back at an address an earlier channel had: it names this one now
        stale_records_.erase(std::remove(stale_records_.begin(), stale_records_.end(), c.record),
                             stale_records_.end());
        FUZZ_CHECK(!c.via_bridge || std::find(stale_handles_.begin(), stale_handles_.end(), c.handle) ==
                                        stale_handles_.end(),
                   "handle %d given out again", c.handle);
        live_.push_back(c);
    }

    void send(Input &in)
    {
        Channel *c = pick(in);
        if (c == nullptr)
            return;
        Bytes bytes = in.take(1 + in.byte());
        if (bytes.empty() || c->pending.size() + bytes.size() > kMaxPending)
            return;
        FUZZ_CHECK(write(c->master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "engine write");
        c->pending.insert(c->pending.end(), bytes.begin(), bytes.end());
    }

    // One read of a live channel that has bytes pending (so it cannot block).
    void read_and_check(Channel &c, int size, int capacity)
    {
        Bytes got;
        int n;
        if (c.via_bridge) {
            jbyteArray array = b_.vm.new_byte_array(std::vector<jbyte>(static_cast<size_t>(capacity)));
            n = b_.read(env_, nullptr, c.handle, array, size);
            FUZZ_CHECK(n <= capacity, "serialRead gave %d for an array of %d", n, capacity);
            if (n > 0)
                got.assign(b_.vm.bytes_of(array).begin(), b_.vm.bytes_of(array).begin() + n);
        } else {
            std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size > 0 ? static_cast<size_t>(size) : 1]);
            n = tesma_scan_read(c.record, size > 0 ? buf.get() : nullptr, size);
            if (n > 0)
                got.assign(buf.get(), buf.get() + n);
        }
        int asked = c.via_bridge ? std::min(size, capacity) : size;
        if (asked < 0) {
            FUZZ_CHECK(n == -1, "a negative size read %d", n);
            return;
        }
        if (asked == 0) {
            FUZZ_CHECK(n == 0, "a read of 0 bytes gave %d", n);
            return;
        }
        FUZZ_CHECK(n > 0 && n <= asked && static_cast<size_t>(n) <= c.pending.size(),
                   "read %d with %d asked and %zu pending", n, asked, c.pending.size());
        FUZZ_CHECK(std::equal(got.begin(), got.end(), c.pending.begin()), "bytes not the channel's own, in order");
        c.pending.erase(c.pending.begin(), c.pending.begin() + n);
    }

    void read_live(Input &in)
    {
        Channel *c = pick(in);
        if (c == nullptr || c->pending.empty())
            return;
        std::uint8_t mode = in.byte();
        int size = mode % 8 == 0 ? -1 - in.byte() : mode % 8 == 1 ? 0 : 1 + in.byte() + (mode & 0x80 ? 256 : 0);
        int capacity = mode & 0x40 ? in.byte() : size;
        read_and_check(*c, size, std::max(capacity, 0));
    }

    void close_channel(Channel &c)
    {
        int rc = c.via_bridge ? b_.close(env_, nullptr, c.handle) : tesma_scan_close_fd(c.record);
        FUZZ_CHECK(rc == 0, "close gave %d", rc);
        if (c.via_bridge)
            stale_handles_.push_back(c.handle);
        else
            stale_records_.push_back(c.record);
        ::close(c.master);
    }

    void close_live(Input &in)
    {
        if (live_.empty())
            return;
        size_t i = in.byte() % live_.size();
        close_channel(live_[i]);
        live_.erase(live_.begin() + static_cast<long>(i));
    }

    // Both ways name the same channels: a record or handle that is no channel
    // of one way may still be a live channel opened the other way (where a
    // read would wait). Dead names are tried only while no channel of the
    // other way is live.
    bool any_live(bool via_bridge) const
    {
        return std::any_of(live_.begin(), live_.end(), [&](const Channel &c) { return c.via_bridge == via_bridge; });
    }

    void expect_dead(scan_channel *record, Input &in)
    {
        if (live_record(record) || any_live(true))
            return;
        std::uint8_t buf[16];
        int size = in.byte() % 2 ? 16 : -1;
        FUZZ_CHECK(tesma_scan_read(record, buf, size) == -1, "a read of a record that is no channel");
        if (in.byte() % 2)
            FUZZ_CHECK(tesma_scan_close_fd(record) == 0, "a close of a record that is no channel");
    }

    void expect_dead(jint handle, Input &in)
    {
        if (live_handle(handle) || any_live(false))
            return;
        jbyteArray array = b_.vm.new_byte_array(std::vector<jbyte>(16));
        FUZZ_CHECK(b_.read(env_, nullptr, handle, array, 16) == -1, "serialRead of handle %d", handle);
        if (in.byte() % 2)
            FUZZ_CHECK(b_.close(env_, nullptr, handle) == 0, "closeSerialFd of handle %d", handle);
    }

    void read_stale(Input &in)
    {
        if (in.byte() % 2) {
            if (!stale_records_.empty())
                expect_dead(stale_records_[in.byte() % stale_records_.size()], in);
        } else if (!stale_handles_.empty()) {
            expect_dead(stale_handles_[in.byte() % stale_handles_.size()], in);
        }
    }

    void made_up(Input &in)
    {
        Channel *c = pick(in);
        switch (in.byte() % 6) {
        case 0: expect_dead(static_cast<scan_channel *>(nullptr), in); break;
        case 1: // near a live record: inside it, or at a neighbour's place in the table
            if (c && c->record) {
                int offset = static_cast<std::int8_t>(in.byte());
                if (offset != 0)
                    expect_dead(reinterpret_cast<scan_channel *>(reinterpret_cast<char *>(c->record) + offset), in);
            }
            break;
        case 2: // a forged record holding a live channel's descriptors
            if (c && c->record) {
                scan_channel forged = *c->record;
                expect_dead(&forged, in);
            }
            break;
        case 3: // any address at all
            expect_dead(reinterpret_cast<scan_channel *>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(in.i32())) << 4), in);
            break;
        case 4: expect_dead(static_cast<jint>(in.i32()), in); break;
        default: // near a live handle
            if (c && c->via_bridge)
                expect_dead(c->handle + static_cast<std::int8_t>(in.byte() | 1), in);
            break;
        }
    }

    Bridge &b_;
    JNIEnv *env_;
    std::vector<Channel> live_;
    std::vector<scan_channel *> stale_records_;
    std::vector<jint> stale_handles_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static Bridge *bridge = new Bridge;
    int fds = begin_input();
    {
        Input in(data, size);
        Program program(*bridge);
        for (int steps = 0; in.left() > 0 && steps < 64; ++steps)
            program.step(in);
        program.finish();
    }
    FUZZ_CHECK(bridge->vm.misuse.empty(), "JNI misuse: %s", bridge->vm.misuse.c_str());
    FUZZ_CHECK(bridge->vm.outstanding() == 0, "JNI elements not released");
    FUZZ_CHECK(count_open_fds() == fds, "descriptors leaked: %d before, %d after", fds, count_open_fds());
    return 0;
}
