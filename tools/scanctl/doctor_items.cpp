// What came on the data port, as the doctor reads it. See doctor_items.h.
#include "doctor_items.h"

#include <dlfcn.h>

#include <algorithm>

#include "doctor_settings.h"
#include "internal.h"

namespace scanctl::doctor_items {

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

bool any_damaged(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.kind == Decoded::Kind::Ssi && !d.checksum_ok)
            return true;
    return false;
}

// The codes of a list that came unasked (presentation or continuous mode), no
// no-read message among them.
std::vector<Decoded> codes_of(const std::vector<Decoded> &items)
{
    std::vector<Decoded> out;
    for (const Decoded &d : items)
        if (!d.code.empty() && !doctor_settings::is_no_read(d))
            out.push_back(d);
    return out;
}

// What answered a request, without the codes that came beside it.
std::vector<Decoded> answer_part(const std::vector<Decoded> &items)
{
    std::vector<Decoded> out;
    for (const Decoded &d : items)
        if (d.counts() && d.code.empty())
            out.push_back(d);
    return out;
}

// A damaged PARAM_SEND among them: an answer that came damaged.
bool damaged_answer(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.kind == Decoded::Kind::Ssi && !d.checksum_ok && d.opcode == ssi::kParamSend)
            return true;
    return false;
}

// The packets and codes of a list, without the unreadable bytes.
std::vector<Decoded> readable(const std::vector<Decoded> &items)
{
    std::vector<Decoded> out;
    for (const Decoded &d : items)
        if (d.counts())
            out.push_back(d);
    return out;
}

// "5 unreadable bytes skipped (e1 8b 64 00 f2)", or "" when there were none.
std::string skipped(const std::vector<Decoded> &items)
{
    std::size_t n = 0;
    std::string first;
    for (const Decoded &d : items)
        if (!d.counts()) {
            n += d.bytes.size();
            if (first.empty())
                first = hex(d.bytes.data(), std::min<std::size_t>(d.bytes.size(), 8));
        }
    if (n == 0)
        return "";
    return std::to_string(n) + " unreadable byte" + (n == 1 ? "" : "s") + " skipped (" + first +
           (n > 8 ? " ..." : "") + "): line noise, or a baud rate that is off";
}

const Family *foreign_family(const Family &family, const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.family != nullptr && d.family != &family)
            return d.family;
    return nullptr;
}

bool is_answer(const Family &family, const std::vector<Decoded> &items)
{
    for (const Decoded &d : items) {
        if (family.answer == families::Answer::SsiPacket && d.kind == Decoded::Kind::Ssi && d.checksum_ok &&
            (d.opcode == ssi::kParamSend || d.opcode == ssi::kCmdAck || d.opcode == ssi::kCmdNak))
            return true;
        if (family.answer == families::Answer::Text && d.kind == Decoded::Kind::Text)
            return true;
    }
    return false;
}

std::vector<Decoded> altered_codes(const std::vector<Decoded> &items)
{
    using SentIntact = int (*)(const unsigned char *, unsigned long);
    static const auto sent_intact = reinterpret_cast<SentIntact>(dlsym(RTLD_DEFAULT, "scansim_sent_intact"));
    std::vector<Decoded> out;
    if (sent_intact == nullptr)
        return out;
    for (const Decoded &d : items)
        if ((d.kind == Decoded::Kind::Text || d.kind == Decoded::Kind::Framed) &&
            sent_intact(d.bytes.data(), d.bytes.size()) == 0)
            out.push_back(d);
    return out;
}

// Acknowledges the SSI packets that want it, so the engine does not send
// them again.
void acknowledge(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.kind == Decoded::Kind::Ssi && d.checksum_ok &&
            (d.opcode == ssi::kParamSend || d.opcode == ssi::kDecodeData || d.opcode == ssi::kEvent))
            doack();
}

const Decoded *boot_up(const std::vector<Decoded> &items)
{
    for (const Decoded &d : items)
        if (d.kind == Decoded::Kind::Ssi && d.checksum_ok && d.opcode == ssi::kEvent && d.bytes.size() > 4 &&
            d.bytes[4] == 0x03)
            return &d;
    return nullptr;
}

std::string check_with(const Family &family)
{
    return "'scanctl doctor --family " + std::string(family.name) + "' checks it";
}

} // namespace scanctl::doctor_items
