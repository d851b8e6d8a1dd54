// The text view of a decoded code: its bytes read as the symbol meant them
// and shown in the terminal's charset, the charset named. Under the ECI
// protocol (the AIM identifier's modifier says so) each part in the charset
// its designator names, the designators shown apart; without ECI, valid
// UTF-8 with a multi-byte character is UTF-8, else the charset given with
// --charset, else ISO-8859-1 (Shift_JIS for a QR Code whose bytes hold
// 80-9F and are Shift_JIS). The app layer's Barcode.getText() reads by the
// same rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace scanctl {

// " ; text "中文" (GB18030)", " ; text "Ж" (UTF-8, ECI 26)",
// " ; text "AéZ" (ISO-8859-1, ECI 3) "AщZ" (ISO-8859-5, ECI 7)" for a code
// with a byte above 7F or ECIs; "" for a code of ASCII alone, which its
// quoted bytes show already. aim: the code type's identifier (nullptr when
// none is known); one in front of the data is taken first. charset: the
// app's charset for codes without ECI ("" for none). Characters the
// terminal cannot show are written \uXXXX.
std::string text_view(const char *aim, std::span<const std::uint8_t> data, const std::string &charset);

// The same for a terminal that shows UTF-8 (true) or ASCII alone.
std::string text_view(const char *aim, std::span<const std::uint8_t> data, const std::string &charset, bool utf8);

// Whether this system can read a charset of that name (--charset).
bool charset_known(const std::string &name);

} // namespace scanctl
