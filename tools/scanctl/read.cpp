// read and monitor: the data port opened as an app opens it, read until a
// count, a number of packets, a timeout or Ctrl-C, and shown decoded or raw.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "decode.h"
#include "internal.h"
#include "text_view.h"
#include "vcd_record.h"
#include "nativeqscanner.h"

namespace scanctl {

namespace {

// The options read, monitor and doctor share: PATH and --NAME VALUE or
// --NAME=VALUE; flags take no value. allowed lists the options of the command.
bool port_options(const Args &args, Invocation &inv, std::string &err, const std::vector<std::string> &allowed)
{
    // A word not starting with -- is the PATH, allowed once. --NAME=VALUE splits at the first =,
    // and the name part must be in allowed. --raw is the only flag, so --raw=x is taken as --raw;
    // every other option takes the text after = or else the next word, even one that starts with
    // --.
    bool have_path = false;
    auto allows = [&](const std::string &a) {
        for (const std::string &o : allowed)
            if (o == a)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool has_value = false;
        if (a.rfind("--", 0) != 0) {
            if (have_path) {
                err = "unexpected argument '" + a + "'";
                return false;
            }
            inv.path = a;
            have_path = true;
            continue;
        }
        std::size_t eq = a.find('=');
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            has_value = true;
        }
        if (!allows(a)) {
            err = "unknown option '" + a + "'";
            return false;
        }
        if (a == "--raw") {
            inv.raw = true;
            continue;
        }
        if (!has_value) {
            if (i + 1 >= args.size()) {
                err = a + " needs a value";
                return false;
            }
            value = args[++i];
        }
        long v;
        // The baud must read as 0 to 4000000 and be one for which getBaudrate does not give a
        // negative result.
        if (a == "--baud") {
            if (!parse_number(value, 0, 4000000, v) || getBaudrate(static_cast<int>(v)) < 0) {
                err = "'" + value + "' is not a baud rate the data port supports";
                return false;
            }
            inv.baud = static_cast<int>(v);
        } else if (a == "--count" || a == "--packets") {
            // Both take 1 to 2^30.
            if (!parse_number(value, 1, 1L << 30, v)) {
                err = a + " wants a number " + (a == "--count" ? "of bytes" : "of packets") + " from 1 up, not '" +
                      value + "'";
                return false;
            }
            (a == "--count" ? inv.count : inv.packets) = v;
        } else if (a == "--charset") {
            if (!charset_known(value)) {
                err = "--charset: this system cannot read the charset '" + value + "'";
                return false;
            }
            inv.charset = value;
        } else if (a == "--family") {
            inv.family = families::find(value);
            if (inv.family == nullptr) {
                err = "--family wants " + families::names() + ", not '" + value + "'";
                return false;
            }
            inv.family_given = true;
        } else if (!parse_seconds(value, inv.timeout_s)) {
            err = a + " wants seconds greater than 0, not '" + value + "'";
            return false;
        }
    }
    // Checked after all options, so their order does not matter.
    if (inv.count && inv.packets) {
        err = "--count and --packets do not go together";
        return false;
    }
    return true;
}

} // namespace

bool read_args(const Args &args, Invocation &inv, std::string &err)
{
    return port_options(args, inv, err, {"--baud", "--count", "--packets", "--timeout", "--raw", "--charset"});
}

bool monitor_args(const Args &args, Invocation &inv, std::string &err)
{
    // A monitor ending at its --duration does not fail.
    inv.timeout_fails = false;
    return port_options(args, inv, err, {"--baud", "--packets", "--duration", "--raw", "--charset"});
}

bool doctor_args(const Args &args, Invocation &inv, std::string &err)
{
    // Defaults set before parsing, so the options override them.
    inv.family = &families::default_family();
    inv.timeout_s = 3;
    return port_options(args, inv, err, {"--baud", "--family", "--wait"});
}

