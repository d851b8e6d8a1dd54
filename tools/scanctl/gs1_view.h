// The GS1 view of a decoded code: its element strings in the bracketed form,
// each with a verdict from the GS1 AI table (gs1/gs1-ais.tsv): check digit
// good or BAD, the date it means, a value of the wrong length or characters,
// an AI the table does not know (where the data cannot be split further).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace scanctl {

// " ; GS1 (01)09501101530003 [check digit good] (17)140704 [date 2014-07-04]
// (10)AB-123" for a code that is GS1 data, "" for any other. GS1 data is
// known by its AIM identifier (aim: ]C1, ]e0, ]d2, ]Q3, ]J1; nullptr when
// the code came without one), by an identifier in front of the data, or by a
// GS (0x1D) as first byte. Two-digit years are placed by GS1's century rule
// around year (the current one, as a four-digit number).
std::string gs1_view(const char *aim, std::span<const std::uint8_t> data, int year);

// The same with the current year of the system clock.
std::string gs1_view(const char *aim, std::span<const std::uint8_t> data);

} // namespace scanctl
