#include "symbologies.h"

#include <algorithm>
#include <vector>

#include "code_types.h"
#include "gs1_codes.h"
#include "ssi_parameters.h"
#include "text_codes.h"

namespace scansim {

namespace sp = nqs::ssiparams;

// The names come from the parameter table: every symbology enable with a code
// type. Names of codes that are no enable parameter of their own go in front
// of the table's lookup here.
std::optional<CodeName> find_code_name(std::string_view name)
{
    const sp::Parameter *p = sp::find_name(name);
    if (!p || p->code_type < 0)
        return std::nullopt;
    return CodeName{p->name, static_cast<std::uint8_t>(p->code_type), p->number};
}

namespace {

bool all_digits(const std::string &s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint8_t guessed_type(const std::string &data)
{
    if (all_digits(data)) {
        if (data.size() == 13)
            return 0x0B; // EAN-13
        if (data.size() == 8)
            return 0x0A; // EAN-8
        if (data.size() == 12)
            return 0x08; // UPC-A
    }
    return 0x03; // Code 128
}

// The enable parameter whose codes have this type.
int enable_of(std::uint8_t code_type)
{
    for (const sp::Parameter &p : sp::table)
        if (p.code_type == code_type)
            return p.number;
    return -1;
}

std::string symbology_of(std::uint8_t code_type)
{
    const nqs::codetypes::CodeType *t = nqs::codetypes::find(code_type);
    return t ? t->name : "code type " + std::to_string(code_type);
}

} // namespace

Code read_code(const std::string &entry)
{
    Code c;
    if (std::optional<Gs1Code> gs1 = gs1_code(entry)) {
        c.data = gs1->data;
        c.code_type = gs1->type;
        c.enable = enable_of(c.code_type);
        c.symbology = symbology_of(c.code_type);
        c.gs1 = true;
        return c;
    }
    std::size_t colon = entry.find(':');
    std::optional<CodeName> named;
    if (colon != std::string::npos)
        named = find_code_name(std::string_view(entry).substr(0, colon));
    if (named) {
        c.data = entry.substr(colon + 1);
        c.code_type = named->code_type;
        c.enable = named->enable;
        if (std::optional<TextCode> text = text_code(c.data)) {
            c.data = text->content;
            c.eci = text->eci;
            c.eci_form = text->eci_form;
        }
    } else {
        c.data = entry;
        c.code_type = guessed_type(entry);
        c.enable = enable_of(c.code_type);
    }
    c.symbology = symbology_of(c.code_type);
    return c;
}

const char *aim_identifier(std::uint8_t code_type)
{
    const nqs::codetypes::CodeType *t = nqs::codetypes::find(code_type);
    return t ? t->aim : nullptr;
}

int power_on_value(int number)
{
    const sp::Parameter *p = sp::find(number);
    if (!p)
        return -1;
    if (p->default_value >= 0)
        return p->default_value;
    if (p->code_type >= 0)
        return 1; // a symbology whose default no two sources give: on
    return 0;     // trigger mode level, and 0 for the rest
}

const std::vector<std::uint16_t> &table_numbers()
{
    static const std::vector<std::uint16_t> numbers = [] {
        std::vector<std::uint16_t> n;
        for (const sp::Parameter &p : sp::table)
            n.push_back(static_cast<std::uint16_t>(p.number));
        std::sort(n.begin(), n.end());
        return n;
    }();
    return numbers;
}

} // namespace scansim