namespace {

// Hex and ASCII, 16 bytes a line.
void print_hex(const std::uint8_t *p, std::size_t n)
{
    // 16 bytes a line; in the ASCII column bytes 0x20 to 0x7e show as themselves and others as a
    // dot.
    for (std::size_t off = 0; off < n; off += 16) {
        std::size_t k = std::min<std::size_t>(16, n - off);
        std::string h = hex(p + off, k);
        std::string a;
        for (std::size_t i = 0; i < k; ++i)
            a += (p[off + i] >= 0x20 && p[off + i] < 0x7F) ? static_cast<char>(p[off + i]) : '.';
        std::fprintf(out(), "  %-47s  |%s|\n", h.c_str(), a.c_str());
    }
}

// Prints one read as it came: a time stamp, then hex and ASCII.
void print_chunk(double t, const std::uint8_t *p, std::size_t n)
{
    std::fprintf(out(), "[+%.3f s] %zu byte%s\n", t, n, n == 1 ? "" : "s");
    print_hex(p, n);
    std::fflush(out());
}

// Prints what a read completed: each packet or code with its time and bytes.
void print_decoded(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items) {
        std::fprintf(out(), "[+%.3f s] %s\n", d.t, d.line.c_str());
        print_hex(d.bytes.data(), d.bytes.size());
    }
    std::fflush(out());
}

// "2 packets or codes (CMD_ACK, PARAM_SEND), 1 bad checksum"
std::string summary(const std::vector<Decoded> &all)
{
    long counted = 0, bad = 0;
    std::string names;
    for (const Decoded &d : all) {
        // Only items whose counts() is true are counted; up to eight names are listed, then ",
        // ..." once.
        if (!d.counts())
            continue;
        ++counted;
        bad += d.checksum_ok ? 0 : 1;
        if (counted <= 8)
            names += (names.empty() ? "" : ", ") + d.name;
        else if (counted == 9)
            names += ", ...";
    }
    std::string out = std::to_string(counted) + (counted == 1 ? " packet or code" : " packets or codes");
    if (counted)
        out += " (" + names + ")";
    if (bad)
        out += ", " + std::to_string(bad) + (bad == 1 ? " bad checksum" : " bad checksums");
    return out;
}

// Nothing at all came: the causes look alike from here.
void no_bytes_hint(long total)
{
    // Only when not one byte came.
    if (total == 0)
        std::fprintf(err(), "scanctl:   nothing came: 'scanctl doctor' tells an engine without power from CTS that "
                            "never comes, a wrong family and a silent engine\n");
}

} // namespace

