// The rig itself: what the simulated devices report must be what happened.
#include "rig.h"

using rig::RigTest;

TEST_F(RigTest, HandshakedWriteIsTranscribedInOrder)
{
    // A complete acknowledgement frame: four bytes and then their checksum, 0x10000 minus the byte
    // sum 0xd8, which is 0xff28.
    const unsigned char ack[] = {0x04, 0xD0, 0x04, 0x00, 0xFF, 0x28};
    auto [rc, out] = rig::captured([&] { return tesma_scan_cfg(ack, sizeof ack); });
    EXPECT_EQ(rc, 0);
    // RTS (0x4) is raised and the write waits until CTS reads back as 0x24. Then TCSBRK 1 drains
    // the output, RTS is dropped and the lines are read once more.
    EXPECT_EQ(rig::device_events(), (std::vector<std::string>{
                                        "open /dev/ttyHSL1 flags=0x101002",
                                        "TIOCMGET 0x0",
                                        "TIOCMSET 0x4",
                                        "TIOCMGET 0x24",
                                        "write /dev/ttyHSL1 04 d0 04 00 ff 28",
                                        "TCSBRK 1",
                                        "TIOCMSET 0x0",
                                        "TIOCMGET 0x0",
                                        "close /dev/ttyHSL1",
                                    }));
    // The standard-error messages give the modem words in decimal.
    EXPECT_EQ(out.err, "Flags are 0.\nSetting 4.\nSetting 0.\n");
}

TEST_F(RigTest, MissingDeviceAndVirtualSleep)
{
    devsim_set_present(DEVSIM_TTY, 0);
    // CTS never rising does not matter here: the open fails first, so the transcript holds no poll
    // and no sleep.
    devsim_set_cts_after(-1);
    const unsigned char b[] = {1};
    EXPECT_EQ(tesma_scan_cfg(b, 1), -1);
    EXPECT_EQ(rig::device_events(), (std::vector<std::string>{"open /dev/ttyHSL1 flags=0x101002 -> -1 ENOENT"}));
    // 2 is the errno of the failed open, ENOENT.
    EXPECT_EQ(rig::log_lines(), (std::vector<std::string>{"E/tesma_scan: open uart error 2\\n"}));
}
