// Every operation that takes a buffer and a length, at the edges of its
// bounds: one table per operation. The C entry points get heap buffers of
// exactly the size the call may touch, so that under AddressSanitizer
// (tools/reliability.sh builds this program with it) a byte read or written
// one past either end is a report; in every build the result, the bytes on
// the wire, the bytes left in the buffer and the bytes left waiting on the
// port show an edge taken one step too far. serialRead is also driven through
// the stand-in VM: its bridge reads into a buffer of its own, sized from the
// size argument and the Java array's length. Standard output and error are
// not captured here (the modem-line dumps go there), so that a sanitizer's
// report reaches the log.
#include <fcntl.h>
#include <jni.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_jni.h"
#include "rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kGuard = 0xA5;

// Bytes the engine has sent when a data port read starts: more than any
// buffer of the read tables holds, save the one past the bridge's stack buffer.
constexpr int kWaiting = 32;

// A heap block of exactly n bytes, filled with kGuard: under AddressSanitizer
// the byte before it and the byte after it are redzones. n = 0 gives a
// pointer to no byte at all.
class Exact {
public:
    explicit Exact(std::size_t n) : n_(n), p_(new std::uint8_t[n])
    {
        std::fill_n(p_.get(), n, kGuard);
    }
    explicit Exact(const Bytes &b) : Exact(b.size()) { std::copy(b.begin(), b.end(), p_.get()); }

    std::uint8_t *data() { return p_.get(); }
    Bytes bytes() const { return Bytes(p_.get(), p_.get() + n_); }

private:
    std::size_t n_;
    std::unique_ptr<std::uint8_t[]> p_;
};

// 00 01 02 ... ff 00 01 ...: 0x00 and 0x0D among them.
Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- the command operations -----------------------------------------------------

// An SSI frame as the engine checks it: length, opcode, source 04, status,
// data, and the two bytes that bring the 16-bit sum of it all to 0.
Bytes ssi_frame(std::uint8_t opcode, std::uint8_t status, const Bytes &data)
{
    Bytes f = cat({static_cast<std::uint8_t>(4 + data.size()), opcode, 0x04, status}, data);
    unsigned sum = 0;
    for (std::uint8_t b : f)
        sum += b;
    const unsigned cs = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    return cat(f, {static_cast<std::uint8_t>(cs >> 8), static_cast<std::uint8_t>(cs & 0xFF)});
}

// A lead-in, the payload, a closer, zeros up to size.
Bytes block(const Bytes &lead, const Bytes &payload, std::uint8_t closer, std::size_t size)
{
    Bytes b = cat(cat(lead, payload), {closer});
    b.resize(size, 0x00);
    return b;
}

struct Operation {
    const char *name;
    int (*call)(const unsigned char *, int);
    int min;                       // the shortest payload it takes
    int max;                       // the longest; -1: no limit of its own
    Bytes (*wire)(const Bytes &p); // what goes out for an accepted payload
    Bytes refused_wire;            // what goes out for a refused one
};

const Operation kOperations[] = {
    {"getProperties", getProperties, 1, 250,
     [](const Bytes &p) { return cat({0x00}, ssi_frame(0xC7, 0x00, p)); }, {0x00}}, // wake byte first
    {"setProperties", setProperties, 1, 250, [](const Bytes &p) { return ssi_frame(0xC6, 0x08, cat({0xFF}, p)); }, {}},
    {"setHWProperties", setHWProperties, 0, 60, [](const Bytes &p) { return block({0x16, 0x4D, 0x0D}, p, 0x2E, 64); },
     {}},
    {"setDM30Properties", setDM30Properties, 0, 60,
     [](const Bytes &p) { return block({0x02, 0xF0, 0x03}, p, 0x2E, 64); }, {}},
    {"setOptionParams", setOptionParams, 0, 255,
     [](const Bytes &p) { return cat(block({0x1B}, p, 0x0D, 257), {0x1B, 0x5A, 0x32, 0x0D}); }, {}},
    {"tesma_scan_cfg", tesma_scan_cfg, 0, -1, [](const Bytes &p) { return p; }, {}},
};

// One call: len bytes asked for, from a buffer of exactly buffer bytes (or null).
struct Edge {
    std::string name;
    int buffer;
    int len;
    bool null = false;
};

struct CommandCase {
    const Operation *op;
    Edge edge;
    bool accepted;
};

void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.op->name << "_" << c.edge.name; }

