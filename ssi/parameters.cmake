# The SSI parameter table (ssi/parameters.tsv) turned into code at build time.
#
# Included from a CMakeLists.txt it gives two functions:
#   nqs_ssi_parameters_header(target)  an INTERFACE target whose users get
#                                      #include "ssi_parameters.h" (namespace
#                                      nqs::ssiparams: Parameter, table, find,
#                                      find_name, value_name)
#   nqs_ssi_parameters_java(var)       the generated android/decode/SsiParameter.java
#                                      (the public enum) in var, made by a
#                                      custom command of the calling directory
# Run as a script it writes one of them:
#   cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P parameters.cmake
# Either way the table is checked first and a bad row is refused with its
# line: nine tab-separated fields, a number written as the engine takes it,
# names and numbers unique, a kind it knows, values and default that fit.

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/nqs_tsv_table.cmake)

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(NQS_SSI_PARAMETERS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  get_filename_component(NQS_SSI_PARAMETERS_TABLE ${CMAKE_CURRENT_LIST_DIR}/parameters.tsv ABSOLUTE)

  function(nqs_ssi_parameters_header target)
    nqs_tsv_header(${target} ${NQS_SSI_PARAMETERS_SCRIPT} ${NQS_SSI_PARAMETERS_TABLE} ssi-parameters-include/ssi_parameters.h)
  endfunction()

  function(nqs_ssi_parameters_java var)
    nqs_tsv_java(java ${NQS_SSI_PARAMETERS_SCRIPT} ${NQS_SSI_PARAMETERS_TABLE} ssi-parameters-src/android/decode/SsiParameter.java)
    set(${var} ${java} PARENT_SCOPE)
  endfunction()
  return()
endif()

# ---- script mode: read and check the table ----------------------------------
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
nqs_tsv_rows(table_rows)
list(LENGTH table_rows count)

# a string literal, the same in C++ and Java
function(literal var)
  set(v "${${var}}")
  string(REPLACE "\\" "\\\\" v "${v}")
  string(REPLACE "\"" "\\\"" v "${v}")
  set(${var} "\"${v}\"" PARENT_SCOPE)
endfunction()

set(seen_numbers "")
set(seen_names "")
set(cpp_rows "")
set(java_rows "")
foreach(row IN LISTS table_rows)
  nqs_tsv_fields("${row}" 9 "number, name, title, kind, values, default, code type, notes, port" number name title kind values default code_type notes port)
  nqs_tsv_unescape(title)
  nqs_tsv_unescape(values)

  # the number as sent: 00..EF; F0|F1|F2 and 00..EF; F8 and two bytes, 1024 and up
  string(TOUPPER "${number}" number)
  if(number MATCHES "^([0-9A-F][0-9A-F])$")
    math(EXPR decimal "0x${CMAKE_MATCH_1}")
    if(decimal GREATER 239)
      message(FATAL_ERROR "${where}: number ${number} is a prefix byte, not a parameter (one byte goes up to EF)")
    endif()
    set(wire "0x${CMAKE_MATCH_1}")
  elseif(number MATCHES "^(F[012]) ([0-9A-F][0-9A-F])$")
    math(EXPR low "0x${CMAKE_MATCH_2}")
    if(low GREATER 239)
      message(FATAL_ERROR "${where}: number ${number}: the byte after ${CMAKE_MATCH_1} goes up to EF")
    endif()
    math(EXPR bank "(0x${CMAKE_MATCH_1} - 0xF0 + 1) * 256")
    math(EXPR decimal "${bank} + ${low}")
    set(wire "0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}")
  elseif(number MATCHES "^F8 ([0-9A-F][0-9A-F]) ([0-9A-F][0-9A-F])$")
    math(EXPR decimal "0x${CMAKE_MATCH_1} * 256 + 0x${CMAKE_MATCH_2}")
    if(decimal LESS 1024)
      message(FATAL_ERROR "${where}: number ${number}: F8 is for 1024 and above, ${decimal} is written shorter")
    endif()
    set(wire "0xF8, 0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}")
  else()
    message(FATAL_ERROR "${where}: number '${number}' is not hex bytes as sent (8A, F0 24, F8 04 E6)")
  endif()
  if(decimal IN_LIST seen_numbers)
    message(FATAL_ERROR "${where}: number ${number} (${decimal}) twice")
  endif()
  list(APPEND seen_numbers ${decimal})

  if(NOT name MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "${where}: name '${name}' is not lower case letters, digits and _")
  endif()
  if(name IN_LIST seen_names)
    message(FATAL_ERROR "${where}: name ${name} twice")
  endif()
  list(APPEND seen_names ${name})
  if(title STREQUAL "" OR title STREQUAL "-")
    message(FATAL_ERROR "${where}: ${name} has no title")
  endif()

  # kind and values: the range, and the named values of a choice
  set(choices "")
  if(kind STREQUAL "on_off")
    if(NOT values STREQUAL "-")
      message(FATAL_ERROR "${where}: ${name} is on_off: values must be -, not '${values}'")
    endif()
    set(lo 0)
    set(hi 1)
    set(choices "0=off,1=on")
  elseif(kind STREQUAL "choice")
    if(NOT values MATCHES "^[0-9]+=[a-z0-9_]+(,[0-9]+=[a-z0-9_]+)*$")
      message(FATAL_ERROR "${where}: ${name} is a choice: values must be VALUE=name,... not '${values}'")
    endif()
    set(choices "${values}")
    string(REPLACE "," ";" pairs "${values}")
    set(lo 256)
    set(hi -1)
    set(previous -1)
    foreach(pair IN LISTS pairs)
      string(REGEX REPLACE "=.*" "" v "${pair}")
      if(v GREATER 255 OR NOT v GREATER previous)
        message(FATAL_ERROR "${where}: ${name}: choice values ascend within 0..255 ('${pair}')")
      endif()
      set(previous ${v})
      if(v LESS lo)
        set(lo ${v})
      endif()
      set(hi ${v})
    endforeach()
  elseif(kind MATCHES "^(tenths|count|char|byte)$")
    if(NOT values MATCHES "^([0-9]+)-([0-9]+)$")
      message(FATAL_ERROR "${where}: ${name} is ${kind}: values must be LOW-HIGH, not '${values}'")
    endif()
    set(lo ${CMAKE_MATCH_1})
    set(hi ${CMAKE_MATCH_2})
    if(hi GREATER 255 OR lo GREATER hi)
      message(FATAL_ERROR "${where}: ${name}: range ${values} is not within 0..255")
    endif()
  else()
    message(FATAL_ERROR "${where}: ${name}: kind '${kind}' is not on_off, choice, tenths, count, char or byte")
  endif()

  if(default STREQUAL "unknown")
    set(def -1)
  elseif(default MATCHES "^[0-9]+$")
    set(def ${default})
    if(def LESS lo OR def GREATER hi OR (choices AND NOT ",${choices}," MATCHES ",${def}="))
      message(FATAL_ERROR "${where}: ${name}: default ${default} is not one of its values")
    endif()
  else()
    message(FATAL_ERROR "${where}: ${name}: default '${default}' is not a number or unknown")
  endif()

  if(code_type STREQUAL "-")
    set(type -1)
  elseif(code_type MATCHES "^0x[0-9A-Fa-f][0-9A-Fa-f]$")
    if(NOT kind STREQUAL "on_off")
      message(FATAL_ERROR "${where}: ${name}: only an on_off symbology enable has a code type")
    endif()
    math(EXPR type "${code_type}")
  else()
    message(FATAL_ERROR "${where}: ${name}: code type '${code_type}' is not a byte written 0xNN, or -")
  endif()

  if(port STREQUAL "yes")
    set(port_value true)
  elseif(port STREQUAL "-")
    set(port_value false)
  else()
    message(FATAL_ERROR "${where}: ${name}: port '${port}' is not yes or -")
  endif()

  string(TOUPPER ${name} constant)
  literal(title)
  set(choices_literal "${choices}")
  literal(choices_literal)
  set(name_literal "${name}")
  literal(name_literal)
  if(kind STREQUAL "on_off")
    set(cpp_kind OnOff)
    set(java_kind ON_OFF)
  elseif(kind STREQUAL "char")
    set(cpp_kind Char)
    set(java_kind CHARACTER)
  else()
    string(SUBSTRING ${kind} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${kind} 1 -1 rest)
    set(cpp_kind "${first}${rest}")
    string(TOUPPER ${kind} java_kind)
  endif()
  string(APPEND cpp_rows "    {${decimal}, {${wire}}, ${name_literal}, ${title}, Kind::${cpp_kind}, ${lo}, ${hi}, ${def}, ${choices_literal}, ${type}, ${port_value}},\n")
  string(REPLACE "0x" "(byte) 0x" java_wire "${wire}")
  if(def EQUAL -1)
    set(def_doc "default unknown (read it back)")
  else()
    set(def_doc "default ${def}")
  endif()
  string(REPLACE "\"" "" title_doc "${title}")
  string(REPLACE "<" "&lt;" title_doc "${title_doc}")
  if(kind STREQUAL "on_off")
    set(values_doc "on/off")
  else()
    set(values_doc "${kind} ${values}")
  endif()
  if(notes STREQUAL "-")
    set(notes_doc "")
  else()
    nqs_tsv_unescape(notes)
    string(SUBSTRING "${notes}" 0 1 first)
    string(TOUPPER "${first}" first)
    string(SUBSTRING "${notes}" 1 -1 rest)
    string(REPLACE "<" "&lt;" notes_doc " ${first}${rest}.")
    string(REPLACE "\"" "" notes_doc "${notes_doc}")
  endif()
  string(APPEND java_rows "    /** ${title_doc}: number ${number} (${decimal}), ${values_doc}, ${def_doc}.${notes_doc} */\n")
  string(APPEND java_rows "    ${constant}(${decimal}, new byte[] {${java_wire}}, ${title}, Kind.${java_kind}, ${lo}, ${hi}, ${def}, ${choices_literal}, ${type}, ${port_value}),\n")
endforeach()

set(banner "Generated at build time by ssi/parameters.cmake from ssi/parameters.tsv:\n// edit the table, not this file.")

if(LANG STREQUAL "cpp")
  set(content "// ${banner}
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nqs::ssiparams {

// What a parameter's value means.
enum class Kind : std::uint8_t { OnOff, Choice, Tenths, Count, Char, Byte };

// One SSI parameter of the project table.
struct Parameter {
    int number;                   // 0..65535: one byte, 256 + F0 xx, 512 + F1 xx, 768 + F2 xx, F8 hi lo
    std::array<std::uint8_t, 3> wire; // the number as sent, prefix first; wire_size() bytes of it
    const char *name;             // lower case with _ (\"code_39\")
    const char *title;            // as shown to users (\"Code 39\")
    Kind kind;
    int lo, hi;                   // the values it takes
    int default_value;            // -1: unknown (read it back)
    const char *choices;          // \"0=off,1=on\", \"0=level,7=presentation,8=host\"; \"\" for numbers
    int code_type;                // symbology enables: the DECODE_DATA code type; -1 otherwise
    bool port;                    // changes what the engine sends on its data port (EE, 2D, 5E, E9)

    constexpr std::size_t wire_size() const { return number < 256 ? 1 : number < 1024 ? 2 : 3; }
};

// Every parameter, in the table's order.
inline constexpr std::array<Parameter, ${count}> table{{
${cpp_rows}}};

// The row of a parameter number; nullptr when the table has none.
constexpr const Parameter *find(int number)
{
    for (const Parameter &p : table)
        if (p.number == number)
            return &p;
    return nullptr;
}

// The row of a lower-case name (\"qr_code\"); nullptr when the table has none.
constexpr const Parameter *find_name(std::string_view name)
{
    for (const Parameter &p : table)
        if (name == p.name)
            return &p;
    return nullptr;
}

// The name of a value of an on/off or choice parameter (\"on\", \"host\"); empty
// when it has no name.
constexpr std::string_view value_name(const Parameter &p, int value)
{
    std::string_view c = p.choices;
    while (!c.empty()) {
        std::size_t comma = c.find(',');
        std::string_view pair = c.substr(0, comma);
        std::size_t eq = pair.find('=');
        int v = 0;
        for (char d : pair.substr(0, eq))
            v = v * 10 + (d - '0');
        if (v == value)
            return pair.substr(eq + 1);
        c = comma == std::string_view::npos ? std::string_view() : c.substr(comma + 1);
    }
    return {};
}

// The value a name stands for, or -1.
constexpr int value_of(const Parameter &p, std::string_view name)
{
    for (int v = p.lo; v <= p.hi; ++v)
        if (!name.empty() && value_name(p, v) == name)
            return v;
    return -1;
}

}  // namespace nqs::ssiparams
")
else()
  set(content "// ${banner}
package android.decode;

import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The SSI engine's parameters by name: what a value means, the number as
 * the engine takes it and the factory default where two public sources
 * agree on it. Set and read them with
 * {@link ScanSession#setParameter(SsiParameter, int)} and
 * {@link ScanSession#getParameter(SsiParameter)}.
 */
public enum SsiParameter {
${java_rows}    ;

    /** What a parameter's value means. */
    public enum Kind {
        /** 0 off, 1 on. */
        ON_OFF,
        /** One of named values ({@link #getChoices()}). */
        CHOICE,
        /** Tenths of a second. */
        TENTHS,
        /** A count. */
        COUNT,
        /** A character's value (13 for CR). */
        CHARACTER,
        /** A value whose meaning public sources do not give. */
        BYTE
    }

    private final int number;
    private final byte[] wire;
    private final String title;
    private final Kind kind;
    private final int min;
    private final int max;
    private final int defaultValue;
    private final String choices;
    private final int codeType;
    private final boolean port;

    SsiParameter(int number, byte[] wire, String title, Kind kind, int min, int max, int defaultValue,
            String choices, int codeType, boolean port) {
        this.number = number;
        this.wire = wire;
        this.title = title;
        this.kind = kind;
        this.min = min;
        this.max = max;
        this.defaultValue = defaultValue;
        this.choices = choices;
        this.codeType = codeType;
        this.port = port;
    }

    /**
     * The number as the engine takes it, prefix included: {@code {0x8A}},
     * {@code {0xF0, 0x24}}, {@code {0xF8, 0x04, 0xE6}}.
     *
     * @return a copy of the bytes
     */
    public byte[] getNumber() {
        return wire.clone();
    }

    /**
     * The number as one value: 0 to 239, 256 + the byte after F0, 512 +
     * after F1, 768 + after F2, the two bytes after F8.
     *
     * @return the number
     */
    public int getNumberValue() {
        return number;
    }

    /**
     * The factory default.
     *
     * @return the value, or -1 where no two sources agree on it (read the
     *     engine's own value back)
     */
    public int getDefault() {
        return defaultValue;
    }

    /**
     * The name shown to users.
     *
     * @return the title, e.g. \"Code 39\"
     */
    public String getTitle() {
        return title;
    }

    /**
     * What the value means.
     *
     * @return the kind
     */
    public Kind getKind() {
        return kind;
    }

    /**
     * The smallest value the parameter takes.
     *
     * @return the smallest value
     */
    public int getMin() {
        return min;
    }

    /**
     * The largest value the parameter takes.
     *
     * @return the largest value
     */
    public int getMax() {
        return max;
    }

    /**
     * The named values of an on/off or choice parameter, ascending.
     *
     * @return value to name ({@code 8 -> \"host\"}); empty for numbers
     */
    public Map<Integer, String> getChoices() {
        Map<Integer, String> m = new LinkedHashMap<>();
        if (!choices.isEmpty())
            for (String pair : choices.split(\",\")) {
                int eq = pair.indexOf('=');
                m.put(Integer.valueOf(pair.substring(0, eq)), pair.substring(eq + 1));
            }
        return m;
    }

    /**
     * A value as text: its name for on/off and choices (\"on\", \"host\"),
     * seconds for tenths (\"2.5 s\"), else the number.
     *
     * @param value the value
     * @return the text
     */
    public String describe(int value) {
        String name = getChoices().get(value);
        if (name != null)
            return name;
        if (kind == Kind.TENTHS)
            return (value / 10) + \".\" + (value % 10) + \" s\";
        return Integer.toString(value);
    }

    /**
     * Whether the parameter turns a symbology on or off.
     *
     * @return true for the symbology enables ({@link #CODE_39}, {@link #QR_CODE}, ...)
     */
    public boolean isSymbology() {
        return codeType >= 0;
    }

    /** The DECODE_DATA code type of a symbology enable; -1 for the others. */
    int codeType() {
        return codeType;
    }

    /**
     * Whether the setting changes what the engine sends on its data port
     * (packets or bare codes, identifiers, NR, escapes): a session switches
     * with it at the engine's CMD_ACK.
     */
    boolean changesPort() {
        return port;
    }

    /**
     * The parameter of a name, in any case: the constant's name
     * ({@code \"qr_code\"}, {@code \"QR_CODE\"}), the title users see
     * ({@code \"Code 39\"}, {@code \"GS1-128\"}) or, for a symbology enable,
     * the name the session gives its codes ({@code \"EAN-13\"},
     * {@link Barcode#getSymbologyName()}).
     *
     * @param name the name
     * @return the parameter, or null when there is none of that name
     */
    public static SsiParameter forName(String name) {
        return ParameterNames.forName(name);
    }

    /**
     * The parameter of a number value ({@link #getNumberValue()}).
     *
     * @param number the number
     * @return the parameter, or null when the table has none
     */
    public static SsiParameter forNumber(int number) {
        for (SsiParameter p : values())
            if (p.number == number)
                return p;
        return null;
    }
}
")
endif()
file(WRITE ${OUT} "${content}")
