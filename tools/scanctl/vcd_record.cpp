/*
 * A VCD timing picture is kept in one process-wide Recording. open creates it and declares the
 * signals; the command hooks write the command text and, on success, the power and trigger lines;
 * bytes_read lays a read's bytes out as UART frames that end at the moment of the read; close
 * writes the file and frees the Recording. Each hook does nothing while g_rec is null, that is
 * before a successful open and after close. Times are microseconds since the Recording was
 * created.
 */
#include "vcd_record.h"

#include <chrono>
#include <cstring>

#include "commands.h"
#include "vcd.h"

namespace scanctl::vcd_record {

namespace {

struct Recording {
    vcd::Writer out;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Signal ids returned by the Writer; -1 until open declares them.
    int power = -1, trigger = -1, tx = -1, command = -1;
};

Recording *g_rec = nullptr;

std::int64_t now()
{
    // nothing is written before close: a read's frames are placed back in time
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_rec->start)
        .count();
}

} // namespace

bool open(const std::string &path, bool with_text, const std::string &version, std::string &err)
{
    g_rec = new Recording;
    // The signals are declared before the file is opened. On failure the Recording is freed, so
    // every hook stays inert.
    g_rec->out.version(version + " timing picture");
    g_rec->power = g_rec->out.wire("power");
    g_rec->trigger = g_rec->out.wire("trigger");
    g_rec->tx = g_rec->out.wire("engine_tx", 1);
    g_rec->command = g_rec->out.text("command");
    if (!g_rec->out.open(path, with_text, err)) {
        delete g_rec;
        g_rec = nullptr;
        return false;
    }
    return true;
}

void command_started(const Invocation &inv)
{
    if (g_rec)
        g_rec->out.set_text(g_rec->command, now(), words(*inv.op));
}

void command_ended(const Invocation &inv, int status)
{
    if (!g_rec)
        return;
    std::int64_t t = now();
    g_rec->out.set_text(g_rec->command, t, "");
    if (status != 0)
        return;
    // A line the row leaves at -1 is not touched.
    const LineEffect &lines = inv.op->lines;
    if (lines.power >= 0)
        g_rec->out.set(g_rec->power, t, lines.power != 0);
    if (lines.trigger >= 0)
        g_rec->out.set(g_rec->trigger, t, lines.trigger != 0);
}

void bytes_read(const std::uint8_t *p, std::size_t n, int baud)
{
    if (!g_rec || n == 0 || baud <= 0)
        return;
    // the bytes were on the line before the read returned them
    auto span = static_cast<std::int64_t>(static_cast<double>(n) * 10 * vcd::bit_us(baud) + 0.5);
    std::int64_t t = now() - span;
    for (std::size_t i = 0; i < n; ++i)
        t = g_rec->out.uart_byte(g_rec->tx, t, p[i], baud);
}

void close()
{
    if (!g_rec)
        return;
    g_rec->out.close(now());
    delete g_rec;
    g_rec = nullptr;
}

} // namespace scanctl::vcd_record