std::vector<CommandCase> command_cases()
{
    std::vector<CommandCase> out;
    for (const Operation &op : kOperations) {
        std::vector<Edge> edges = {
            {"len_0", 0, 0},
            {"len_1", 1, 1},
            {"far_above", 4096, 4096},
            {"minus_1", 1, -1},
            {"int_min", 1, INT_MIN},
            {"null_len_0", 0, 0, true},
            {"null_len_1", 1, 1, true},
        };
        if (op.max >= 0) {
            edges.push_back({"max_minus_1", op.max - 1, op.max - 1});
            edges.push_back({"max", op.max, op.max});
            edges.push_back({"max_plus_1", op.max + 1, op.max + 1});
            // a length whose sum with a header overflows an int; nothing of it may be read
            edges.push_back({"int_max", op.max + 1, INT_MAX});
        } else {
            edges.push_back({"largest_ssi_frame", 257, 257});
        }
        for (const Edge &e : edges) {
            const bool fits = e.len >= op.min && (op.max < 0 || e.len <= op.max);
            out.push_back({&op, e, fits && !(e.null && e.len > 0)});
        }
    }
    return out;
}

class CommandBounds : public rig::RigTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandBounds, SendsExactlyThePayloadOrNothing)
{
    const CommandCase &c = GetParam();
    const Bytes payload = counting(static_cast<std::size_t>(c.edge.buffer));
    Exact buffer(payload);
    const unsigned char *bytes = c.edge.null ? nullptr : buffer.data();
    const int rc = c.op->call(bytes, c.edge.len);

    EXPECT_EQ(rc, c.accepted ? 0 : -1);
    EXPECT_EQ(rig::hex(rig::tty_bytes()), rig::hex(c.accepted ? c.op->wire(payload) : c.op->refused_wire));
    EXPECT_EQ(rig::hex(buffer.bytes()), rig::hex(payload)) << "the caller's bytes were changed";
}

INSTANTIATE_TEST_SUITE_P(Edges, CommandBounds, testing::ValuesIn(command_cases()), [](const auto &info) {
    return std::string(info.param.op->name) + "_" + info.param.edge.name;
});

// ---- checksum ----------------------------------------------------------------------

// checksum(data, len) covers len bytes and writes the two after them: the
// buffer is exactly len + 2 bytes. A negative length touches nothing, so its
// buffer is two guard bytes that must stay as they are.
class ChecksumBounds : public testing::TestWithParam<int> {};

TEST_P(ChecksumBounds, WritesTheTwoBytesAfterTheCoveredOnes)
{
    const int len = GetParam();
    const std::size_t covered = len > 0 ? static_cast<std::size_t>(len) : 0;
    const Bytes data = counting(covered);
    Exact buffer(cat(data, {kGuard, kGuard}));
    checksum(buffer.data(), len);
    const Bytes after = buffer.bytes();

    EXPECT_EQ(rig::hex(Bytes(after.begin(), after.begin() + static_cast<long>(covered))), rig::hex(data));
    if (len < 0) {
        EXPECT_EQ(rig::hex(Bytes(after.end() - 2, after.end())), "a5 a5");
        return;
    }
    unsigned sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    const unsigned cs = (after[covered] << 8) | after[covered + 1];
    EXPECT_EQ((sum + cs) & 0xFFFF, 0u) << "checksum " << std::hex << cs;
}

INSTANTIATE_TEST_SUITE_P(Edges, ChecksumBounds, testing::Values(0, 1, 4, 255, 4096, -1, INT_MIN),
                         [](const auto &info) {
                             return info.param == INT_MIN ? std::string("int_min")
                                    : info.param < 0      ? "minus_" + std::to_string(-info.param)
                                                          : "len_" + std::to_string(info.param);
                         });

// ---- the data port -----------------------------------------------------------------

// A pseudo-terminal as the data port.
class DataPort : public rig::RigTest {
protected:
    void SetUp() override
    {
        rig::RigTest::SetUp();
        ASSERT_TRUE(pty_.ok());
        watch_ = open(pty_.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch_, 0);
    }
    void TearDown() override
    {
        if (watch_ >= 0)
            close(watch_);
        rig::RigTest::TearDown();
    }

