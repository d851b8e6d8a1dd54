// Faults found by the reliability suites (tests/reliability), each kept as a
// case of the ordinary suite.
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "rig.h"

namespace {

class HandleRace : public rig::RigTest {
protected:
    void SetUp() override
    {
        rig::RigTest::SetUp();
        ASSERT_TRUE(bridge.ok());
    }
    void TearDown() override
    {
        rig::on_next_wait(nullptr);
        rig::RigTest::TearDown();
    }

    jint open(const rig::Pty &p) { return bridge.open(vm.env(), nullptr, vm.new_string(p.slave), 9600, 0); }
    jint read(jint h, jbyteArray a) { return bridge.read(vm.env(), nullptr, h, a, 16); }
    jint close(jint h) { return bridge.close(vm.env(), nullptr, h); }
    std::string text(jbyteArray a, jint n)
    {
        const std::vector<jbyte> &b = vm.bytes_of(a);
        return std::string(b.begin(), b.begin() + (n > 0 ? n : 0));
    }

    // Closes h, then opens channels on p until one takes h's place in the
    // channel table; closes the others. Returns the new channel's handle.
    jint reuse_place_of(jint h, const rig::Pty &p)
    {
        EXPECT_EQ(close(h), 0);
        std::vector<jint> others;
        jint found = 0;
        for (int i = 0; i < 1024 && found == 0; ++i) {
            jint n = open(p);
            if ((n & 0xFF) == (h & 0xFF)) // same place, later generation
                found = n;
            else
                others.push_back(n);
        }
        for (jint n : others)
            close(n);
        return found;
    }

    // Opens a channel on first, closes it, and opens the channel that takes
    // its place on second: h is then a dead handle, successor the live one.
    testing::AssertionResult make_dead_handle()
    {
        h = open(first);
        if (h == 0)
            return testing::AssertionFailure() << "no channel opened";
        successor = reuse_place_of(h, second);
        if (successor == 0 || successor == h)
            return testing::AssertionFailure() << "no channel took the place of " << h;
        return testing::AssertionSuccess();
    }

    // The window: the channel that took the place of the dead handle h has
    // its reader inside, holding the channel and about to wait, when the
    // dead handle comes in. stale runs at that moment, on the reader's thread.
    // The successor has data queued, so its read returns either way. Returns
    // what that read returned; fired tells that the window opened.
    jint read_successor_with(jint successor, jbyteArray array, std::function<void()> stale)
    {
        fired = false;
        rig::on_next_wait([&](pollfd *) {
            fired = true;
            stale();
        });
        jint n = read(successor, array);
        rig::on_next_wait(nullptr);
        return n;
    }

    fakejni::ChannelBridge bridge;
    fakejni::Vm &vm = bridge.vm;
    bool fired = false;
    rig::Pty first, second;
    jint h = 0;
    jint successor = 0;
};

// serialRead looked its handle up and then took "whatever channel is at that
// place": a dead handle read the bytes of the channel that had replaced its own.
TEST_F(HandleRace, StaleHandleReadsNothingOfTheChannelThatTookItsPlace)
{
    ASSERT_TRUE(make_dead_handle());

    jbyteArray mine = vm.new_byte_array(std::vector<jbyte>(16));
    jbyteArray stolen = vm.new_byte_array(std::vector<jbyte>(16));
    ASSERT_EQ(write(second.master, "secret", 6), 6);
    jint stale_n = 0;
    jint n = read_successor_with(successor, mine, [&] {
        stale_n = read(h, stolen);
        ASSERT_EQ(write(second.master, "!", 1), 1); // wakes the successor even if its bytes were taken
    });
    EXPECT_TRUE(fired) << "the successor's reader never reached its wait: the window did not open";
    EXPECT_EQ(stale_n, -1) << "a dead handle read \"" << text(stolen, stale_n) << "\"";
    EXPECT_EQ(text(mine, n).substr(0, 6), "secret");
    EXPECT_EQ(close(successor), 0);
}

// closeSerialFd did the same: a second close of an old handle closed the
// channel that had reused the place, under its reader's feet.
TEST_F(HandleRace, StaleHandleCloseLeavesTheChannelThatTookItsPlace)
{
    ASSERT_TRUE(make_dead_handle());

    jbyteArray array = vm.new_byte_array(std::vector<jbyte>(16));
    ASSERT_EQ(write(second.master, "ok", 2), 2);
    jint stale_close = -2;
    jint n = read_successor_with(successor, array, [&] { stale_close = close(h); });
    EXPECT_TRUE(fired) << "the successor's reader never reached its wait: the window did not open";
    EXPECT_EQ(stale_close, 0);
    EXPECT_EQ(n, 2) << "the new channel was closed through a dead handle";
    // and it stays open: it reads what its engine sends next
    ASSERT_EQ(write(second.master, "go", 2), 2);
    EXPECT_EQ(read(successor, array), 2);
    EXPECT_EQ(close(successor), 0);
}

} // namespace
