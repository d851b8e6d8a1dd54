// The engine families' table. See families.h.
#include "families.h"

#include "facts.h"
#include "nativeqscanner.h"

namespace scanctl::families {

namespace {

// Row order matters: all() hands the rows out in this order and the help lists them that way, the
// first row is default_family(), and it is also of_packets()'s fallback. Fields a row leaves out
// keep Family's defaults: answer None, trigger_type 0 (the trigger line) and prefix_len 0 (bare
// codes).
constexpr Family kFamilies[] = {
    {.name = "ssi",
     .title = "SSI engines:",
     .packets = true,
     .answer = Answer::SsiPacket,
     .request_what = "getProperties(8a)",
     .request = [](const Invocation &) {
         // The request names one parameter, the trigger mode, so getProperties gets this one-byte
         // array and the count 1.
         const std::uint8_t param[] = {ssi::kTriggerModeParam};
         return getProperties(param, 1);
     },
     .told_by = "answers a parameter request with an SSI packet (length, opcode, source, status, data, "
                "checksum)"},
    {.name = "menu",
     .title = "menu-command engines:",
     .plain_writes = true,
     .trigger_type = 3,
     .framing = {.line = "menu code (02 5c 80 ... 03 04)",
                 .name = "menu code",
                 .prefix = {0x02, 0x5C, 0x80},
                 .prefix_len = 3,
                 .suffix = {0x03, 0x04},
                 .suffix_len = 2},
     .told_by = "takes the menu trigger command (type 3); after 'menu defaults' its codes come as "
                "02 5c 80 ... 03 04"},
    {.name = "dm30",
     .title = "DM30 engines:",
     .plain_writes = true,
     .trigger_type = 5,
     .framing = {.line = "DM30 code (02 5c 80 5c 89 03 ... 04)",
                 .name = "DM30 code",
                 .prefix = {0x02, 0x5C, 0x80, 0x5C, 0x89, 0x03},
                 .prefix_len = 6,
                 .suffix = {0x04},
                 .suffix_len = 1},
     .told_by = "takes the DM30 trigger command (type 5); after 'dm30 defaults' its codes come as "
                "02 5c 80 5c 89 03 ... 04"},
    {.name = "esc",
     .title = "ESC-command engines:",
     .plain_writes = true,
     .told_by = "answers no request and takes no trigger command: bare codes on the trigger line "
                "(its bytes are a minjie engine's)"},
    {.name = "zdw",
     .title = "zdw engines:",
     .answer = Answer::Text,
     .request_what = "dogetzdwversion",
     .request = [](const Invocation &) { return dogetzdwversion(); },
     .told_by = "answers the version request with a line of text"},
    {.name = "minjie",
     .title = "minjie engines:",
     .told_by = "answers no request and takes no trigger command: bare codes on the trigger line "
                "(its bytes are an ESC-command engine's)"},
};

} // namespace

std::span<const Family> all() { return kFamilies; }

const Family &default_family() { return kFamilies[0]; }

const Family &of_packets()
{
    // Returns the first row with packets set, which is "ssi". That is also row 0, so the fallback
    // gives the same row.
    for (const Family &f : kFamilies)
        if (f.packets)
            return f;
    return kFamilies[0];
}

const Family *find(std::string_view name)
{
    // Names compare exactly and case matters: "SSI" or an empty name finds nothing and gives
    // nullptr.
    for (const Family &f : kFamilies)
        if (f.name == name)
            return &f;
    return nullptr;
}

namespace {
// Kept rows are counted first so the loop knows which one comes last. Nothing goes before the
// first name, " or " before the last and ", " before the others. With all six rows this gives
// "ssi, menu, dm30, esc, zdw or minjie". With one kept row the n == 1 case wins, so the result is
// the bare name.
template <typename Pred> std::string listed(Pred keep)
{
    std::string out;
    std::size_t n = 0, count = 0;
    for (const Family &f : kFamilies)
        count += keep(f) ? 1 : 0;
    for (const Family &f : kFamilies) {
        if (!keep(f))
            continue;
        ++n;
        out += std::string(n == 1 ? "" : n == count ? " or " : ", ") + std::string(f.name);
    }
    return out;
}
} // namespace

std::string names()
{
    return listed([](const Family &) { return true; });
}

std::string trigger_names()
{
    // Unlike listed(), this joins with ", " only. It keeps the rows whose trigger_type is not 0,
    // which are menu (3) and dm30 (5), giving "menu, dm30".
    std::string out;
    for (const Family &f : kFamilies)
        if (f.trigger_type != 0)
            out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

} // namespace scanctl::families
