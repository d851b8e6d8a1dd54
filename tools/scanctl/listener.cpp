/*
 * Runs a reader thread that passes each chunk read from the channel through the decoder and
 * appends the decoded items to a shared list under mu_, waking any waiter. wait() sleeps on that
 * list in 50 ms steps and ticks the decoder each time so that a held packet is released once the
 * line goes quiet. It finishes the decoder only when it gives up. open() must succeed before the
 * reader exists, and the destructor closes the channel to end the blocked read before it joins.
 */
#include "listener.h"

#include "internal.h"

namespace scanctl {

bool Listener::open(const std::string &path, int baud)
{
    channel_ = tesma_scan_open_fd(path.c_str(), baud, 0);
    if (!channel_)
        return false;
    start_ = now_s();
    reader_ = std::thread([this] { read_loop(); });
    return true;
}

Listener::~Listener()
{
    if (channel_) {
        tesma_scan_close_fd(channel_);
        // Only an open that succeeded started the reader, so the join is guarded by channel_.
        reader_.join();
    }
}

std::vector<Decoded> Listener::wait(std::size_t from, double seconds)
{
    return wait(from, seconds, [](std::span<const Decoded> items) {
        for (const Decoded &d : items)
            if (d.counts())
                return true;
        return false;
    });
}

std::vector<Decoded> Listener::wait(std::size_t from, double seconds,
                                    const std::function<bool(std::span<const Decoded>)> &enough)
{
    std::unique_lock lock(mu_);
    auto done = [&] {
        // Items before `from` never count, and a reader that has ended satisfies any wait.
        return ended_ || (from < items_.size() && enough(std::span<const Decoded>(items_).subspan(from)));
    };
    const double until = now_s() + seconds;
    while (!done() && now_s() < until) {
        cv_.wait_for(lock, std::chrono::milliseconds(50));
        std::vector<Decoded> given_up;
        decoder_.tick(now_s() - start_, given_up);
        items_.insert(items_.end(), given_up.begin(), given_up.end());
    }
    // Reached only on timeout with the reader still running: a partly received packet is then
    // emitted as it stands.
    if (!done()) {
        std::vector<Decoded> rest;
        decoder_.finish(now_s() - start_, rest);
        items_.insert(items_.end(), rest.begin(), rest.end());
    }
    // The min clamps a `from` beyond the list, which gives an empty result.
    return {items_.begin() + static_cast<long>(std::min(from, items_.size())), items_.end()};
}

std::size_t Listener::size()
{
    std::lock_guard lock(mu_);
    return items_.size();
}

bool Listener::hung_up()
{
    std::lock_guard lock(mu_);
    // last_ starts at 1, so this is false until a read returns exactly 0.
    return last_ == 0;
}

long Listener::retries()
{
    std::lock_guard lock(mu_);
    return retries_;
}

void Listener::read_loop()
{
    unsigned char buf[1024];
    for (;;) {
        long retries = 0;
        int n = read_retrying(channel_, buf, sizeof buf, retries);
        std::lock_guard lock(mu_);
        retries_ += retries;
        // A read of 0 or less ends the reader for good; last_ keeps the value so hung_up() can
        // tell a 0 from an error.
        if (n <= 0) {
            last_ = n;
            ended_ = true;
            cv_.notify_all();
            return;
        }
        std::vector<Decoded> got;
        decoder_.feed({buf, static_cast<std::size_t>(n)}, now_s() - start_, got);
        items_.insert(items_.end(), got.begin(), got.end());
        cv_.notify_all();
    }
}

} // namespace scanctl
