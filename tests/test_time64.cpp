// A program built with 64-bit time and file offsets (the default of newer
// 32-bit ARM distributions) reaches the simulated devices too: on 32-bit
// glibc its ioctl and open are other symbols (__ioctl_time64, open64).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "devsim.h"

TEST(Time64, GpioRequestsReachTheSimulatedDevice)
{
    devsim_reset();
    int fd = open("/dev/ominigp", O_RDWR);
    ASSERT_GE(fd, 0);
    const std::int32_t level[2] = {98, 1};
    EXPECT_EQ(ioctl(fd, 0x807UL, level), 0);
    EXPECT_EQ(devsim_line_level(98), 1);
    close(fd);
}