    // Sends bytes as the engine and waits until the port has them queued.
    void send(const Bytes &bytes)
    {
        ASSERT_EQ(write(pty_.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waiting() < static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(waiting(), static_cast<int>(bytes.size()));
    }

    // Bytes queued on the port and not yet read.
    int waiting()
    {
        int n = -1;
        EXPECT_EQ(ioctl(watch_, FIONREAD, &n), 0);
        return n;
    }

    rig::Pty pty_;
    int watch_ = -1;
};

struct ReadCase {
    const char *name;
    int buffer; // bytes of the buffer (of the Java array through the bridge)
    int size;
    int result;
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

// What the read left: count bytes of sent in front, the guard behind them,
// and the rest of sent still waiting on the port.
void expect_read_left(const Bytes &sent, int count, const Bytes &buffer, std::uint8_t guard, const Bytes &rest)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    Bytes expected(buffer.size(), guard);
    std::copy_n(sent.begin(), std::min(n, buffer.size()), expected.begin());
    EXPECT_EQ(rig::hex(buffer), rig::hex(expected)) << "bytes in the buffer";
    EXPECT_EQ(rig::hex(rest), rig::hex(Bytes(sent.begin() + static_cast<long>(std::min(n, sent.size())), sent.end())))
        << "bytes left waiting";
}

class ReadBounds : public DataPort, public testing::WithParamInterface<ReadCase> {};

// tesma_scan_read() cannot know the buffer: size is its whole bound.
TEST_P(ReadBounds, ReadsAtMostSize)
{
    const ReadCase &c = GetParam();
    scan_channel *ch = tesma_scan_open_fd(pty_.slave.c_str(), 9600, 0);
    ASSERT_NE(ch, nullptr);
    const Bytes sent = counting(kWaiting);
    send(sent);

    Exact buffer(static_cast<std::size_t>(c.buffer));
    const int waits = rig::library_waits();
    EXPECT_EQ(tesma_scan_read(ch, buffer.data(), c.size), c.result);
    if (c.size < 0) { // refused at once: with nothing waiting it would block until data came
        EXPECT_EQ(rig::library_waits(), waits) << "the read waited on the port";
    }

    Exact rest(kWaiting);
    const int left = waiting();
    EXPECT_EQ(left, kWaiting - std::max(c.result, 0));
    Bytes rest_bytes;
    if (left > 0) {
        EXPECT_EQ(tesma_scan_read(ch, rest.data(), left), left);
        rest_bytes = rest.bytes();
        rest_bytes.resize(static_cast<std::size_t>(left));
    }
    expect_read_left(sent, c.result, buffer.bytes(), kGuard, rest_bytes);
    EXPECT_EQ(tesma_scan_close_fd(ch), 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, ReadBounds,
                         testing::Values(ReadCase{"size_len_minus_1", 16, 15, 15}, ReadCase{"size_len", 16, 16, 16},
                                         ReadCase{"size_0", 16, 0, 0}, ReadCase{"empty_buffer_size_0", 0, 0, 0},
                                         ReadCase{"size_minus_1", 16, -1, -1},
                                         ReadCase{"size_int_min", 16, INT_MIN, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

// serialRead through the stand-in VM, whose arrays report any region copied
// outside them. The bridge bounds size by the array's length itself.
class SerialReadBounds : public DataPort, public testing::WithParamInterface<ReadCase> {
protected:
    void SetUp() override
    {
        DataPort::SetUp();
        ASSERT_TRUE(bridge_.ok());
    }
    jint serial_read(jint h, jbyteArray a, jint size) { return bridge_.read(vm_.env(), nullptr, h, a, size); }

    fakejni::ChannelBridge bridge_;
    fakejni::Vm &vm_ = bridge_.vm;
};

TEST_P(SerialReadBounds, ReadsAtMostTheArrayOrSize)
{
    const ReadCase &c = GetParam();
    const jint h = bridge_.open(vm_.env(), nullptr, vm_.new_string(pty_.slave), 9600, 0);
    ASSERT_NE(h, 0);
    const Bytes sent = counting(kWaiting);
    send(sent);

    constexpr jbyte kArrayGuard = 0x55;
    jbyteArray array = vm_.new_byte_array(std::vector<jbyte>(static_cast<std::size_t>(c.buffer), kArrayGuard));
    EXPECT_EQ(serial_read(h, array, c.size), c.result);
    EXPECT_EQ(vm_.misuse, "");

    const int left = waiting();
    EXPECT_EQ(left, kWaiting - std::max(c.result, 0));
    // the rest, with an array and a size that leave the bounds out of it
    jbyteArray rest = vm_.new_byte_array(std::vector<jbyte>(2 * kWaiting));
    Bytes rest_bytes;
    if (left > 0) {
        EXPECT_EQ(serial_read(h, rest, left), left);
        rest_bytes.assign(vm_.bytes_of(rest).begin(), vm_.bytes_of(rest).begin() + left);
    }
    const std::vector<jbyte> &got = vm_.bytes_of(array);
    expect_read_left(sent, c.result, Bytes(got.begin(), got.end()), kArrayGuard, rest_bytes);
    EXPECT_EQ(bridge_.close(vm_.env(), nullptr, h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SerialReadBounds,
    testing::Values(ReadCase{"size_len_minus_1", 16, 15, 15}, ReadCase{"size_len", 16, 16, 16},
                    ReadCase{"size_len_plus_1", 16, 17, 16}, ReadCase{"size_far_above", 16, 4096, 16},
                    ReadCase{"size_int_max", 16, INT_MAX, 16}, ReadCase{"size_0", 16, 0, 0},
                    ReadCase{"size_minus_1", 16, -1, -1}, ReadCase{"size_int_min", 16, INT_MIN, -1},
                    ReadCase{"empty_array_size_1", 0, 1, 0},
                    // past the bridge's stack buffer: the read goes through one from the heap
                    ReadCase{"array_8192_size_len", 8192, 8192, kWaiting}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
