// Faults found by the reliability suites (tests/reliability), each kept as a
// case of the ordinary suite.
#include <dlfcn.h>
#include <fcntl.h>
#include <jni.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "rig.h"

namespace {

// Runs once inside the library's next call of tesma_scan_read or
// tesma_scan_close_fd through their exported symbols, before the real one:
// the moment another thread could act between the bridge's lookup of a
// handle and the channel being taken.
std::function<void()> g_between;

void run_between()
{
    if (g_between) {
        auto f = std::move(g_between);
        g_between = nullptr;
        f();
    }
}

} // namespace

extern "C" int tesma_scan_read(scan_channel *channel, unsigned char *buf, int size)
{
    static auto real = reinterpret_cast<int (*)(scan_channel *, unsigned char *, int)>(dlsym(RTLD_NEXT, "tesma_scan_read"));
    run_between();
    return real(channel, buf, size);
}

extern "C" int tesma_scan_close_fd(scan_channel *channel)
{
    static auto real = reinterpret_cast<int (*)(scan_channel *)>(dlsym(RTLD_NEXT, "tesma_scan_close_fd"));
    run_between();
    return real(channel);
}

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
        g_between = nullptr;
        rig::RigTest::TearDown();
    }

    jint open(const rig::Pty &p) { return bridge.open(vm.env(), nullptr, vm.new_string(p.slave), 9600, 0); }
    jint read(jint h, jbyteArray a) { return bridge.read(vm.env(), nullptr, h, a, 16); }
    jint close(jint h) { return bridge.close(vm.env(), nullptr, h); }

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

    fakejni::ChannelBridge bridge;
    fakejni::Vm &vm = bridge.vm;
};

// serialRead looked its handle up and then took "whatever channel is at that
// place": a channel closed and replaced in between had its bytes read by a
// caller holding the old, dead handle.
TEST_F(HandleRace, StaleHandleReadsNothingOfTheChannelThatTookItsPlace)
{
    rig::Pty first, second;
    jint h = open(first);
    ASSERT_NE(h, 0);
    ASSERT_EQ(write(first.master, "mine", 4), 4);
    jint successor = 0;
    g_between = [&] {
        successor = reuse_place_of(h, second);
        ASSERT_EQ(write(second.master, "secret", 6), 6);
    };
    jbyteArray array = vm.new_byte_array(std::vector<jbyte>(16));
    jint n = read(h, array);
    std::string got(vm.bytes_of(array).begin(), vm.bytes_of(array).begin() + (n > 0 ? n : 0));
    // -1 for a handle that died on the way in, or its own bytes if it did not
    EXPECT_TRUE(n == -1 || std::string("mine").rfind(got, 0) == 0) << "a dead handle read \"" << got << "\"";
    EXPECT_EQ(close(h), 0);
    if (successor != 0) {
        EXPECT_EQ(close(successor), 0);
    }
}

// closeSerialFd did the same: a second close of an old handle, racing with
// an open that reused the place, closed the new channel.
TEST_F(HandleRace, StaleHandleCloseLeavesTheChannelThatTookItsPlace)
{
    rig::Pty first, second;
    jint h = open(first);
    ASSERT_NE(h, 0);
    jint successor = 0;
    g_between = [&] { successor = reuse_place_of(h, second); };
    EXPECT_EQ(close(h), 0);
    if (successor == 0)
        successor = reuse_place_of(h, second);
    ASSERT_NE(successor, 0);

    // the new channel is still open: it reads what its engine sends
    const unsigned char data[] = {'o', 'k'};
    ASSERT_EQ(write(second.master, data, sizeof data), 2);
    jbyteArray array = vm.new_byte_array(std::vector<jbyte>(16));
    EXPECT_EQ(read(successor, array), 2) << "the new channel was closed through a dead handle";
    EXPECT_EQ(close(successor), 0);
}

} // namespace
