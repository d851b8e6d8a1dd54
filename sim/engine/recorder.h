// The simulated engine's timing picture (SCANSIM_VCD=FILE): a VCD file with
// the control lines as one-bit wires (power, wake, trigger, rts, cts), the
// engine's receive and transmit lines as UART bit streams at the engine's
// baud rate (engine_rx: what the command port took; engine_tx: what the
// engine sent on the data port), and string signals that name the steps
// (command: the host's command; packet: what the engine sent; fault: an
// injected fault taking effect). GTKWave shows all of it, sigrok's VCD import
// the wires (PulseView's UART decoder the bytes).
//
// On the desk a write drains at once; on a UART it takes its bytes' time. So
// the picture places whatever follows a command (RTS dropping, the wake line
// released, the engine's answer) after the command's last bit.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "protocol.h"
#include "vcd.h"

namespace scansim {

class Recorder {
public:
    // Creates the file; with_text false leaves the string signals out. False
    // with err set when it cannot.
    bool open(const std::string &path, bool with_text, std::string &err);
    // Writes what is still held back and closes the file (also at destruction).
    void close();
    ~Recorder() { close(); }

    void line(int line, int level); // power 98, wake 66, trigger 62
    void rts(bool up);
    void cts(bool up);
    void rx(const std::uint8_t *bytes, std::size_t n, int baud, const std::string &what);
    void tx(const Bytes &bytes, int baud, const std::string &what);
    void fault(const std::string &what);

private:
    std::int64_t now_locked();
    void text_span(int signal, std::int64_t from, std::int64_t to, const std::string &what);

    std::mutex mu_;
    vcd::Writer out_;
    std::chrono::steady_clock::time_point start_{};
    std::int64_t host_busy_until_ = 0; // the last command's last bit
    int power_ = -1, wake_ = -1, trigger_ = -1, rts_ = -1, cts_ = -1, rx_ = -1, tx_ = -1;
    int command_ = -1, packet_ = -1, fault_ = -1;
};

} // namespace scansim
