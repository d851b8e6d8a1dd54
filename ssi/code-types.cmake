# The SSI code-type table (ssi/code-types.tsv) turned into code at build time.
#
# Included from a CMakeLists.txt it gives two functions:
#   nqs_code_types_header(target)  an INTERFACE target whose users get
#                                  #include "code_types.h" (namespace
#                                  nqs::codetypes: CodeType, table, find)
#   nqs_code_types_java(var)       the generated android/decode/SsiCodeTypes.java
#                                  (package-private) in var, made by a custom
#                                  command of the calling directory
# Run as a script it writes one of them:
#   cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P code-types.cmake
# Either way the table is checked first: five tab-separated fields per row,
# types ascending and unique, AIM identifiers of the form ]<char><modifier>.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/nqs_tsv_table.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(NQS_CODE_TYPES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  get_filename_component(NQS_CODE_TYPES_TABLE ${CMAKE_CURRENT_LIST_DIR}/code-types.tsv ABSOLUTE)

  function(nqs_code_types_header target)
    nqs_tsv_header(${target} ${NQS_CODE_TYPES_SCRIPT} ${NQS_CODE_TYPES_TABLE} code-types-include/code_types.h)
  endfunction()

  function(nqs_code_types_java var)
    nqs_tsv_java(java ${NQS_CODE_TYPES_SCRIPT} ${NQS_CODE_TYPES_TABLE} code-types-src/android/decode/SsiCodeTypes.java)
    set(${var} ${java} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- script mode: read and check the table ----------------------------------
nqs_tsv_rows(table_rows)
list(LENGTH table_rows count)
set(rows "")
set(previous -1)
foreach(row IN LISTS table_rows)
  nqs_tsv_fields("${row}" 5 "type, symbology, aim, uncertain, notes" type name aim uncertain)
  nqs_tsv_unescape(name)
  string(REPLACE "<rbracket>" "]" aim "${aim}")
  if(NOT type MATCHES "^0x[0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "${where}: type '${type}' is not a byte written 0xNN")
  endif()
  math(EXPR value "${type}")
  if(value LESS_EQUAL previous)
    message(FATAL_ERROR "${where}: type ${type} out of order or twice (rows ascend)")
  endif()
  set(previous ${value})
  if(name STREQUAL "" OR name STREQUAL "-")
    message(FATAL_ERROR "${where}: type ${type} has no symbology name")
  endif()
  if(NOT aim STREQUAL "-" AND NOT aim MATCHES "^][A-Za-z][0-9A-Za-z]$")
    message(FATAL_ERROR "${where}: AIM identifier '${aim}' is not ] + code character + modifier (or - for none)")
  endif()
  if(NOT uncertain MATCHES "^(yes|no)$")
    message(FATAL_ERROR "${where}: uncertain is '${uncertain}', want yes or no")
  endif()
  # one string literal in both languages
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(TOUPPER ${type} hex)
  string(REPLACE "0X" "0x" hex "${hex}")
  if(aim STREQUAL "-")
    set(aim_literal "null")
  else()
    set(aim_literal "\"${aim}\"")
  endif()
  if(LANG STREQUAL "cpp")
    if(aim STREQUAL "-")
      set(aim_literal "nullptr")
    endif()
    if(uncertain STREQUAL "yes")
      set(flag true)
    else()
      set(flag false)
    endif()
    string(APPEND rows "    {${hex}, \"${name}\", ${aim_literal}, ${flag}},\n")
  else()
    string(APPEND java_types "        ${hex},\n")
    string(APPEND java_names "        \"${name}\",\n")
    string(APPEND java_aims "        ${aim_literal},\n")
    if(uncertain STREQUAL "yes")
      string(APPEND java_uncertain "        ${hex},\n")
    endif()
  endif()
endforeach()

set(banner "Generated at build time by ssi/code-types.cmake from ssi/code-types.tsv:\n// edit the table, not this file.")

# ---- C++ ---------------------------------------------------------------------
if(LANG STREQUAL "cpp")
  set(content "// ${banner}
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace nqs::codetypes {

// One SSI decode-data code type: the byte after the status byte of a
// DECODE_DATA packet and what it names.
struct CodeType {
    std::uint8_t type;  // the code type byte
    const char* name;   // the symbology, as shown to users (\"Code 128\")
    const char* aim;    // the common AIM identifier (\"]C0\"); nullptr where none is known
    bool uncertain;     // public tables name this byte differently: show the byte beside the name
};

// Every known code type, ascending by type.
inline constexpr std::array<CodeType, ${count}> table{{
${rows}}};

// The row for `type`; nullptr when the table has none.
constexpr const CodeType* find(std::uint8_t type) {
    std::size_t lo = 0;
    std::size_t hi = table.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (table[mid].type == type)
            return &table[mid];
        if (table[mid].type < type)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace nqs::codetypes
")
else()
  # ---- Java ------------------------------------------------------------------
  set(content "// ${banner}
package android.decode;

import java.util.Arrays;

/** The SSI decode-data code types: symbology names and common AIM identifiers. */
final class SsiCodeTypes {
    private SsiCodeTypes() {
    }

    /** Every known code type, ascending. */
    private static final int[] TYPES = {
${java_types}    };

    /** The symbology of TYPES[i]. */
    private static final String[] NAMES = {
${java_names}    };

    /** The common AIM identifier of TYPES[i]; null where none is known. */
    private static final String[] AIMS = {
${java_aims}    };

    /** The types that public tables name differently. */
    private static final int[] UNCERTAIN = {
${java_uncertain}    };

    /** The row of a code type, or a negative number when the table lacks it. */
    static int indexOf(int type) {
        return Arrays.binarySearch(TYPES, type);
    }

    /** The symbology name of a code type; null when the table lacks it. */
    static String name(int type) {
        int i = indexOf(type);
        return i < 0 ? null : NAMES[i];
    }

    /** The common AIM identifier of a code type; null when none is known. */
    static String aimId(int type) {
        int i = indexOf(type);
        return i < 0 ? null : AIMS[i];
    }

    /** Whether public tables give the code type different names. */
    static boolean isUncertain(int type) {
        return Arrays.binarySearch(UNCERTAIN, type) >= 0;
    }
}
")
endif()

file(WRITE ${OUT} "${content}")
