// doctor: walks the path a command takes, step by step, and names the first
// step that fails with its likely cause. Each verdict has its exit code.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "decode.h"
#include "internal.h"
#include "nativeqscanner.h"

namespace scanctl {

namespace {

enum Verdict {
    kWorks = 0,
    kDeviceMissing = 3,
    kNotPowered = 4,
    kCommandPortClosed = 5,
    kCtsNever = 6,
    kWrongFamily = 7,
    kSilent = 8,
    kNoCode = 9,
};

// The data port, read on a thread of its own while the doctor drives the
// engine; what comes is decoded as it comes.
class Listener {
public:
    bool open(const std::string &path, int baud)
    {
        channel_ = tesma_scan_open_fd(path.c_str(), baud, 0);
        if (!channel_)
            return false;
        start_ = now_s();
        reader_ = std::thread([this] { read_loop(); });
        return true;
    }

    ~Listener()
    {
        if (channel_) {
            tesma_scan_close_fd(channel_); // wakes the reader, as closeSerialFd does
            reader_.join();
        }
    }

    // Waits up to seconds for a packet or code after the first `from` items;
    // returns the items since `from` (those that came by then, and a little
    // more for a packet's rest).
    std::vector<Decoded> wait(std::size_t from, double seconds)
    {
        std::unique_lock lock(mu_);
        auto has_one = [&] {
            for (std::size_t i = from; i < items_.size(); ++i)
                if (items_[i].counts())
                    return true;
            return false;
        };
        cv_.wait_for(lock, std::chrono::duration<double>(seconds), has_one);
        // bytes that came but made no whole packet yet: give them a moment
        if (!has_one() && pending_)
            cv_.wait_for(lock, std::chrono::milliseconds(300), has_one);
        if (!has_one()) {
            std::vector<Decoded> rest;
            decoder_.finish(now_s() - start_, rest);
            items_.insert(items_.end(), rest.begin(), rest.end());
            pending_ = false;
        }
        return {items_.begin() + static_cast<long>(std::min(from, items_.size())), items_.end()};
    }

    std::size_t size()
    {
        std::lock_guard lock(mu_);
        return items_.size();
    }

private:
    void read_loop()
    {
        unsigned char buf[1024];
        for (;;) {
            int n = tesma_scan_read(channel_, buf, sizeof buf);
            if (n <= 0)
                return;
            std::lock_guard lock(mu_);
            std::vector<Decoded> got;
            decoder_.feed({buf, static_cast<std::size_t>(n)}, now_s() - start_, got);
            items_.insert(items_.end(), got.begin(), got.end());
            pending_ = got.empty();
            cv_.notify_all();
        }
    }

