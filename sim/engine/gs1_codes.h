// GS1 codes in the engine's code list (SCANSIM_BARCODES): an entry written
// NAME:DATA with a GS1 symbology's name is sent with that symbology's SSI
// code type, and <GS> in DATA stands for the byte 0x1D (the FNC1 separator
// as a reader passes it on).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scansim {

// One code of the list as the engine sends it.
struct Gs1Code {
    std::uint8_t type; // SSI code type: 0x0F GS1-128, 0xC1 GS1 DataMatrix, 0xC2 GS1 QR, 0x32 GS1 DataBar Expanded
    std::string data;  // DATA with each <GS> made 0x1D
};

// The code of an entry "gs1_128:...", "gs1_datamatrix:...", "gs1_qr:...",
// "gs1_databar_expanded:..."; nullopt for any other entry.
std::optional<Gs1Code> gs1_code(const std::string &entry);

} // namespace scansim
