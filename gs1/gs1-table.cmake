# The GS1 Application Identifier table (gs1/gs1-ais.tsv) turned into code at
# build time.
#
# Included from a CMakeLists.txt it gives two functions:
#   nqs_gs1_table_header(target)  an INTERFACE target whose users get
#                                 #include "gs1_table.h" (namespace nqs::gs1:
#                                 Check, Component, Ai, table)
#   nqs_gs1_table_java(var)       the generated android/decode/gs1/Gs1Ais.java
#                                 and Gs1Check.java (package-private) in var,
#                                 made by custom commands of the calling
#                                 directory
# Run as a script it writes one of them:
#   cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java|java-checks -P gs1-table.cmake
# Either way the table is checked first, and a malformed row stops the build
# naming its line: ten tab-separated fields, AIs of 2 to 4 digits (a range of
# one length, ascending), formats of the notation the header of the table
# describes, each check it names one of the checks below, a number or - as
# predefined length, relations made of AIs and patterns, yes/no flags.
#
# The format is read here, once: both languages get its components (character
# set, lengths, optional, checks) as data, and the checks as an enum (Java
# Gs1Check, C++ nqs::gs1::Check) made from the list below. A check the table
# names that is not in the list stops the build; a check whose code list is
# not at hand is said so in the build's output.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/nqs_tsv_table.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(NQS_GS1_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  get_filename_component(NQS_GS1_TABLE ${CMAKE_CURRENT_LIST_DIR}/gs1-ais.tsv ABSOLUTE)

  function(nqs_gs1_table_header target)
    nqs_tsv_header(${target} ${NQS_GS1_TABLE_SCRIPT} ${NQS_GS1_TABLE} gs1-include/gs1_table.h)
  endfunction()

  function(nqs_gs1_table_java var)
    nqs_tsv_java(java ${NQS_GS1_TABLE_SCRIPT} ${NQS_GS1_TABLE} gs1-src/android/decode/gs1/Gs1Ais.java)
    nqs_tsv_java(checks ${NQS_GS1_TABLE_SCRIPT} ${NQS_GS1_TABLE} gs1-src/android/decode/gs1/Gs1Check.java java-checks)
    set(${var} ${java} ${checks} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- script mode: the checks ------------------------------------------------
# Every check a format may name, as "name|what it demands". Gs1Checks (Java)
# makes each of them; "list:" marks a check against a code list that is not
# at hand, whose values are checked for their characters and length only (the
# build says which AIs that leaves).
set(gs1_checks
  "csum|the last digit is a mod-10 check digit"
  "csumalpha|the last two characters are a check-character pair"
  "gcppos1|a GS1 Company Prefix (4 digits) starts at the first character"
  "gcppos2|a GS1 Company Prefix (4 digits) starts at the second character"
  "yymmd0|a date YYMMDD, DD 00 standing for the month's last day"
  "yymmdd|a date YYMMDD with a real day"
  "yyyymmdd|a date YYYYMMDD with a real day"
  "hhmi|a time HHMI"
  "hh|an hour, 00 to 23"
  "mi|a minute, 00 to 59"
  "ss|a second, 00 to 59"
  "yesno|0 or 1"
  "zero|0"
  "winding|a winding direction: 0, 1 or 9"
  "iso5218|a sex: 0, 1, 2 or 9"
  "hyphen|the character -"
  "nonzero|not all zeros"
  "nozeroprefix|no 0 in front"
  "hasnondigit|at least one character that is not a digit"
  "pieceoftotal|piece of total: neither zero, the piece not above the total"
  "pcenc|every % starts an escape of two hex digits"
  "latitude|0000000000 to 1800000000"
  "longitude|0000000000 to 3600000000"
  "mediatype|a media type: 01 to 10 or 80 to 99"
  "importeridx|one of 0-9 A-Z a-z - _"
  "posinseqslash|n/m without leading zeros, n not above m"
  "iban|an IBAN: its layout and its mod-97 check"
  "couponcode|the fields of a North American coupon code"
  "couponposoffer|the fields of a positive offer file coupon"
  "iso3166alpha2|list:an ISO 3166-1 two-letter country code (two capital letters)"
  "iso3166|list:an ISO 3166-1 numeric country code"
  "iso3166999|list:an ISO 3166-1 numeric country code, or 999"
  "iso4217|list:an ISO 4217 numeric currency code"
  "packagetype|list:a code of GS1's PackageTypeCode list")
set(check_names "")
foreach(c IN LISTS gs1_checks)
  string(REGEX REPLACE "[|].*" "" name "${c}")
  list(APPEND check_names ${name})
endforeach()

if(LANG STREQUAL "java-checks")
  set(constants "")
  foreach(c IN LISTS gs1_checks)
    string(REGEX MATCH "^([a-z0-9]+)[|](list:)?(.*)$" m "${c}")
    set(name ${CMAKE_MATCH_1})
    set(what "${CMAKE_MATCH_3}")
    string(TOUPPER ${name} constant)
    if(CMAKE_MATCH_2)
      set(missing true)
      set(what "${what}; its list is not at hand: characters and length only")
    else()
      set(missing false)
    endif()
    string(APPEND constants "    /** {@code ${name}}: ${what}. */\n    ${constant}(\"${name}\", ${missing}),\n")
  endforeach()
  file(WRITE ${OUT} "// Generated at build time by gs1/gs1-table.cmake (its list of checks):
// edit that list, not this file.
package android.decode.gs1;

/** The checks a format of the AI table names, in braces ({csum,gcppos2}). */
enum Gs1Check {
${constants}    ;

    /** The check's name in the table. */
    final String id;
    /** Its code list is not at hand: the value is checked for its characters and length only. */
    final boolean listMissing;

    Gs1Check(String id, boolean listMissing) {
        this.id = id;
        this.listMissing = listMissing;
    }
}
")
  return()
endif()

# ---- script mode: read and check the table ----------------------------------
nqs_tsv_rows(table_rows)
list(LENGTH table_rows count)

# one AI or pattern of a relation: 2 to 4 digits, or digits ending in n (310n,
# 31nn)
set(ai_or_pattern "[0-9][0-9]([0-9n]?[0-9n]?)")
set(component "(<lbracket>)?[NXYZ](\\.\\.)?[1-9][0-9]?(\\{[a-z0-9]+(,[a-z0-9]+)*\\})?(<rbracket>)?")

# An AI or pattern as the range of keys it matches, "lo, hi": a key is
# length * 10000 + the AI's value (3103 is 43103; 310n is 43100, 43109).
function(pattern_keys var pattern)
  string(LENGTH ${pattern} len)
  string(REPLACE "n" "0" lo ${pattern})
  string(REPLACE "n" "9" hi ${pattern})
  string(REGEX REPLACE "^0+([0-9])" "\\1" lo ${lo})
  string(REGEX REPLACE "^0+([0-9])" "\\1" hi ${hi})
  math(EXPR lo "${len} * 10000 + ${lo}")
  math(EXPR hi "${len} * 10000 + ${hi}")
  set(${var} "${lo}, ${hi}" PARENT_SCOPE)
endfunction()

# "a,b" as Java and C++ text: {"a", "b"}
function(quoted_list var text)
  string(REPLACE "," "\", \"" text "${text}")
  set(${var} "{\"${text}\"}" PARENT_SCOPE)
endfunction()

set(cpp_rows "")
set(cpp_formats "")
set(java_rows "")
set(java_formats "")
set(format_count 0)
set(unmade "")
set(previous "")
foreach(row IN LISTS table_rows)
  nqs_tsv_fields("${row}" 10 "ai, title, format, fixed, requires, excludes, dlkey, dlattr, dlname, decimals" ai title format fixed req ex dlkey dlattr dlname decimals)

  # the AI, or a range of AIs of one length
  if(ai MATCHES "^([0-9][0-9][0-9]?[0-9]?)-([0-9][0-9][0-9]?[0-9]?)$")
    set(first ${CMAKE_MATCH_1})
    set(last ${CMAKE_MATCH_2})
  elseif(ai MATCHES "^[0-9][0-9][0-9]?[0-9]?$")
    set(first ${ai})
    set(last ${ai})
  else()
    message(FATAL_ERROR "${where}: AI '${ai}' is not 2 to 4 digits or a range of them (3100-3105)")
  endif()
  string(LENGTH ${first} first_len)
  string(LENGTH ${last} last_len)
  if(NOT first_len EQUAL last_len OR last LESS first)
    message(FATAL_ERROR "${where}: range ${ai} is not ascending AIs of one length")
  endif()
  if(NOT previous STREQUAL "" AND first STRLESS_EQUAL previous)
    message(FATAL_ERROR "${where}: AI ${first} out of order or twice (rows ascend as text)")
  endif()
  set(previous ${last})

  if(title STREQUAL "")
    message(FATAL_ERROR "${where}: AI ${ai} has no title (write - where there is none)")
  endif()
  nqs_tsv_unescape(title)

  # the format: components joined by " + ", optional ones only at the end,
  # each read into its character set, lengths and checks
  string(REPLACE " + " ";" parts "${format}")
  set(optional_seen FALSE)
  set(java_components "")
  set(cpp_components "")
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^${component}$")
      string(REPLACE "<lbracket>" "[" shown "${part}")
      string(REPLACE "<rbracket>" "]" shown "${shown}")
      message(FATAL_ERROR "${where}: format component '${shown}' of AI ${ai} is not [N|X|Y|Z][..]length{checks}")
    endif()
    if(part MATCHES "^<lbracket>" AND NOT part MATCHES "<rbracket>$" OR part MATCHES "<rbracket>$" AND NOT part MATCHES "^<lbracket>")
      message(FATAL_ERROR "${where}: format of AI ${ai}: unbalanced [ ]")
    endif()
    if(part MATCHES "^<lbracket>")
      set(optional_seen TRUE)
      set(optional true)
    elseif(optional_seen)
      message(FATAL_ERROR "${where}: format of AI ${ai}: a required component after an optional one")
    else()
      set(optional false)
    endif()
    string(REGEX MATCH "([NXYZ])(\\.\\.)?([1-9][0-9]?)(\\{([a-z0-9,]+)\\})?" m "${part}")
    set(cset ${CMAKE_MATCH_1})
    set(max ${CMAKE_MATCH_3})
    if(CMAKE_MATCH_2)
      set(min 1)
    else()
      set(min ${max})
    endif()
    string(REPLACE "," ";" checks "${CMAKE_MATCH_5}")
    list(LENGTH checks check_count)
    if(check_count GREATER 3)
      message(FATAL_ERROR "${where}: format component '${part}' of AI ${ai} names more than 3 checks")
    endif()
    set(java_checks "")
    set(cpp_checks "")
    foreach(check IN LISTS checks)
      list(FIND check_names ${check} known)
      if(known EQUAL -1)
        message(FATAL_ERROR "${where}: AI ${ai} names the check '${check}', which does not exist (the checks are listed in gs1/gs1-table.cmake)")
      endif()
      list(GET gs1_checks ${known} entry)
      if(entry MATCHES "[|]list:")
        list(APPEND unmade ${check})
        list(APPEND unmade_${check} ${ai})
      endif()
      string(TOUPPER ${check} constant)
      string(APPEND java_checks ", Gs1Check.${constant}")
      if(cpp_checks STREQUAL "")
        set(cpp_checks "Check::${check}")
      else()
        string(APPEND cpp_checks ", Check::${check}")
      endif()
    endforeach()
    string(APPEND java_components "new Gs1Ai.Component('${cset}', ${min}, ${max}, ${optional}${java_checks}), ")
    string(APPEND cpp_components "    {.cset = '${cset}', .min = ${min}, .max = ${max}, .optional = ${optional}, .checks = {${cpp_checks}}, .count = ${check_count}},\n")
  endforeach()
  string(REPLACE "<lbracket>" "[" format "${format}")
  string(REPLACE "<rbracket>" "]" format "${format}")
  # one set of components per distinct format
  string(MD5 format_key "${format}")
  if(NOT DEFINED format_${format_key})
    set(format_${format_key} ${format_count})
    string(REGEX REPLACE ", $" "" java_components "${java_components}")
    string(APPEND java_formats "    private static final Gs1Ai.Component[] F${format_count} = {${java_components}}; // ${format}\n")
    string(APPEND cpp_formats "inline constexpr Component f${format_count}[] = { // ${format}\n${cpp_components}};\n")
    math(EXPR format_count "${format_count} + 1")
  endif()
  set(format_id ${format_${format_key}})

  if(fixed STREQUAL "-")
    set(fixed_value 0)
  elseif(fixed MATCHES "^[1-9][0-9]?$")
    set(fixed_value ${fixed})
  else()
    message(FATAL_ERROR "${where}: predefined length '${fixed}' of AI ${ai} is not a number or -")
  endif()

  if(NOT req STREQUAL "-" AND NOT req MATCHES "^${ai_or_pattern}([,+]${ai_or_pattern}|( & )${ai_or_pattern})*$")
    message(FATAL_ERROR "${where}: requires '${req}' of AI ${ai} is not AIs joined by , + and ' & '")
  endif()
  if(NOT ex STREQUAL "-" AND NOT ex MATCHES "^${ai_or_pattern}(,${ai_or_pattern})*$")
    message(FATAL_ERROR "${where}: excludes '${ex}' of AI ${ai} is not AIs joined by ,")
  endif()
  if(NOT dlkey MATCHES "^(-|key|[0-9]+(,[0-9]+)*(\\|[0-9]+(,[0-9]+)*)*)$")
    message(FATAL_ERROR "${where}: dlkey '${dlkey}' of AI ${ai} is not -, key or qualifier lists (22,10,21|235)")
  endif()
  foreach(flag dlattr decimals)
    if(NOT ${flag} MATCHES "^(yes|no)$")
      message(FATAL_ERROR "${where}: ${flag} of AI ${ai} is '${${flag}}', want yes or no")
    endif()
  endforeach()
  if(NOT dlname MATCHES "^(-|[a-z]+)$")
    message(FATAL_ERROR "${where}: dlname '${dlname}' of AI ${ai} is not lower-case letters or -")
  endif()

  # one string literal in both languages
  string(REPLACE "\\" "\\\\" title "${title}")
  string(REPLACE "\"" "\\\"" title "${title}")
  if(LANG STREQUAL "cpp")
    if(title STREQUAL "-")
      set(title_literal "nullptr")
    else()
      set(title_literal "\"${title}\"")
    endif()
    string(APPEND cpp_rows "    {.first = \"${first}\", .last = \"${last}\", .title = ${title_literal}, .format = \"${format}\", .fixed = ${fixed_value}, .components = f${format_id}},\n")
  else()
    # javac reads the source as ASCII where the locale says so: the table's
    # two non-ASCII characters as escapes, any other refused
    string(REPLACE "²" "\\u00B2" title "${title}")
    string(REPLACE "³" "\\u00B3" title "${title}")
    if(NOT title MATCHES "^[ -~]*$")
      message(FATAL_ERROR "${where}: title of AI ${ai} has a character other than ASCII, ² and ³")
    endif()
    if(title STREQUAL "-")
      set(title_literal "null")
    else()
      set(title_literal "\"${title}\"")
    endif()
    # the relations as arrays: requires groups of alternatives of AIs
    # (as text for messages, as key ranges for matching)
    set(req_literal "null")
    set(req_keys "null")
    if(NOT req STREQUAL "-")
      string(REPLACE " & " ";" groups "${req}")
      set(req_literal "")
      set(req_keys "")
      foreach(group IN LISTS groups)
        string(REPLACE "," ";" alternatives "${group}")
        set(group_literal "")
        set(group_keys "")
        foreach(alternative IN LISTS alternatives)
          string(REPLACE "+" ";" all "${alternative}")
          set(all_keys "")
          foreach(pattern IN LISTS all)
            pattern_keys(k ${pattern})
            string(APPEND all_keys "${k}, ")
          endforeach()
          string(REGEX REPLACE ", $" "" all_keys "${all_keys}")
          string(APPEND group_keys "{${all_keys}}, ")
          string(REPLACE "+" "," alternative "${alternative}")
          quoted_list(q "${alternative}")
          string(APPEND group_literal "${q}, ")
        endforeach()
        string(REGEX REPLACE ", $" "" group_literal "${group_literal}")
        string(REGEX REPLACE ", $" "" group_keys "${group_keys}")
        string(APPEND req_literal "{${group_literal}}, ")
        string(APPEND req_keys "{${group_keys}}, ")
      endforeach()
      string(REGEX REPLACE ", $" "" req_literal "${req_literal}")
      string(REGEX REPLACE ", $" "" req_keys "${req_keys}")
      set(req_literal "new String[][][] {${req_literal}}")
      set(req_keys "new int[][][] {${req_keys}}")
    endif()
    set(ex_literal "null")
    set(ex_keys "null")
    if(NOT ex STREQUAL "-")
      quoted_list(q "${ex}")
      set(ex_literal "new String[] ${q}")
      string(REPLACE "," ";" all "${ex}")
      set(ex_keys "")
      foreach(pattern IN LISTS all)
        pattern_keys(k ${pattern})
        string(APPEND ex_keys "${k}, ")
      endforeach()
      string(REGEX REPLACE ", $" "" ex_keys "${ex_keys}")
      set(ex_keys "new int[] {${ex_keys}}")
    endif()
    set(dlkey_literal "null")
    if(dlkey STREQUAL "key")
      set(dlkey_literal "new String[][] {{}}")
    elseif(NOT dlkey STREQUAL "-")
      string(REPLACE "|" ";" lists "${dlkey}")
      set(dlkey_literal "")
      foreach(l IN LISTS lists)
        quoted_list(q "${l}")
        string(APPEND dlkey_literal "${q}, ")
      endforeach()
      string(REGEX REPLACE ", $" "" dlkey_literal "${dlkey_literal}")
      set(dlkey_literal "new String[][] {${dlkey_literal}}")
    endif()
    if(dlname STREQUAL "-")
      set(dlname_literal "null")
    else()
      set(dlname_literal "\"${dlname}\"")
    endif()
    set(dlattr_literal false)
    if(dlattr STREQUAL "yes")
      set(dlattr_literal true)
    endif()
    set(decimals_literal false)
    if(decimals STREQUAL "yes")
      set(decimals_literal true)
    endif()
    string(APPEND java_rows "        new Gs1Ai(\"${first}\", \"${last}\", ${title_literal}, \"${format}\", F${format_id}, ${fixed_value}, ${req_literal}, ${req_keys}, ${ex_literal}, ${ex_keys}, ${dlkey_literal}, ${dlname_literal}, ${dlattr_literal}, ${decimals_literal}),\n")
  endif()
endforeach()

set(banner "Generated at build time by gs1/gs1-table.cmake from gs1/gs1-ais.tsv:\n// edit the table, not this file.")

if(LANG STREQUAL "cpp")
  # said once a build: the values these AIs pass on their characters and length
  if(unmade)
    list(REMOVE_DUPLICATES unmade)
    set(said "")
    foreach(check IN LISTS unmade)
      list(REMOVE_DUPLICATES unmade_${check})
      list(JOIN unmade_${check} " " ais)
      list(APPEND said "${check} (${ais})")
    endforeach()
    list(JOIN said ", " said)
    message(STATUS "${TABLE}: not checked against their code lists, which are not at hand (characters and length only): ${said}")
  endif()
  set(cpp_checks "")
  set(cpp_names "")
  foreach(name IN LISTS check_names)
    string(APPEND cpp_checks "    ${name},\n")
    string(APPEND cpp_names "    \"${name}\",\n")
  endforeach()
  list(LENGTH check_names check_count)
  set(content "// ${banner}
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace nqs::gs1 {

// The checks a format names in braces ({csum,gcppos2}): the generator's list,
// the same as Java's Gs1Check.
enum class Check : std::uint8_t {
${cpp_checks}};

// The checks' names in the table, by Check.
inline constexpr std::array<std::string_view, ${check_count}> check_names{{
${cpp_names}}};

// One component of a format, read from it at build time.
struct Component {
    char cset;                   // 'N' digits, 'X' CSET 82, 'Y' CSET 39, 'Z' CSET 64
    std::uint8_t min;            // the shortest (== max for a fixed length)
    std::uint8_t max;
    bool optional;               // [ ]: applied while data remains
    std::array<Check, 3> checks; // the first count of them
    std::uint8_t count;
};

${cpp_formats}
// One row of the table: the AIs first..last (one AI where they are equal).
struct Ai {
    const char* first;   // \"3100\"
    const char* last;    // \"3105\"
    const char* title;   // \"NET WEIGHT (kg)\"; nullptr where the dictionary gives none
    const char* format;  // \"N14{csum,gcppos2}\", as the table writes it
    int fixed;           // the predefined length (no GS after the value); 0 for none
    std::span<const Component> components;
};

// Every entry, ascending by AI as text.
inline constexpr std::array<Ai, ${count}> table{{
${cpp_rows}}};

}  // namespace nqs::gs1
")
else()
  set(content "// ${banner}
package android.decode.gs1;

/** The GS1 Application Identifiers, one row per entry, ascending by AI; a row stands for the AIs first..last. */
final class Gs1Ais {
    private Gs1Ais() {
    }

${java_formats}
    /** The rows: first AI, last AI, title (null for none), format, its components, predefined length (0 none), requires (as text and as key ranges), excludes (likewise), Digital Link qualifiers, short name, attribute, decimals. */
    static final Gs1Ai[] ROWS = {
${java_rows}    };
}
")
endif()

file(WRITE ${OUT} "${content}")
