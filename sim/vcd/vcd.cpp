/*
 * Records signal levels into a VCD file. Signals are declared with wire() and text() before open()
 * writes the header and the time-0 dump. After that, set, set_text and uart_byte queue changes in
 * pending_, keyed by time. flush_before and close write them in time order, with a time stamp only
 * where it differs from written_, the last one written. A change added for a time before written_
 * is moved up to it, so the file never goes back in time.
 */
#include "vcd.h"

#include <cerrno>
#include <cstring>

namespace vcd {

namespace {

// VCD identifiers: printable characters from '!' on, base 94.
std::string make_id(std::size_t n)
{
    // Digits go least significant first: n = 0 gives "!", n = 93 gives "~", and n = 94 gives "!"
    // followed by '"'.
    std::string id;
    do {
        id += static_cast<char>('!' + n % 94);
        n /= 94;
    } while (n > 0);
    return id;
}

} // namespace

// A non-positive baud gives 0; uart_byte returns before calling this for such a rate.
double bit_us(int baud) { return baud > 0 ? 1e6 / baud : 0; }

Writer::~Writer() { close(); }

int Writer::wire(const std::string &name, int initial)
{
    signals_.push_back(Signal{name, false, initial, make_id(signals_.size()), 0});
    return static_cast<int>(signals_.size() - 1);
}

int Writer::text(const std::string &name)
{
    signals_.push_back(Signal{name, true, -1, make_id(signals_.size()), 0});
    return static_cast<int>(signals_.size() - 1);
}

bool Writer::open(const std::string &path, bool with_text, std::string &err)
{
    file_ = std::fopen(path.c_str(), "we");
    if (file_ == nullptr) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    with_text_ = with_text;
    std::fprintf(file_, "$version %s $end\n$timescale 1 us $end\n$scope module scan $end\n", version_.c_str());
    for (const Signal &s : signals_) {
        if (s.is_text && !with_text_)
            continue;
        // GTKWave's extension for string-valued signals; every other signal is one bit
        std::fprintf(file_, "$var %s 1 %s %s $end\n", s.is_text ? "string" : "wire", s.id.c_str(), s.name.c_str());
    }
    std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    // Text signals get no initial value, so they show nothing until their first change.
    for (const Signal &s : signals_)
        if (!s.is_text)
            std::fprintf(file_, "%c%s\n", s.initial < 0 ? 'x' : s.initial ? '1' : '0', s.id.c_str());
    std::fprintf(file_, "$end\n");
    std::fflush(file_);
    written_ = 0;
    return true;
}

void Writer::add(std::int64_t t, int signal, std::string value)
{
    if (file_ == nullptr || signal < 0 || static_cast<std::size_t>(signal) >= signals_.size())
        return;
    if (signals_[static_cast<std::size_t>(signal)].is_text && !with_text_)
        return;
    pending_.emplace(t < written_ ? written_ : t, Change{signal, std::move(value)});
}

void Writer::set(int wire, std::int64_t t, bool level) { add(t, wire, level ? "1" : "0"); }

void Writer::set_text(int signal, std::int64_t t, const std::string &value)
{
    std::string v = value;
    for (char &c : v)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = '_';
    add(t, signal, v);
}

std::int64_t Writer::uart_byte(int wire, std::int64_t t, std::uint8_t byte, int baud)
{
    if (wire < 0 || static_cast<std::size_t>(wire) >= signals_.size() || baud <= 0)
        return t;
    Signal &s = signals_[static_cast<std::size_t>(wire)];
    // Starting no earlier than line_free keeps successive bytes on one wire from overlapping.
    std::int64_t start = t > s.line_free ? t : s.line_free;
    double bit = bit_us(baud);
    // start bit, 8 data bits (least significant first), stop bit; a level is
    // written only where it changes
    int level = 1;
    for (int i = 0; i < 10; ++i) {
        // At 9600 baud a bit is about 104.17 us. For byte 0x01 the line goes low at start, high at
        // start+104, low at start+208, and high at start+938 for the stop bit, and line_free
        // becomes start+1042.
        int b = i == 0 ? 0 : i == 9 ? 1 : (byte >> (i - 1)) & 1;
        if (b != level)
            add(start + static_cast<std::int64_t>(i * bit + 0.5), wire, b ? "1" : "0");
        level = b;
    }
    s.line_free = start + static_cast<std::int64_t>(10 * bit + 0.5);
    return s.line_free;
}

void Writer::write_change(const Change &c)
{
    const Signal &s = signals_[static_cast<std::size_t>(c.signal)];
    if (s.is_text)
        std::fprintf(file_, "s%s %s\n", c.value.c_str(), s.id.c_str());
    else
        std::fprintf(file_, "%s%s\n", c.value.c_str(), s.id.c_str());
}

void Writer::flush_before(std::int64_t t)
{
    if (file_ == nullptr)
        return;
    // lower_bound finds the first change at or after t, so only earlier changes are written.
    // Changes at equal times keep the order they were added in.
    auto end = pending_.lower_bound(t);
    for (auto it = pending_.begin(); it != end; ++it) {
        if (it->first != written_) {
            std::fprintf(file_, "#%lld\n", static_cast<long long>(it->first));
            written_ = it->first;
        }
        write_change(it->second);
    }
    pending_.erase(pending_.begin(), end);
    std::fflush(file_);
}

void Writer::close(std::int64_t end)
{
    if (file_ == nullptr)
        return;
    flush_before(INT64_MAX);
    // The closing stamp is written only when it lies past the last one, so the default end of 0
    // adds nothing.
    if (end > written_)
        std::fprintf(file_, "#%lld\n", static_cast<long long>(end));
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace vcd
