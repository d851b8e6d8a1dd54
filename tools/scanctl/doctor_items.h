// What came on the data port, as the doctor reads it: the packets, codes
// and unreadable bytes of a wait, which family they look like, the answer to
// a family's request, and the acknowledgements the engine awaits.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "decode.h"
#include "families.h"

namespace scanctl::doctor_items {

// The items' lines, "; " between them.
std::string lines_of(const std::vector<Decoded> &items);
// A packet or a code among them (not unreadable bytes alone).
bool any_counted(const std::vector<Decoded> &items);
// An SSI packet with a bad checksum among them.
bool any_damaged(const std::vector<Decoded> &items);

// The codes of a list that came unasked (presentation or continuous mode), no
// no-read message among them.
std::vector<Decoded> codes_of(const std::vector<Decoded> &items);

// What answered a request, without the codes that came beside it.
std::vector<Decoded> answer_part(const std::vector<Decoded> &items);

// A damaged PARAM_SEND among them: an answer that came damaged.
bool damaged_answer(const std::vector<Decoded> &items);

// The packets and codes of a list, without the unreadable bytes.
std::vector<Decoded> readable(const std::vector<Decoded> &items);

// "5 unreadable bytes skipped (e1 8b 64 00 f2)", or "" when there were none.
std::string skipped(const std::vector<Decoded> &items);

using families::Family;

// The first family other than `family` that the items look like, or nullptr.
const Family *foreign_family(const Family &family, const std::vector<Decoded> &items);

// Is this that family's answer to its request?
bool is_answer(const Family &family, const std::vector<Decoded> &items);

// The bare and framed codes among the items that the simulated engine in
// this process did not send as they came: damaged in transit. Such codes
// carry no checksum, so on a terminal (no simulated engine) none is found.
std::vector<Decoded> altered_codes(const std::vector<Decoded> &items);

// Acknowledges the SSI packets that want it, so the engine does not send
// them again.
void acknowledge(const std::vector<Decoded> &items);

// The engine's boot-up event (EVENT, code 03) among the items, or nullptr.
const Decoded *boot_up(const std::vector<Decoded> &items);

// "'scanctl doctor --family menu' checks it"
std::string check_with(const Family &family);

// The names of the families a test holds for, other than `but`: "esc and minjie"
template <typename Pred> std::string family_names(Pred keep, const Family *but = nullptr)
{
    std::string out;
    std::size_t n = 0, count = 0;
    for (const Family &f : families::all())
        count += (&f != but && keep(f)) ? 1 : 0;
    for (const Family &f : families::all()) {
        if (&f == but || !keep(f))
            continue;
        ++n;
        out += std::string(n == 1 ? "" : n == count ? " and " : ", ") + std::string(f.name);
    }
    return out;
}

} // namespace scanctl::doctor_items