    scan_channel *channel_ = nullptr;
    std::thread reader_;
    std::mutex mu_;
    std::condition_variable cv_;
    Decoder decoder_;
    std::vector<Decoded> items_;
    bool pending_ = false;
    double start_ = 0;
};

void step(bool ok, const std::string &what)
{
    std::fprintf(out(), "  %-5s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(out());
}

void note(const std::string &what)
{
    std::fprintf(out(), "        %s\n", what.c_str());
    std::fflush(out());
}

int verdict(Verdict v, const std::string &text)
{
    std::fprintf(out(), "verdict: %s (exit %d)\n", text.c_str(), static_cast<int>(v));
    std::fflush(out());
    return v;
}

std::string lines_of(const std::vector<Decoded> &items)
{
    std::string out;
    for (const Decoded &d : items)
        out += (out.empty() ? "" : "; ") + d.line;
    return out;
}

bool any_counted(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.counts())
            return true;
    return false;
}

// Are these this family's answer to its request?
bool is_answer(const std::string &family, const std::vector<Decoded> &items)
{
    for (const Decoded &d : items) {
        if (family == "ssi" && d.kind == Decoded::Kind::Ssi && d.checksum_ok &&
            (d.opcode == 0xC6 || d.opcode == 0xD0 || d.opcode == 0xD1))
            return true;
        if (family == "zdw" && d.kind == Decoded::Kind::Text)
            return true;
    }
    return false;
}

// Acknowledges the SSI packets that want it, so the engine does not send
// them again.
void acknowledge(const std::string &family, const std::vector<Decoded> &items)
{
    if (family != "ssi")
        return;
    for (const Decoded &d : items)
        if (d.kind == Decoded::Kind::Ssi && d.checksum_ok && (d.opcode == 0xC6 || d.opcode == 0xF3))
            doack();
}

// The trigger step: press, wait for a code, release.
std::vector<Decoded> press_trigger(Listener &port, double wait_s, std::string &failed)
{
    std::size_t from = port.size();
    tap::begin();
    int rc = tesma_scan_trigger_down();
    tap::Record rec = tap::end();
    if (rc != 0) {
        failed = "tesma_scan_trigger_down returned " + std::to_string(rc);
        for (const std::string &c : failure_causes(rec, {}))
            failed += "; " + c;
        return {};
    }
    std::vector<Decoded> got = port.wait(from, wait_s);
    tesma_scan_trigger_up();
    return got;
}

} // namespace

int run_doctor(const Invocation &inv)
{
    const std::string &family = inv.family;
    const std::string path = inv.path.empty() ? data_port_path() : inv.path;
    const bool answers = family == "ssi" || family == "zdw";
    std::fprintf(out(), "doctor: %s engine, data port %s at %d baud\n", family.c_str(), path.c_str(), inv.baud);

    // 1. the devices open
    bool gpio_ok = false;
    std::string gpio = look_at_device("/dev/ominigp", gpio_ok);
    step(gpio_ok, "GPIO device /dev/ominigp " + gpio);
    if (!gpio_ok)
        return verdict(kDeviceMissing, "the GPIO device " + gpio);
    Listener port;
    tap::begin();
    bool port_ok = port.open(path, inv.baud);
    tap::Record port_rec = tap::end();
    if (!port_ok) {
        bool opens = false;
        std::string why = look_at_device(path, opens);
        step(false, "data port " + path + " could not be opened and set up at " + std::to_string(inv.baud) +
                        " baud; now it " + why);
        return verdict(kDeviceMissing, "the data port " + path + (opens ? " opens but cannot be set up" : " " + why));
    }
    step(true, "data port " + path + " opens");

    // 2. power on
    tap::begin();
    double t0 = now_s();
    int rc = tesma_scan_powerOn();
    tap::Record rec = tap::end();
    if (rc != 0) {
        step(false, "power on: tesma_scan_powerOn returned " + std::to_string(rc));
        for (const std::string &c : failure_causes(rec, {}))
            note(c);
        return verdict(kNotPowered, "not powered: the power line could not be set");
    }
    char took[64];
    std::snprintf(took, sizeof took, " (%.3f s)", now_s() - t0);
    step(true, std::string("power on") + took);

    // 3. the command port opens
    bool uart_ok = false;
    std::string uart = look_at_device("/dev/ttyHSL1", uart_ok);
    step(uart_ok, "command port /dev/ttyHSL1 " + uart);
    if (!uart_ok)
        return verdict(kCommandPortClosed, "the command port /dev/ttyHSL1 " + uart);

    // 4. and 5. a request that changes nothing, its CTS wait and its answer
    std::vector<Decoded> answer;
    bool cts_missed = false;
    if (!answers) {
        step(true, "CTS and an answer: " + family + " engines never answer; on to the trigger");
    } else {
        std::size_t from = port.size();
        const std::uint8_t param[] = {0x8A};
        tap::begin();
        t0 = now_s();
        rc = family == "ssi" ? getProperties(param, 1) : dogetzdwversion();
        rec = tap::end();
        std::string what = family == "ssi" ? "getProperties(8a)" : "dogetzdwversion";
        if (rc != 0) {
            step(false, what + " returned " + std::to_string(rc));
            for (const std::string &c : failure_causes(rec, {"/dev/ttyHSL1"}))
                note(c);
            return verdict(kCommandPortClosed, "the request could not be sent on the command port");
        }
        std::string cts = cts_summary(rec);
        cts_missed = cts.find("never") != std::string::npos;
        step(!cts_missed, cts.empty() ? what + " made no CTS wait" : cts);
        answer = port.wait(from, 1.5);
        acknowledge(family, answer);
        if (is_answer(family, answer)) {
            step(true, "the engine answers " + what + ": " + lines_of(answer));
            if (cts_missed)
                return verdict(kCtsNever, "CTS never came, yet the engine answered: the RTS/CTS lines are not "
                                          "wired, or the engine does not use flow control");
        } else if (any_counted(answer) || !answer.empty()) {
            step(false, "bytes came after " + what + ", but no answer of the " + family + " family: " + lines_of(answer));
            for (const Decoded &d : answer)
                if (d.kind == Decoded::Kind::Ssi && !d.checksum_ok)
                    return verdict(kWrongFamily, "a damaged SSI packet (checksum BAD): line noise or a wrong baud rate");
            return verdict(kWrongFamily, "wrong family or baud rate (bytes came, but not this family's)");
        } else {
            step(false, "no answer to " + what + " within 1.5 s");
        }
    }

    // 6. a trigger press yields a code
    std::string failed;
    std::vector<Decoded> code = press_trigger(port, inv.timeout_s, failed);
    if (!failed.empty()) {
        step(false, "trigger press: " + failed);
        return verdict(kNotPowered, "the trigger line could not be set");
    }
    acknowledge(family, code);
    char waited[32];
    std::snprintf(waited, sizeof waited, "%g s", inv.timeout_s);
    const bool answered = !answers || is_answer(family, answer);
    if (any_counted(code)) {
        bool foreign = false;
        for (const Decoded &d : code)
            foreign = foreign || (family != "ssi" && d.kind == Decoded::Kind::Ssi) || !d.checksum_ok;
        step(!foreign && answered, "a trigger press yields: " + lines_of(code));
        if (foreign)
            return verdict(kWrongFamily, "wrong family or baud rate (bytes came, but not this family's)");
        if (!answered)
            return verdict(kWrongFamily, "wrong family or baud rate: the engine reads codes but does not answer " +
                                             family + " requests");
        return verdict(kWorks, "the engine works");
    }
    step(false, "nothing came within " + std::string(waited) + " of a trigger press");
    if (cts_missed)
        return verdict(kNotPowered, "not powered or asleep: no CTS, no answer, no code");
    if (answered && answers)
        return verdict(kNoCode, "no code from a trigger press: nothing in front of the window, or the trigger "
                                "line is not wired");
    return verdict(kSilent, "engine silent: nothing came on the data port (wrong port, or no engine behind it)");
}

} // namespace scanctl
