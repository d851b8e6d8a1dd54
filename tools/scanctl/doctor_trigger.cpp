// doctor: the trigger step, and what the codes it yields say about the
// engine's family and the line.
#include "doctor.h"

#include <cstdio>

namespace scanctl::doctor_run {

// What family the engine that sent these codes may be, for a verdict.
std::string Doctor::looks_like(const std::vector<Decoded> &code)
{
    if (const Family *f = foreign_family(fam_, code))
        return "its codes look like a " + std::string(f->name) + " engine's; " + check_with(*f);
    const Family *first = nullptr;
    for (const Family &f : families::all())
        if (!answers(f) && first == nullptr)
            first = &f;
    return "an engine of a family that never answers requests (" +
           family_names([](const Family &f) { return !answers(f); }) + "); " + check_with(*first) +
           " (and the others)";
}

// The trigger: for menu-command and DM30 engines their serial trigger
// command (which only they take), else the trigger line.
std::vector<Decoded> Doctor::press(bool by_command, std::string &failed, const Family *command_family)
{
    const int type = (command_family ? *command_family : fam_).trigger_type;
    std::size_t from = port_.size();
    tap::begin();
    int rc = by_command ? triggerCmd(0, type) : tesma_scan_trigger_down();
    tap::Record rec = tap::end();
    if (rc != 0) {
        failed = std::string(by_command ? "triggerCmd" : "tesma_scan_trigger_down") + " returned " +
                 std::to_string(rc);
        for (const std::string &c : failure_causes(rec, by_command ? kUartDevice : kGpioDevice))
            failed += "; " + c;
        return {};
    }
    std::vector<Decoded> got = port_.wait(from, inv_.timeout_s);
    if (by_command)
        triggerCmd(1, type);
    else
        tesma_scan_trigger_up();
    acknowledge(got);
    return got;
}

// The family among those with a serial trigger command (menu, dm30),
// other than this one, whose command the engine takes: "" for none. The
// trigger line reads codes for every family, so only this tells an
// engine of those families from an ESC-command or minjie one.
const Family *Doctor::takes_trigger_command()
{
    for (const Family &other : families::all()) {
        if (&other == &fam_ || other.trigger_type == 0)
            continue;
        std::string failed;
        std::vector<Decoded> got = press(true, failed, &other);
        if (failed.empty() && any_counted(got)) {
            step(true, "the " + std::string(other.name) + " trigger command yields: " +
                           lines_of(readable(got)));
            return &other;
        }
    }
    return nullptr;
}

int Doctor::takes_other_trigger(const Family &other)
{
    return verdict(kWrongFamily, "wrong family: the engine takes the " + std::string(other.name) +
                                     " trigger command, so it is not of the " + family_ + " family; " +
                                     check_with(other));
}

// 6. a trigger press yields a code
int Doctor::trigger()
{
    const bool by_command = fam_.trigger_type != 0;
    const std::string what = by_command ? "the " + family_ + " trigger command" : std::string("a trigger press");
    std::string failed;
    std::vector<Decoded> code = press(by_command, failed);
    if (!failed.empty()) {
        step(false, what + ": " + failed);
        return by_command ? verdict(kCommandPortClosed, "the trigger command could not be sent")
                          : verdict(kNotPowered, "the trigger line could not be set");
    }
    retries_note();
    char waited[32];
    std::snprintf(waited, sizeof waited, "%g s", inv_.timeout_s);
    // a no-read message is the engine saying it read nothing
    bool no_read = false;
    for (auto it = code.begin(); it != code.end();)
        if (doctor_settings::is_no_read(*it)) {
            no_read = true;
            it = code.erase(it);
        } else {
            ++it;
        }
    if (any_counted(code))
        return code_came(what, code);
    // presentation and continuous modes read without a press: the codes
    // that came meanwhile are its codes
    if (!unprompted_.empty())
        return code_came("the engine, without a trigger press,", unprompted_);
    if (port_.hung_up())
        return hung_up("after " + what);
    if (by_command) {
        // not taken: does the trigger line read a code?
        step(false, "nothing came within " + std::string(waited) + " of " + what +
                        (code.empty() ? "" : "; " + skipped(code)));
        std::vector<Decoded> line_code = press(false, failed);
        if (failed.empty() && any_counted(line_code)) {
            step(true, "a trigger press yields: " + lines_of(readable(line_code)));
            if (const Family *other = takes_trigger_command())
                return takes_other_trigger(*other);
            auto line_only = [](const Family &f) { return !answers(f) && f.trigger_type == 0; };
            const Family *first = nullptr;
            for (const Family &f : families::all())
                if (line_only(f) && first == nullptr)
                    first = &f;
            return verdict(kWrongFamily, "wrong family: the engine reads codes on the trigger line but "
                                         "ignores the " + family_ + " trigger command, so it is not of the " +
                                         family_ + " family; " + family_names(line_only) +
                                         " engines read that way (" + check_with(*first) + ")");
        }
        code.insert(code.end(), line_code.begin(), line_code.end());
    } else if (no_read) {
        step(false, what + " brings only the no-read message NR: the engine tried and read nothing" +
                        (code.empty() ? "" : "; " + skipped(code)));
    } else {
        step(false, "nothing readable came within " + std::string(waited) + " of " + what +
                        (code.empty() ? "" : "; " + skipped(code)));
    }
    if (!code.empty() || noise_only_)
        return verdict(kWrongFamily, "only unreadable bytes came: a wrong baud rate, or line noise");
    if (cts_missed_)
        return verdict(kNotPowered, "not powered or asleep: no CTS, no answer, no code");
    if (answered_) {
        if (std::string why = doctor_settings::set_not_to_read(settings_, doctor_settings::simulated_mode());
            !why.empty())
            return verdict(kSetNotToRead, "the engine is set not to read: " + why);
        if (no_read)
            return verdict(kNoCode, "no code from a trigger press: the engine read nothing (its no-read "
                                    "message NR came): nothing readable in front of the window");
        return verdict(kNoCode, "no code from a trigger press: nothing in front of the window, or the "
                                "trigger line is not wired");
    }
    if (!answers(fam_))
        return verdict(kSilent, "engine silent: no code came on the data port (wrong port, no engine "
                                "behind it, or the trigger line is not wired)");
    return verdict(kSilent, "engine silent: nothing came on the data port (wrong port, or no engine behind "
                            "it)");
}

// A code (or packets) came after the press.
int Doctor::code_came(const std::string &what, const std::vector<Decoded> &got)
{
    std::vector<Decoded> code = got;
    const Family *foreign = foreign_family(fam_, code);
    bool damaged = any_damaged(code);
    if (damaged && fam_.packets) {
        std::vector<Decoded> again = resend([](std::span<const Decoded> items) {
            for (const Decoded &d : items)
                if (!d.code.empty() && d.checksum_ok)
                    return true;
            return false;
        });
        if (any_counted(again) && !any_damaged(again)) {
            step(false, what + " brings a damaged packet: " + lines_of(readable(code)));
            code = again;
            damaged = false;
        }
    }
    // a code read is a code read: the step is ok whatever the family
    step(!damaged, what + " yields: " + lines_of(readable(code)));
    if (std::string s = skipped(code); !s.empty())
        note(s);
    if (damaged)
        return verdict(kWrongFamily, "a damaged SSI packet (checksum BAD): line noise or a wrong baud rate");
    if (const std::vector<Decoded> altered = altered_codes(code); !altered.empty()) {
        step(false, "not what the simulated engine sent: " + lines_of(altered));
        return verdict(kWrongFamily, "a damaged code: its bytes are not the ones the engine sent (a bare code "
                                     "has no checksum): line noise or a wrong baud rate");
    }
    if (foreign)
        return verdict(kWrongFamily, "wrong family: the engine reads codes, but they come as a " +
                                         std::string(foreign->name) + " engine sends them; " +
                                         check_with(*foreign));
    if (fam_.trigger_type == 0 && !(answers(fam_) && answered_)) {
        // codes on the trigger line: an engine that takes a trigger
        // command is of that family
        if (const Family *other = takes_trigger_command())
            return takes_other_trigger(*other);
    }
    if (answers(fam_) && !answered_)
        return verdict(kWrongFamily, "wrong family: the engine reads codes but does not answer " + family_ +
                                         " requests; " + looks_like(code));
    if (resent_ > 0)
        return verdict(kWorks, "the engine works, " + std::to_string(resent_) + " damaged packet" +
                                   (resent_ == 1 ? "" : "s") + " resent: line noise in passing");
    return verdict(kWorks, "the engine works");
}
} // namespace scanctl::doctor_run
