// The doctor's data port: read on a thread of its own while the doctor
// drives the engine, what comes decoded as it comes. A -2 is read again; a 0
// is the port hanging up.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "decode.h"
#include "nativeqscanner.h"

namespace scanctl {

class Listener {
public:
    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    // Closes the channel, which wakes the reader, as closeSerialFd does.
    ~Listener();

    // Opens the port as openSerialFd does and starts reading; false when it
    // cannot be opened and set up.
    bool open(const std::string &path, int baud);

    // Waits up to seconds for a packet or code after the first `from` items
    // (or for the port to hang up); returns the items since `from`. A packet
    // begun is given its rest until the line has been quiet for the packet
    // gap; at the end what is left comes out as it is.
    std::vector<Decoded> wait(std::size_t from, double seconds);
    // The same, waiting until `enough` holds for the items since `from`.
    std::vector<Decoded> wait(std::size_t from, double seconds,
                              const std::function<bool(std::span<const Decoded>)> &enough);

    std::size_t size();  // items so far
    bool hung_up();      // the read returned 0
    long retries();      // -2s read again so far

private:
    void read_loop();

    scan_channel *channel_ = nullptr;
    std::thread reader_;
    std::mutex mu_;
    std::condition_variable cv_;
    Decoder decoder_;             // guarded by mu_
    std::vector<Decoded> items_;  // guarded by mu_
    bool ended_ = false;          // guarded by mu_: the reader returned
    int last_ = 1;                // guarded by mu_: the read that ended it
    long retries_ = 0;            // guarded by mu_: -2s read again
    double start_ = 0;            // set before the reader starts
};

} // namespace scanctl
