// GS1 codes in the engine's code list: see gs1_codes.h.
#include "gs1_codes.h"

#include <string_view>

namespace scansim {

namespace {

struct Gs1Symbology {
    std::string_view name;
    std::uint8_t type; // as ssi/code-types.tsv gives it
};

// An entry's text before its first colon must equal one of these names exactly, with no case
// folding.
constexpr Gs1Symbology kGs1Symbologies[] = {
    {"gs1_128", 0x0F},              // ]C1
    {"gs1_datamatrix", 0xC1},       // ]d2
    {"gs1_qr", 0xC2},               // ]Q3
    {"gs1_databar_expanded", 0x32}, // ]e0
};

constexpr std::string_view kGs = "<GS>";

} // namespace

std::optional<Gs1Code> gs1_code(const std::string &entry)
{
    // Only the first colon splits the entry, so DATA may hold more colons; "gs1_128:01<GS>10"
    // gives type 0x0F and the data "01", 0x1D, "10".
    std::size_t colon = entry.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    std::string_view name(entry.data(), colon);
    for (const Gs1Symbology &s : kGs1Symbologies) {
        if (name != s.name)
            continue;
        Gs1Code code{s.type, {}};
        std::string_view data(entry);
        data.remove_prefix(colon + 1);
        while (!data.empty()) {
            // Each complete "<GS>" becomes one byte; a broken tag such as "<G" is copied byte by
            // byte.
            if (data.substr(0, kGs.size()) == kGs) {
                code.data += '\x1d';
                data.remove_prefix(kGs.size());
            } else {
                code.data += data.front();
                data.remove_prefix(1);
            }
        }
        return code;
    }
    return std::nullopt;
}

} // namespace scansim
