/*
 * Draws the engine's control lines, UART byte streams and step labels into a VCD writer, timed in
 * microseconds since open(). open() declares every signal and sets the start time, so it comes
 * before any other call. Each method takes the mutex and reads the clock through now_locked(),
 * which also hands older events to the file. Host-side changes are placed no earlier than
 * host_busy_until_, so whatever follows a command starts after its last bit.
 */
#include "recorder.h"

#include <algorithm>

#include "engine.h"

namespace scansim {

bool Recorder::open(const std::string &path, bool with_text, std::string &err)
{
    std::lock_guard lock(mu_);
    power_ = out_.wire("power");
    wake_ = out_.wire("wake");
    trigger_ = out_.wire("trigger");
    rts_ = out_.wire("rts", 0);
    cts_ = out_.wire("cts", 0);
    // The UART lines start at 1, a UART's idle level, so each start bit shows as a fall.
    rx_ = out_.wire("engine_rx", 1);
    tx_ = out_.wire("engine_tx", 1);
    command_ = out_.text("command");
    packet_ = out_.text("packet");
    fault_ = out_.text("fault");
    start_ = std::chrono::steady_clock::now();
    return out_.open(path, with_text, err);
}

void Recorder::close()
{
    std::lock_guard lock(mu_);
    out_.close(now_locked());
}

// Microseconds since the recording began; what is older is written out.
std::int64_t Recorder::now_locked()
{
    std::int64_t t =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
    // Events before t go to the file now; every event placed after this call is at t or later.
    out_.flush_before(t);
    return t;
}

void Recorder::text_span(int signal, std::int64_t from, std::int64_t to, const std::string &what)
{
    out_.set_text(signal, from, what);
    out_.set_text(signal, to, "");
}

void Recorder::line(int line, int level)
{
    std::lock_guard lock(mu_);
    // Line numbers other than the power, wake and trigger lines are ignored.
    int wire = line == kPowerLine ? power_ : line == kWakeLine ? wake_ : line == kTriggerLine ? trigger_ : -1;
    if (wire >= 0)
        out_.set(wire, std::max(now_locked(), host_busy_until_), level != 0);
}

void Recorder::rts(bool up)
{
    std::lock_guard lock(mu_);
    out_.set(rts_, std::max(now_locked(), host_busy_until_), up);
}

void Recorder::cts(bool up)
{
    std::lock_guard lock(mu_);
    out_.set(cts_, std::max(now_locked(), host_busy_until_), up);
}

void Recorder::rx(const std::uint8_t *bytes, std::size_t n, int baud, const std::string &what)
{
    std::lock_guard lock(mu_);
    std::int64_t t = now_locked(), end = t;
    for (std::size_t i = 0; i < n; ++i)
        end = out_.uart_byte(rx_, i == 0 ? t : end, bytes[i], baud);
    if (n > 0)
        text_span(command_, t, end, what);
    host_busy_until_ = end;
}

void Recorder::tx(const Bytes &bytes, int baud, const std::string &what)
{
    std::lock_guard lock(mu_);
    std::int64_t t = std::max(now_locked(), host_busy_until_), end = t;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::int64_t start = end;
        end = out_.uart_byte(tx_, start, bytes[i], baud);
        if (i == 0)
            t = end - static_cast<std::int64_t>(10 * vcd::bit_us(baud) + 0.5); // behind an earlier transmission
    }
    if (!bytes.empty() && !what.empty())
        text_span(packet_, t, end, what);
}

void Recorder::fault(const std::string &what)
{
    std::lock_guard lock(mu_);
    std::int64_t t = now_locked();
    text_span(fault_, t, t + 1000, what);
}

} // namespace scansim
