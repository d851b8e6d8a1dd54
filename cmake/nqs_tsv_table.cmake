# What the generators of the project's tables share (ssi/code-types.cmake,
# ssi/parameters.cmake, gs1/gs1-table.cmake). Each of them includes this file
# through its own CMAKE_CURRENT_LIST_DIR, so it is found both when the
# generator is included from a CMakeLists.txt and when it runs as a script:
#   cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P <generator>
#
# Included from a CMakeLists.txt:
#   nqs_tsv_header(target script table path)
#       a custom command running `script` on `table` with LANG=cpp writes
#       ${CMAKE_CURRENT_BINARY_DIR}/path; `target` is an INTERFACE library whose
#       users get that header's directory as an include directory
#   nqs_tsv_java(var script table path [lang])
#       a custom command of the calling directory writes
#       ${CMAKE_CURRENT_BINARY_DIR}/path with LANG=java (or lang, java-<what>
#       for a generator's second Java file); the file in var
# In script mode:
#   nqs_tsv_rows(var)
#       checks TABLE, OUT and LANG, reads TABLE and gives its rows in var (blank
#       lines and # comments left out), each "<line number><tab><line>";
#       a table without rows is refused
#   nqs_tsv_fields(row want description var...)
#       splits a row at its tabs into the variables named, refusing a row of
#       other than `want` fields; sets `where` to "<table>:<line number>", the
#       start of every message about the row
#   nqs_tsv_unescape(var)
#       puts back the stand-ins for ; [ and ] in a field

# ---- configure mode ---------------------------------------------------------
function(nqs_tsv_command script table out lang)
  get_filename_component(name ${out} NAME)
  file(RELATIVE_PATH shown ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ${table})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${table} -DOUT=${out} -DLANG=${lang} -P ${script}
    DEPENDS ${table} ${script} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Generating ${name} from ${shown}")
endfunction()

function(nqs_tsv_header target script table path)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${path})
  get_filename_component(dir ${header} DIRECTORY)
  nqs_tsv_command(${script} ${table} ${header} cpp)
  # An INTERFACE library with a source is a build target of its own: every
  # target linking it waits for the header.
  add_library(${target} INTERFACE ${header})
  target_include_directories(${target} INTERFACE ${dir})
endfunction()

function(nqs_tsv_java var script table path)
  set(lang java)
  if(ARGC GREATER 4)
    set(lang ${ARGV4})
  endif()
  set(java ${CMAKE_CURRENT_BINARY_DIR}/${path})
  nqs_tsv_command(${script} ${table} ${java} ${lang})
  set(${var} ${java} PARENT_SCOPE)
endfunction()

# ---- script mode ------------------------------------------------------------
function(nqs_tsv_rows var)
  if(NOT TABLE OR NOT OUT OR NOT LANG MATCHES "^(cpp|java)(-[a-z]+)?$")
    get_filename_component(script "${CMAKE_SCRIPT_MODE_FILE}" NAME)
    message(FATAL_ERROR "usage: cmake -DTABLE=<tsv> -DOUT=<file> -DLANG=cpp|java -P ${script}")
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
  set(lineno 0)
  foreach(line IN LISTS lines)
    math(EXPR lineno "${lineno} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    # a line that ran on past a trailing \ keeps its ; when listed again
    string(REPLACE ";" "\\;" line "${line}")
    list(APPEND rows "${lineno}\t${line}")
  endforeach()
  list(LENGTH rows count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${TABLE}: no rows")
  endif()
  set(${var} "${rows}" PARENT_SCOPE)
endfunction()

function(nqs_tsv_fields row want description)
  string(FIND "${row}" "\t" tab)
  string(SUBSTRING "${row}" 0 ${tab} lineno)
  math(EXPR start "${tab} + 1")
  string(SUBSTRING "${row}" ${start} -1 line)
  set(where "${TABLE}:${lineno}")
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL want)
    message(FATAL_ERROR "${where}: ${n} fields, want ${want} (${description}) separated by tabs")
  endif()
  set(i 0)
  foreach(var IN LISTS ARGN)
    list(GET fields ${i} value)
    set(${var} "${value}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
  set(where "${where}" PARENT_SCOPE)
endfunction()

function(nqs_tsv_unescape var)
  set(v "${${var}}")
  string(REPLACE "<semicolon>" ";" v "${v}")
  string(REPLACE "<lbracket>" "[" v "${v}")
  string(REPLACE "<rbracket>" "]" v "${v}")
  set(${var} "${v}" PARENT_SCOPE)
endfunction()