// Reads again on every -2, counting it, and returns any other result as it is. A -2 that came back
// within 5 ms is followed by a pause that doubles from 1 ms up to 100, so a run of immediate -2s
// waits 1, 2, 4, ..., 64, 100, 100 ms; a -2 after a longer wait resets the pause.
int read_retrying(scan_channel *channel, unsigned char *buf, int size, long &retries)
{
    int pause_ms = 0;
    for (;;) {
        const double called = now_s();
        const int n = tesma_scan_read(channel, buf, size);
        if (n != -2)
            return n;
        ++retries;
        // a -2 after a real wait (a signal) is harmless; one that comes back
        // at once gets a growing pause, so a failing port is not spun on
        if (now_s() - called >= 0.005) {
            pause_ms = 0;
            continue;
        }
        pause_ms = pause_ms == 0 ? 1 : std::min(100, pause_ms * 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
}

int run_read(const Invocation &inv)
{
    const std::string name = words(*inv.op);
    const std::string path = inv.path.empty() ? data_port_path() : inv.path;
    // The open runs between tap::begin and tap::end, and the record goes to failure_causes when
    // the open fails.
    tap::begin();
    scan_channel *channel = tesma_scan_open_fd(path.c_str(), inv.baud, 0);
    tap::Record rec = tap::end();
    if (channel == nullptr) {
        std::fprintf(err(), "scanctl: %s: failed at tesma_scan_open_fd: %s could not be opened and set up at %d baud\n",
                     name.c_str(), path.c_str(), inv.baud);
        bool opens = false;
        std::fprintf(err(), "scanctl:   now %s %s\n", path.c_str(), look_at_device(path, opens).c_str());
        for (const std::string &line : failure_causes(rec, kNoDevice))
            std::fprintf(err(), "scanctl:   %s\n", line.c_str());
        return kExitFailed;
    }

    // Ctrl-C and the timeout reach a watcher thread, which closes the channel:
    // the blocked read wakes up as an app's reader does on closeSerialFd.
    sigset_t stop_signals, old_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before the watcher thread starts, so the thread inherits the mask and SIGINT and
    // SIGTERM arrive only through the signalfd; the old mask is restored on each return path
    // below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, &old_mask);
    int sig_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
    int done_pipe[2];
    // On failure the channel is closed and the old mask restored before returning.
    if (sig_fd < 0 || pipe2(done_pipe, O_CLOEXEC) != 0) {
        std::fprintf(err(), "scanctl: %s: cannot set up the stop signals: %s\n", name.c_str(), std::strerror(errno));
        tesma_scan_close_fd(channel);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        return kExitFailed;
    }
    // ended_by is written from both threads, hence atomic; kByCount stands for every ordinary end,
    // including a packet count reached in the watcher.
    enum { kByCount, kBySignal, kByTimeout, kByError };
    std::atomic<int> ended_by{kByCount};
    // Set by the watcher before it closes the channel, so the reader can tell the -1 of that close
    // from a failed read.
    std::atomic<bool> closing{false};
    const double start = now_s();
    // -1 means no deadline.
    const double deadline = inv.timeout_s > 0 ? start + inv.timeout_s : -1;
    // the decoder and what it gave, shared with the watcher, which gives a
    // started packet up once the line has been quiet for the packet gap
    std::mutex mu;
    Decoder decoder;
    decoder.set_charset(inv.charset);
    std::vector<Decoded> all;
    long counted = 0;
    // Runs under mu from either thread; counted adds only items whose counts() is true, and in raw
    // mode items are kept for the summary but not printed.
    auto show = [&](const std::vector<Decoded> &items) {
        for (const Decoded &d : items)
            counted += d.counts() ? 1 : 0;
        all.insert(all.end(), items.begin(), items.end());
        if (!inv.raw)
            print_decoded(items);
    };
    std::thread watcher([&] {
        // Waits on the signal fd and on the pipe the reader writes when it ends.
        pollfd p[2] = {{sig_fd, POLLIN, 0}, {done_pipe[0], POLLIN, 0}};
        for (;;) {
            int wait_ms = 50;
            // 50 ms at most, less as the deadline nears, rounded to the nearest ms and never
            // negative.
            if (deadline > 0)
                wait_ms = std::min(wait_ms, std::max(0, static_cast<int>((deadline - now_s()) * 1000 + 0.5)));
            int r = poll(p, 2, wait_ms);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                if (deadline > 0 && now_s() >= deadline) {
                    ended_by = kByTimeout;
                    break;
                }
                // A quiet 50 ms: the decoder gets a tick to give up a packet whose rest never
                // came, which may reach the --packets count.
                std::lock_guard lock(mu);
                std::vector<Decoded> items;
                decoder.tick(now_s() - start, items);
                show(items);
                if (inv.packets && counted >= inv.packets)
                    break; // the packet given its rest was the last one wanted
                continue;
            }
            if (p[0].revents & POLLIN) {
                signalfd_siginfo info;
                (void)!read(sig_fd, &info, sizeof info); // taken: it must not fire once unblocked
                ended_by = kBySignal;
            }
            // A signal, the reader's end or a poll error all end the watcher.
            break;
        }
        // However the watcher ended, it closes the channel, which wakes a reader still blocked in
        // tesma_scan_read.
        closing = true;
        tesma_scan_close_fd(channel);
    });

    std::fprintf(err(), "reading %s at %d baud%s\n", path.c_str(), inv.baud,
                 inv.count || inv.packets || deadline > 0 ? "" : " (Ctrl-C to stop)");
    long total = 0;
    int reads = 0;
    int last = 0;
    long retries = 0;
    unsigned char buf[4096];
    for (;;) {
        // Each chunk is recorded, printed raw if asked, and fed to the decoder under mu; the loop
        // ends on a result of 0 or less, or when --count bytes or --packets items have come.
        last = read_retrying(channel, buf, sizeof buf, retries);
        if (last <= 0)
            break;
        vcd_record::bytes_read(buf, static_cast<std::size_t>(last), inv.baud);
        ++reads;
        total += last;
        const double t = now_s() - start;
        const auto n = static_cast<std::size_t>(last);
        std::lock_guard lock(mu);
        if (inv.raw)
            print_chunk(t, buf, n);
        std::vector<Decoded> items;
        decoder.feed({buf, n}, t, items);
        show(items);
        if ((inv.count && total >= inv.count) || (inv.packets && counted >= inv.packets))
            break;
    }
    // -1 is the close unless nobody closed: then the port's read failed
    if (last == 0 || (last == -1 && !closing))
        ended_by = kByError;
    (void)!write(done_pipe[1], "x", 1);
    // The pipe write wakes the watcher, which closes the channel; the descriptors are closed only
    // after it has joined.
    watcher.join();
    close(sig_fd);
    close(done_pipe[0]);
    close(done_pipe[1]);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    // what is left when the read ends: a packet cut short, a code without CR
    std::vector<Decoded> rest;
    // The watcher has joined, so the decoder is used here without mu.
    decoder.finish(now_s() - start, rest);
    show(rest);

    std::fprintf(err(), "%s: %ld byte%s in %d read%s: %s, %.3f s\n", name.c_str(), total, total == 1 ? "" : "s",
                 reads, reads == 1 ? "" : "s", summary(all).c_str(), now_s() - start);
    // retries counts every -2 that read_retrying read again after.
    if (retries > 0)
        std::fprintf(err(), "%s: tesma_scan_read returned -2 (the wait was interrupted or the port flagged a "
                            "condition) %ld time%s; read again each time\n",
                     name.c_str(), retries, retries == 1 ? "" : "s");
    // An end of data, or a failed read that no close caused, fails whatever else happened.
    if (ended_by == kByError) {
        std::fprintf(err(), "scanctl: %s: failed at tesma_scan_read (returned %d: %s)\n", name.c_str(), last,
                     last == 0 ? "the port reported end of data: it hung up (a pulled cable, a dropped carrier)"
                               : "reading the port failed");
        return kExitFailed;
    }
    // A timeout fails only when timeout_fails holds and the --count or --packets target was not
    // met; monitor's --duration and a read with no target end in success, with the hint when
    // nothing came.
    if (ended_by == kByTimeout && inv.timeout_fails && inv.count && total < inv.count) {
        std::fprintf(err(), "scanctl: %s: timed out after %g s with %ld of %ld bytes from %s\n", name.c_str(),
                     inv.timeout_s, total, inv.count, path.c_str());
        no_bytes_hint(total);
        return kExitFailed;
    }
    if (ended_by == kByTimeout && inv.timeout_fails && inv.packets && counted < inv.packets) {
        std::fprintf(err(), "scanctl: %s: timed out after %g s with %ld of %ld packets or codes from %s\n",
                     name.c_str(), inv.timeout_s, counted, inv.packets, path.c_str());
        no_bytes_hint(total);
        return kExitFailed;
    }
    if (ended_by == kByTimeout)
        no_bytes_hint(total);
    return kExitOk;
}

} // namespace scanctl
