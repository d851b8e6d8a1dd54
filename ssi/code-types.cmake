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

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(NQS_CODE_TYPES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  get_filename_component(NQS_CODE_TYPES_TABLE ${CMAKE_CURRENT_LIST_DIR}/code-types.tsv ABSOLUTE)

  function(nqs_code_types_header target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/code-types-include)
    set(header ${dir}/code_types.h)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DTABLE=${NQS_CODE_TYPES_TABLE} -DOUT=${header} -DLANG=cpp -P ${NQS_CODE_TYPES_SCRIPT}
      DEPENDS ${NQS_CODE_TYPES_TABLE} ${NQS_CODE_TYPES_SCRIPT}
      COMMENT "Generating code_types.h from ssi/code-types.tsv")
    # An INTERFACE library with a source is a build target of its own: every
    # target linking it waits for the header.
    add_library(${target} INTERFACE ${header})
    target_include_directories(${target} INTERFACE ${dir})
  endfunction()

  function(nqs_code_types_java var)
    set(java ${CMAKE_CURRENT_BINARY_DIR}/code-types-src/android/decode/SsiCodeTypes.java)
    add_custom_command(
      OUTPUT ${java}
      COMMAND ${CMAKE_COMMAND} -DTABLE=${NQS_CODE_TYPES_TABLE} -DOUT=${java} -DLANG=java -P ${NQS_CODE_TYPES_SCRIPT}
      DEPENDS ${NQS_CODE_TYPES_TABLE} ${NQS_CODE_TYPES_SCRIPT}
      COMMENT "Generating SsiCodeTypes.java from ssi/code-types.tsv")
    set(${var} ${java} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- script mode: read and check the table ----------------------------------
if(NOT TABLE OR NOT OUT OR NOT LANG MATCHES "^(cpp|java)$")
  message(FATAL_ERROR "usage: cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P code-types.cmake")
endif()
file(READ ${TABLE} text)
# CMake lists split on ';' and treat '[' ']' as brackets: stand-ins for the
# split, put back field by field.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<lbracket>" text "${text}")
string(REPLACE "]" "<rbracket>" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(rows "")
set(count 0)
set(previous -1)
set(lineno 0)
foreach(line IN LISTS lines)
  math(EXPR lineno "${lineno} + 1")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 5)
    message(FATAL_ERROR "${TABLE}:${lineno}: ${n} fields, want 5 (type, symbology, aim, uncertain, notes) separated by tabs")
  endif()
  list(GET fields 0 type)
  list(GET fields 1 name)
  list(GET fields 2 aim)
  list(GET fields 3 uncertain)
  string(REPLACE "<semicolon>" ";" name "${name}")
  string(REPLACE "<lbracket>" "[" name "${name}")
  string(REPLACE "<rbracket>" "]" name "${name}")
  string(REPLACE "<rbracket>" "]" aim "${aim}")
  if(NOT type MATCHES "^0x[0-9A-Fa-f][0-9A-Fa-f]$")
    message(FATAL_ERROR "${TABLE}:${lineno}: type '${type}' is not a byte written 0xNN")
  endif()
  math(EXPR value "${type}")
  if(value LESS_EQUAL previous)
    message(FATAL_ERROR "${TABLE}:${lineno}: type ${type} out of order or twice (rows ascend)")
  endif()
  set(previous ${value})
  if(name STREQUAL "" OR name STREQUAL "-")
    message(FATAL_ERROR "${TABLE}:${lineno}: type ${type} has no symbology name")
  endif()
  if(NOT aim STREQUAL "-" AND NOT aim MATCHES "^][A-Za-z][0-9A-Za-z]$")
    message(FATAL_ERROR "${TABLE}:${lineno}: AIM identifier '${aim}' is not ] + code character + modifier (or - for none)")
  endif()
  if(NOT uncertain MATCHES "^(yes|no)$")
    message(FATAL_ERROR "${TABLE}:${lineno}: uncertain is '${uncertain}', want yes or no")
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
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TABLE}: no rows")
endif()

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
