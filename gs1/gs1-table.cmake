# The GS1 Application Identifier table (gs1/gs1-ais.tsv) turned into code at
# build time.
#
# Included from a CMakeLists.txt it gives two functions:
#   nqs_gs1_table_header(target)  an INTERFACE target whose users get
#                                 #include "gs1_table.h" (namespace nqs::gs1:
#                                 Ai, table)
#   nqs_gs1_table_java(var)       the generated android/decode/gs1/Gs1Ais.java
#                                 (package-private) in var, made by a custom
#                                 command of the calling directory
# Run as a script it writes one of them:
#   cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P gs1-table.cmake
# Either way the table is checked first, and a malformed row stops the build
# naming its line: ten tab-separated fields, AIs of 2 to 4 digits (a range of
# one length, ascending), formats of the notation the header of the table
# describes, a number or - as predefined length, relations made of AIs and
# patterns, yes/no flags.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/nqs_tsv_table.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(NQS_GS1_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  get_filename_component(NQS_GS1_TABLE ${CMAKE_CURRENT_LIST_DIR}/gs1-ais.tsv ABSOLUTE)

  function(nqs_gs1_table_header target)
    nqs_tsv_header(${target} ${NQS_GS1_TABLE_SCRIPT} ${NQS_GS1_TABLE} gs1-include/gs1_table.h)
  endfunction()

  function(nqs_gs1_table_java var)
    nqs_tsv_java(java ${NQS_GS1_TABLE_SCRIPT} ${NQS_GS1_TABLE} gs1-src/android/decode/gs1/Gs1Ais.java)
    set(${var} ${java} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- script mode: read and check the table ----------------------------------
nqs_tsv_rows(table_rows)
list(LENGTH table_rows count)

# one AI or pattern of a relation: 2 to 4 digits, or digits ending in n (310n,
# 31nn)
set(ai_or_pattern "[0-9][0-9]([0-9n]?[0-9n]?)")
set(component "(<lbracket>)?[NXYZ](\\.\\.)?[1-9][0-9]?(\\{[a-z0-9]+(,[a-z0-9]+)*\\})?(<rbracket>)?")

set(cpp_rows "")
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

  # the format: components joined by " + ", optional ones only at the end
  string(REPLACE " + " ";" parts "${format}")
  set(optional_seen FALSE)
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
    elseif(optional_seen)
      message(FATAL_ERROR "${where}: format of AI ${ai}: a required component after an optional one")
    endif()
  endforeach()
  string(REPLACE "<lbracket>" "[" format "${format}")
  string(REPLACE "<rbracket>" "]" format "${format}")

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
    string(APPEND cpp_rows "    {\"${first}\", \"${last}\", ${title_literal}, \"${format}\", ${fixed_value}},\n")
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
    foreach(v req ex dlkey dlname)
      if(${v} STREQUAL "-")
        set(${v}_literal "null")
      else()
        set(${v}_literal "\"${${v}}\"")
      endif()
    endforeach()
    set(flags 0)
    if(dlattr STREQUAL "yes")
      math(EXPR flags "${flags} | 1")
    endif()
    if(decimals STREQUAL "yes")
      math(EXPR flags "${flags} | 2")
    endif()
    string(APPEND java_rows "        {\"${first}\", \"${last}\", ${title_literal}, \"${format}\", \"${fixed_value}\", ${req_literal}, ${ex_literal}, ${dlkey_literal}, ${dlname_literal}, \"${flags}\"},\n")
  endif()
endforeach()

set(banner "Generated at build time by gs1/gs1-table.cmake from gs1/gs1-ais.tsv:\n// edit the table, not this file.")

if(LANG STREQUAL "cpp")
  set(content "// ${banner}
#pragma once

#include <array>

namespace nqs::gs1 {

// One row of the table: the AIs first..last (one AI where they are equal).
struct Ai {
    const char* first;   // \"3100\"
    const char* last;    // \"3105\"
    const char* title;   // \"NET WEIGHT (kg)\"; nullptr where the dictionary gives none
    const char* format;  // \"N14{csum,gcppos2}\": components joined by \" + \", optional ones in [ ]
    int fixed;           // the predefined length (no GS after the value); 0 for none
};

// Every entry, ascending by AI as text.
inline constexpr std::array<Ai, ${count}> table{{
${cpp_rows}}};

}  // namespace nqs::gs1
")
else()
  set(content "// ${banner}
package android.decode.gs1;

/** The GS1 Application Identifiers, one row per entry, ascending by AI. */
final class Gs1Ais {
    private Gs1Ais() {
    }

    /** first AI, last AI, title (null for none), format, predefined length (0 none), requires, excludes, dlkey, dlname, flags (1 Digital Link attribute, 2 decimals). */
    static final String[][] ROWS = {
${java_rows}    };
}
")
endif()

file(WRITE ${OUT} "${content}")
