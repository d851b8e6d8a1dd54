// What the simulated engine sees in front of it: an entry of its code list
// (SCANSIM_BARCODES) as the data of a code of some symbology, and the
// parameters that govern it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scansim {

// A name an entry may start with (`code_39:ABC-123`): the code type it gives
// the code and the parameter that turns its symbology on or off (-1: none).
struct CodeName {
    const char *name;
    std::uint8_t code_type;
    int enable;
};

// The name before ':' of an entry, or nullopt when it is none of the names:
// the lower-case names of the symbology enables in ssi/parameters.tsv.
std::optional<CodeName> find_code_name(std::string_view name);

// One entry of the code list, read.
struct Code {
    std::string data;     // what the engine sends (before any code identifier)
    std::uint8_t code_type = 0x03;
    int enable = -1;      // the symbology's enable parameter number; -1: none governs it
    std::string symbology; // "Code 39", for the transcript
    bool gs1 = false;      // a GS1 symbology's code (gs1_codes.h): GS1 data
    bool eci = false;      // the symbol holds ECIs (text_codes.h): data is its content
    std::string eci_form{}; // the data as sent under the ECI protocol
};

// `NAME:DATA` with a known NAME: DATA as a code of that symbology, its text
// in a charset or with ECIs where DATA says so (text_codes.h). Anything
// else (no ':', or a part before it that is no name, as in https://...) is
// the data whole, its symbology guessed from its shape: 13, 8 or 12 digits
// EAN-13, EAN-8, UPC-A; else Code 128.
Code read_code(const std::string &entry);

// The AIM identifier ("]C0") an engine sends in front of a code of this
// type; nullptr where none is known.
const char *aim_identifier(std::uint8_t code_type);

// The value a parameter has at power-on when nothing was stored: the
// table's default; where the table says unknown, this engine's choice
// (symbology enables on, trigger mode level, everything else 0); -1 for a
// number the table does not hold.
int power_on_value(int number);

// Every parameter number the table holds, ascending.
const std::vector<std::uint16_t> &table_numbers();

} // namespace scansim
