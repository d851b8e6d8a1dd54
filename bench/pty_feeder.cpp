// Feeds a pseudo-terminal for the Java benchmark, which cannot make one itself.
// Prints the slave's path on the first line of standard output, then:
//   stream  keeps the pty full of the counter pattern;
//   ping    for every line read from standard input writes the next counter
//           byte and prints the CLOCK_MONOTONIC time (ns) taken just before.
// Ends when standard input closes.
#include <csignal>
#include <iostream>
#include <string>

#include "bench_util.h"

using namespace bench;

int main(int argc, char **argv)
{
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "stream" && mode != "ping") {
        std::fprintf(stderr, "usage: %s stream|ping\n", argv[0]);
        return 2;
    }
    Pty pty;
    std::printf("%s\n", pty.slave.c_str());
    std::fflush(stdout);

    if (mode == "stream") {
        std::thread([] {
            char c;
            while (read(STDIN_FILENO, &c, 1) > 0) {
            }
            _exit(0);
        }).detach();
        std::uint64_t pos = 0;
        for (;;) {
            ssize_t n = write(pty.master, pattern() + pos % kPeriod, 4096);
            if (n > 0)
                pos += static_cast<std::uint64_t>(n);
            else if (n < 0 && errno != EINTR)
                die("write pty");
        }
    }

    std::uint8_t next = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::int64_t t0 = now_ns();
        if (write(pty.master, &next, 1) != 1)
            die("write pty");
        ++next;
        std::printf("%lld\n", static_cast<long long>(t0));
        std::fflush(stdout);
    }
    return 0;
}
