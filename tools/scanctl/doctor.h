// The doctor's run, shared by its files: doctor.cpp walks the devices, the
// power, the command port and the family's request; doctor_trigger.cpp the
// trigger and the codes it yields.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "doctor_items.h"
#include "doctor_settings.h"
#include "internal.h"
#include "listener.h"

namespace scanctl::doctor_run {

enum Verdict {
    kWorks = 0,
    kDeviceMissing = 3,
    kNotPowered = 4,
    kCommandPortClosed = 5,
    kCtsNever = 6,
    kWrongFamily = 7,
    kSilent = 8,
    kNoCode = 9,
    kHungUp = 10,
    kSetNotToRead = 11,
};

// "  ok    what" or "  FAIL  what"
void step(bool ok, const std::string &what);
// a line under a step
void note(const std::string &what);
// "verdict: text (exit N)"; returns N
int verdict(Verdict v, const std::string &text);

using namespace doctor_items;

// The doctor's run, step by step.
class Doctor {
public:
    explicit Doctor(const Invocation &inv)
        : inv_(inv), fam_(*inv.family), family_(fam_.name), path_(inv.path.empty() ? data_port_path() : inv.path)
    {
    }

    int run();

private:
    // 1. the devices open
    int devices();

    // 2. power on, with the evidence of a failure as `power on` shows it
    int power();

    // 3. the command port opens
    int command_port();

    // Sends a family's request; its outcome, and what came within 1.5 s.
    struct Asked {
        Outcome sent;
        std::vector<Decoded> came;
    };
    Asked ask(const Family &family);

    int hung_up(const std::string &when);

    void retries_note();

    // 4. and 5. a request that changes nothing, its CTS wait and its answer
    int answer();

    // Asks the engine to send its last packet again (CMD_NAK, cause resend);
    // what came until `enough` held.
    std::vector<Decoded> resend(const std::function<bool(std::span<const Decoded>)> &enough);

    // The SSI engine's settings that decide whether it reads, asked at once.
    void read_settings();

    // Families that never answer: a request of each family that answers,
    // which such an engine ignores; an answer names the family it is.
    int probe_other_families();

    static bool answers(const Family &f) { return f.answer != families::Answer::None; }

    // Another family's request got its answer: the engine is of that family.
    int answers_other(const Family &other, const std::vector<Decoded> &came);

    // What family the engine that sent these codes may be, for a verdict.
    std::string looks_like(const std::vector<Decoded> &code);

    // The trigger: for menu-command and DM30 engines their serial trigger
    // command (which only they take), else the trigger line.
    std::vector<Decoded> press(bool by_command, std::string &failed, const Family *command_family = nullptr);

    // The family among those with a serial trigger command (menu, dm30),
    // other than this one, whose command the engine takes, or nullptr. The
    // trigger line reads codes for every family, so only this tells an
    // engine of those families from an ESC-command or minjie one.
    const Family *takes_trigger_command();

    int takes_other_trigger(const Family &other);

    // 6. a trigger press yields a code
    int trigger();

    // A code (or packets) came after the press.
    int code_came(const std::string &what, const std::vector<Decoded> &got);

    const Invocation &inv_;
    const Family &fam_;
    const std::string family_; // its name
    const std::string path_;
    Listener port_;
    bool answered_ = false;    // the family's request got its answer
    bool cts_missed_ = false;  // its CTS never came
    bool noise_only_ = false;  // only unreadable bytes came after it
    long reported_retries_ = 0;
    std::size_t power_from_ = 0; // items on the data port before the power went on
    doctor_settings::Settings settings_;   // the SSI engine's, when it told them
    std::vector<Decoded> unprompted_;      // codes that came without a press
    int resent_ = 0;                       // damaged packets that came whole when asked again
};

} // namespace scanctl::doctor_run
