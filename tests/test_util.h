// Small helpers every test program shares: the rig's GoogleTest cases and the
// fuzz targets (which do not link the rig) alike.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testutil {

// Descriptors open in this process.
inline int count_open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n - 1; // the directory's own descriptor
}

// bytes -> "04 d0 04 00".
inline std::string hex(const std::vector<std::uint8_t> &bytes)
{
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        out += b;
    }
    return out;
}

} // namespace testutil
