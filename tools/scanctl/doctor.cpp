// doctor: walks the path a command takes, step by step, and names the first
// step that fails with its likely cause. Each verdict has its exit code.
#include "doctor.h"

#include <cstdio>

namespace scanctl {

namespace doctor_run {

// Prints one step of the walk as "ok" or "FAIL" padded to five columns, then the step's text. It
// flushes at once so each step shows up in order as it happens, even when out() is a file or a
// pipe.
void step(bool ok, const std::string &what)
{
    std::fprintf(out(), "  %-5s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(out());
}

// Indents by eight spaces, which matches step's two spaces, five-column mark and one space. A note
// therefore lines up under the text of the step it explains.
void note(const std::string &what)
{
    std::fprintf(out(), "        %s\n", what.c_str());
    std::fflush(out());
}

// The Verdict's value is both printed and returned as the exit code, so every verdict maps to
// exactly one exit code. Each failing stage ends with `return verdict(...)`.
int verdict(Verdict v, const std::string &text)
{
    std::fprintf(out(), "verdict: %s (exit %d)\n", text.c_str(), static_cast<int>(v));
    std::fflush(out());
    return v;
}

// Each stage returns -1 to go on, or an exit code (>= 0) to stop there. The order matters: the
// devices must open before power on, the engine must be powered before its command port is judged,
// and the answer must come before the trigger is tried. trigger()'s result is the exit code when
// all earlier stages pass.
int Doctor::run()
{
    std::fprintf(out(), "doctor: family %s (%s), data port %s at %d baud\n", family_.c_str(),
                 inv_.family_given ? "from --family" : "the default; --family names another", path_.c_str(),
                 inv_.baud);
    if (int v = devices(); v >= 0)
        return v;
    if (int v = power(); v >= 0)
        return v;
    if (int v = command_port(); v >= 0)
        return v;
    if (int v = answer(); v >= 0)
        return v;
    return trigger();
}

// 1. the devices open
int Doctor::devices()
{
    bool gpio_ok = false;
    std::string gpio = look_at_device(dev::kGpio, gpio_ok);
    step(gpio_ok, device_name(dev::kGpio) + " " + gpio);
    if (!gpio_ok)
        return verdict(kDeviceMissing, "the GPIO device " + gpio);
    tap::begin();
    // errno is cleared first so that a stale value is not reported as the open's cause. It is
    // copied right after the open, before tap::end() or any later call can change it.
    errno = 0;
    bool port_ok = port_.open(path_, inv_.baud);
    const int open_errno = errno;
    tap::Record rec = tap::end();
    if (!port_ok) {
        // The port is looked at again after the failure. If it opens now, the fault lay in setting
        // it up (for example the baud rate), and the verdict says so instead of repeating the
        // look's description.
        bool opens = false;
        std::string why = look_at_device(path_, opens);
        step(false, "data port " + path_ + " could not be opened and set up at " + std::to_string(inv_.baud) +
                        " baud" + (open_errno ? ": " + errno_text(open_errno) : "") + "; now it " + why);
        for (const std::string &c : failure_causes(rec, kNoDevice))
            note(c);
        return verdict(kDeviceMissing,
                       "the data port " + path_ + (opens ? " opens but cannot be set up" : " " + why));
    }
    step(true, "data port " + path_ + " opens");
    return -1;
}

// 2. power on, with the evidence of a failure as `power on` shows it
int Doctor::power()
{
    Invocation none;
    // Marks where the data port's items stand before power on. answer() later waits from this
    // point to find a boot-up event sent while the engine powered up.
    power_from_ = port_.size();
    const Outcome o = observe([](const Invocation &) { return tesma_scan_powerOn(); }, none);
    if (o.rc != 0) {
        step(false, "power on: tesma_scan_powerOn returned " + std::to_string(o.rc));
        for (const std::string &c : failure_causes(o.rec, kGpioDevice))
            note(c);
        // When the library's own open of the GPIO device failed, the device is looked at again. If
        // it opens now, the verdict calls the fault passing or the device held by another process,
        // not missing.
        if (gpio_open_failed(o.rec)) {
            bool opens = false;
            std::string now = look_at_device(dev::kGpio, opens);
            return verdict(kDeviceMissing,
                           "the library could not open the GPIO device " + std::string(dev::kGpio) +
                               (o.rec.errno_after ? ": " + errno_text(o.rec.errno_after) : "") + "; now it " +
                               now + (opens ? " (a passing fault, or another process held it)" : ""));
        }
        return verdict(kNotPowered, "not powered: the power line could not be set");
    }
    // The power-on time is shown to the millisecond: 0.1234 s prints as " (0.123 s)".
    char took[64];
    std::snprintf(took, sizeof took, " (%.3f s)", o.took_s);
    step(true, std::string("power on") + took);
    return -1;
}

// 3. the command port opens
int Doctor::command_port()
{
    // The command port is only looked at here, not opened. A failure to send on it shows up in
    // answer().
    bool uart_ok = false;
    std::string uart = look_at_device(dev::kUart, uart_ok);
    step(uart_ok, "command port " + std::string(dev::kUart) + " " + uart);
    if (!uart_ok)
        return verdict(kCommandPortClosed, "the command port " + std::string(dev::kUart) + " " + uart);
    return -1;
}

Doctor::Asked Doctor::ask(const Family &family)
{
    // Only items that arrive after this position count as the answer. The wait ends as soon as the
    // answer is among them, or after 1.5 s. Codes read on the way are kept in unprompted_.
    std::size_t from = port_.size();
    Asked a{observe(family.request, inv_), {}};
    if (a.sent.rc == 0) {
        // codes may come unasked before the answer (presentation mode):
        // the wait goes on until the answer is among them
        a.came = port_.wait(from, 1.5, [&](std::span<const Decoded> items) {
            return is_answer(family, {items.begin(), items.end()});
        });
        acknowledge(a.came);
        const std::vector<Decoded> codes = codes_of(a.came);
        unprompted_.insert(unprompted_.end(), codes.begin(), codes.end());
    }
    return a;
}

int Doctor::hung_up(const std::string &when)
{
    step(false, "the data port hung up " + when + ": tesma_scan_read returned 0 (end of data)");
    return verdict(kHungUp, "the data port hung up: a pulled cable or a dropped carrier (the port reads end "
                            "of data); plug it in again and reopen the port");
}

void Doctor::retries_note()
{
    // Reports only the retries since the last note. If retries() is 3 and 1 was already reported,
    // the note says "2 times" and reported_retries_ becomes 3.
    if (long n = port_.retries(); n > reported_retries_) {
        note("tesma_scan_read returned -2 " + std::to_string(n - reported_retries_) +
             (n - reported_retries_ == 1 ? " time" : " times") +
             " (the port flagged a condition, or a signal came); read again, as the library allows");
        reported_retries_ = n;
    }
}

// 4. and 5. a request that changes nothing, its CTS wait and its answer
int Doctor::answer()
{
    // A family that never answers cannot be probed with its own request. Such families go straight
    // to asking the families that do answer.
    if (fam_.answer == families::Answer::None)
        return probe_other_families();
    const char *const what = fam_.request_what;
    // Only packet engines send boot-up events. The short 0.05 s wait looks at what has already
    // arrived since power on.
    if (fam_.packets) {
        // an engine with boot-up events on says when it is ready
        std::vector<Decoded> since = port_.wait(power_from_, 0.05);
        if (const Decoded *b = boot_up(since)) {
            step(true, "the engine says it booted: " + b->line);
            acknowledge({*b});
        }
    }
    Asked a = ask(fam_);
    // A boot-up event during the wait with no answer means the request came too early. It is asked
    // once more, and a replaces the first attempt.
    if (const Decoded *b = boot_up(a.came); b && !is_answer(fam_, a.came)) {
        // it booted while the request waited: the request came too early
        note("the engine booted while " + std::string(what) + " waited (" + b->line + "): asked again");
        a = ask(fam_);
    }
    // every line and modem request of the call that failed is a step
    // that failed, also when the call went on and returned 0
    for (const tap::DeviceCall &c : a.sent.rec.failed)
        step(false, std::string(what) + ": " + (step_name(c).empty() ? "a device request" : step_name(c)) +
                        " failed: " + errno_text(c.err));
    if (a.sent.rc != 0 || !a.sent.rec.failed.empty()) {
        // This is marked ok when the call returned 0 yet a device request inside it failed. The
        // verdict below still fails the walk in that case.
        step(a.sent.rc == 0, std::string(what) + " returned " + std::to_string(a.sent.rc));
        for (const std::string &c : failure_causes(a.sent.rec, kUartDevice))
            note(c);
        if (!a.sent.rec.failed.empty()) {
            const tap::DeviceCall &first = a.sent.rec.failed.front();
            const std::string name = step_name(first).empty() ? "a device request" : step_name(first);
            // The first failed device request decides the verdict. If it was on the GPIO device, a
            // control line could not be set (not powered); otherwise the command port failed.
            return first.path == dev::kGpio
                       ? verdict(kNotPowered, "a control line could not be set: the first step that "
                                              "failed is " + name + " on the GPIO device")
                       : verdict(kCommandPortClosed, "the command port failed a step: the first that failed "
                                                     "is the " + name + " on " + std::string(dev::kUart));
        }
        return verdict(kCommandPortClosed, "the request could not be sent on the command port");
    }
    // Kept for the verdict: an engine that answers although CTS never came points to unwired
    // flow-control lines.
    cts_missed_ = a.sent.cts.never();
    step(!cts_missed_, a.sent.cts.handshakes ? a.sent.cts.text() : std::string(what) + " made no CTS wait");
    retries_note();
    if (port_.hung_up())
        return hung_up(std::string("after ") + what);
    answered_ = is_answer(fam_, a.came);
    if (!answered_ && fam_.packets && any_damaged(a.came)) {
        // a damaged packet is asked for again, as the app's link does:
        // a resend that arrives whole was line noise in passing
        std::vector<Decoded> again = resend([&](std::span<const Decoded> items) {
            return is_answer(fam_, {items.begin(), items.end()});
        });
        // Counts as answered only when the resend itself holds the answer with no damaged packet.
        // Otherwise the resend's items are added to the first ones for the diagnosis below.
        answered_ = is_answer(fam_, again) && !any_damaged(again);
        if (answered_) {
            step(false, std::string("bytes came after ") + what + ", but no good answer: " + lines_of(a.came));
            a.came = again;
        } else {
            a.came.insert(a.came.end(), again.begin(), again.end());
        }
    }
    if (answered_ && damaged_answer(a.came)) {
        // the engine sent it again on its own (no acknowledgement came)
        // or when asked: whole the second time
        if (resent_ == 0)
            ++resent_;
        note("a damaged packet came first; its resend came whole");
    }
    if (answered_) {
        step(true, std::string("the engine answers ") + what + ": " + lines_of(answer_part(a.came)));
        if (std::string s = skipped(a.came); !s.empty())
            note(s);
        if (cts_missed_)
            return verdict(kCtsNever, "CTS never came, yet the engine answered: the RTS/CTS lines are not "
                                      "wired, or the engine does not use flow control");
        if (fam_.packets)
            read_settings();
        return -1;
    }
    // The causes are tried from the most specific to the least: a damaged packet, then bytes that
    // look like another family's, then any packet or code at all. Only when none of these apply is
    // it plain silence.
    if (any_damaged(a.came)) {
        step(false, std::string("bytes came after ") + what + ", but no good answer: " + lines_of(a.came));
        return verdict(kWrongFamily, "a damaged SSI packet (checksum BAD): line noise or a wrong baud rate");
    }
    if (const Family *f = foreign_family(fam_, a.came)) {
        step(false, std::string("bytes came after ") + what + ", but no answer of the " + family_ +
                        " family: " + lines_of(a.came));
        return verdict(kWrongFamily, "wrong family: these bytes look like a " + std::string(f->name) +
                                         " engine's; " + check_with(*f));
    }
    if (any_counted(a.came)) {
        step(false, std::string("bytes came after ") + what + ", but no answer of the " + family_ +
                        " family: " + lines_of(a.came));
        return verdict(kWrongFamily, "wrong family or baud rate (bytes came, but not this family's)");
    }
    step(false, std::string("no answer to ") + what + " within 1.5 s" +
                    (a.came.empty() ? "" : "; " + skipped(a.came)));
    // Records that bytes came but none counted as a packet or code, so only noise was seen so far.
    // The asks of other families below can set it too.
    noise_only_ = !a.came.empty();
    // the other families that answer: an answer names the engine
    for (const Family &other : families::all()) {
        if (&other == &fam_ || other.answer == families::Answer::None)
            continue;
        Asked b = ask(other);
        if (port_.hung_up())
            return hung_up(std::string("after ") + other.request_what);
        if (b.sent.rc == 0 && is_answer(other, b.came))
            return answers_other(other, b.came);
        noise_only_ = noise_only_ || !b.came.empty();
    }
    return -1;
}

// Asks the engine to send its last packet again (CMD_NAK, cause resend);
// what came until `enough` held.
std::vector<Decoded> Doctor::resend(const std::function<bool(std::span<const Decoded>)> &enough)
{
    const std::size_t from = port_.size();
    // A failure to send the CMD_NAK gives an empty list. resent_ is left unchanged.
    if (donack(1) != 0)
        return {};
    std::vector<Decoded> got = port_.wait(from, 1.5, enough);
    acknowledge(got);
    // Only a resend that satisfies `enough` with no damaged packet counts toward resent_.
    const bool whole = enough(got) && !any_damaged(got);
    note(std::string("asked for the damaged packet again (CMD_NAK, resend): ") +
         (whole ? "it came whole" : got.empty() ? "nothing came" : "it came damaged again"));
    if (whole)
        ++resent_;
    return got;
}

// The SSI engine's settings that decide whether it reads, asked at once.
void Doctor::read_settings()
{
    const std::vector<std::uint8_t> list = doctor_settings::request();
    const std::size_t from = port_.size();
    tap::begin();
    // The device-call record is dropped: a failure here only adds a note and does not end the
    // walk.
    const int rc = getProperties(list.data(), static_cast<int>(list.size()));
    (void)tap::end();
    if (rc != 0) {
        note("the settings could not be asked: getProperties returned " + std::to_string(rc));
        return;
    }
    std::vector<Decoded> came = port_.wait(from, 1.5, doctor_settings::answered);
    acknowledge(came);
    const std::vector<Decoded> codes = codes_of(came);
    unprompted_.insert(unprompted_.end(), codes.begin(), codes.end());
    // settings_.known decides whether the settings are shown as a passing step or as a note that
    // nothing is known.
    settings_ = doctor_settings::read(came);
    if (settings_.known)
        step(true, "the engine's settings: " + settings_.summary);
    else
        note("no answer to the settings request: the doctor cannot tell how the engine is set");
}

// Families that never answer: a request of each family that answers,
// which such an engine ignores; an answer names the family it is.
int Doctor::probe_other_families()
{
    const std::string answering = family_names(answers);
    step(true, family_ + " engines never answer requests; a request of " + answering +
                   " tells those families apart");
    // Such an engine ignores every request, so silence to all of them is the expected result. An
    // answer to any one names the engine's family.
    for (const Family &other : families::all()) {
        if (!answers(other))
            continue;
        Asked a = ask(other);
        retries_note();
        if (port_.hung_up())
            return hung_up(std::string("after ") + other.request_what);
        if (a.sent.rc == 0 && is_answer(other, a.came))
            return answers_other(other, a.came);
    }
    step(true, "no answer to a request of " + answering + ", as a " + family_ + " engine does");
    return -1;
}

// Another family's request got its answer: the engine is of that family.
int Doctor::answers_other(const Family &other, const std::vector<Decoded> &came)
{
    // Always a failed step with a kWrongFamily verdict. check_with(other) adds how to check it as
    // that family.
    step(false, std::string("the engine answers ") + other.request_what + ": " + lines_of(readable(came)));
    return verdict(kWrongFamily, "wrong family: the engine answers " + std::string(other.name) +
                                     " requests, so it is not of the " + family_ + " family; " +
                                     check_with(other));
}
} // namespace doctor_run

// A fresh Doctor is built for each invocation; its walk's exit code is returned unchanged.
int run_doctor(const Invocation &inv)
{
    doctor_run::Doctor doctor(inv);
    return doctor.run();
}

} // namespace scanctl
