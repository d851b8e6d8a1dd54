// Codes whose text is in a character set, with or without ECIs, in the
// engine's code list (SCANSIM_BARCODES). After the symbology's name DATA may
// start with
//   eci=N:TEXT      TEXT in the charset of ECI N, the symbol holding ECI N
//   CHARSET:TEXT    TEXT in CHARSET (gbk, gb18030, shift_jis, big5, euc-kr,
//                   latin1, windows-1251, utf-8), the symbol holding no ECI
// and <eci=N> inside TEXT starts another part in ECI N:
// qr:eci=3:AéZ<eci=7>AщZ. TEXT is UTF-8 as written; <XX XX> are raw bytes
// (hex), taken as they are.
//
// With escape characters (E9) 1 an SSI engine sends a code holding ECIs
// under the ECI protocol: the identifier's ECI modifier, a designator
// (a backslash and six digits) before each part, every backslash of the
// data doubled. With E9 0 (or 2, whose form is not known here) it does not
// send such a code (an error beep).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scansim {

// The parameter escape characters and its value for the ECI protocol.
inline constexpr int kEscapeCharacters = 0xE9;
inline constexpr int kEscapeEci = 1;

struct TextCode {
    std::string content;  // the parts' bytes one after the other: what the symbol holds
    bool eci = false;     // the symbol holds ECIs
    std::string eci_form; // as sent under the ECI protocol (designators, backslashes doubled)
};

// The code of a DATA written as above; nullopt when DATA does not start with
// eci=, <eci= or a charset name and ':' (it is then data as it is), or when
// a charset cannot write TEXT (the reason in *error).
std::optional<TextCode> text_code(std::string_view data, std::string *error = nullptr);

// The AIM identifier a code of this plain identifier gets when it holds
// ECIs: ]Q1 ]Q2, ]Q3 ]Q4, ]d1 ]d4, ]d2 ]d5, ]z0 ]z3, ]z1 ]z4, ]L2 ]L1,
// ]U0 ]U2, ]U1 ]U3, ]h0 ]h1; any other as it is.
std::string eci_identifier(std::string_view aim);

} // namespace scansim
