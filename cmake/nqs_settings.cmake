# Build settings shared by every target of the tree, set here once.

# Warnings are on for everything; making them errors is for our own test
# builds (tools/test.sh turns it on). A user's build, or the Android Gradle
# plugin's, must not stop because a newer compiler warns about something new.
option(NQS_WERROR "Treat compiler warnings (C, C++ and javac) as errors" OFF)

# javac's share of NQS_WERROR, for the Java build steps (custom commands).
if(NQS_WERROR)
  set(NQS_JAVAC_WERROR -Werror)
else()
  set(NQS_JAVAC_WERROR "")
endif()

# nqs_warnings(target...): the warning flags every C/C++ target compiles with.
function(nqs_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${NQS_WERROR}>:-Werror>)
  endforeach()
endfunction()

# nqs_shipped_library(target map): what the shipped .so is compiled and linked
# with, on the desk and in the NDK build alike. Stricter warnings; no
# exceptions, RTTI or guarded statics, so that no C++ runtime is needed;
# hidden visibility and the version script, so that only the documented
# operations are exported, with calls inside bound to the library's own code;
# every symbol resolved at link time; LOAD segments
# aligned to 16 KB so that the library loads on devices with 16 KB pages.
function(nqs_shipped_library target map)
  nqs_warnings(${target})
  target_compile_options(${target} PRIVATE
    -Wshadow -Wconversion -Wno-sign-conversion
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map}
    # calls inside the library bind to its own code, never through an export
    -Wl,-Bsymbolic-functions
    -Wl,--no-undefined
    -Wl,-z,max-page-size=16384
    -Wl,--as-needed)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map}
    # linked by the C driver: the library needs no C++ runtime
    LINKER_LANGUAGE C)
endfunction()

# nqs_find_jdk(): the JDK for the Java parts and jni.h, in NQS_JDK. JAVA_HOME
# (cache or environment) when it names one; otherwise, as on a fresh machine
# where only the distribution's JDK package is installed, the JDK that `javac`
# on the PATH belongs to, else the first one under /usr/lib/jvm with the JNI
# headers. That one then goes to the cache as JAVA_HOME, where FindJava and
# FindJNI look.
function(nqs_find_jdk)
  if(JAVA_HOME)
    set(NQS_JDK "${JAVA_HOME}" PARENT_SCOPE)
    return()
  endif()
  if(DEFINED ENV{JAVA_HOME})
    set(NQS_JDK "$ENV{JAVA_HOME}" PARENT_SCOPE)
    return()
  endif()
  set(home "")
  find_program(NQS_JAVAC_ON_PATH javac NO_CMAKE_FIND_ROOT_PATH)
  if(NQS_JAVAC_ON_PATH)
    file(REAL_PATH "${NQS_JAVAC_ON_PATH}" javac)
    get_filename_component(bin "${javac}" DIRECTORY)
    get_filename_component(home "${bin}" DIRECTORY)
  endif()
  if(NOT EXISTS "${home}/include/jni.h")
    file(GLOB candidates LIST_DIRECTORIES true /usr/lib/jvm/*)
    list(SORT candidates)
    set(home "")
    foreach(c ${candidates})
      if(EXISTS "${c}/include/jni.h" AND EXISTS "${c}/bin/javac")
        set(home "${c}")
        break()
      endif()
    endforeach()
  endif()
  if(home)
    message(STATUS "JDK: ${home}")
    set(JAVA_HOME "${home}" CACHE PATH "The JDK for the Java parts and jni.h")
  endif()
  set(NQS_JDK "${home}" PARENT_SCOPE)
endfunction()

# A clang build linked with -shared-libsan (the fuzz preset) finds clang's
# shared sanitizer runtime through the run path of what it links.
if(CMAKE_C_COMPILER_ID STREQUAL "Clang" AND CMAKE_SHARED_LINKER_FLAGS MATCHES "-shared-libsan")
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-runtime-dir
    OUTPUT_VARIABLE NQS_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_link_options(-Wl,-rpath,${NQS_SANITIZER_RUNTIME_DIR})
endif()

# nqs_gtest(target TIMEOUT seconds [LABELS label...]): the GoogleTest program
# target as ctest tests. On the desk every test case is a test of its own
# (gtest_discover_tests). A cross build runs the program once, as one test
# with all its cases (TIMEOUT then bounds the whole program): under user-mode
# qemu each process start costs about 0.1 s of CPU, a case mostly far less,
# and one process per case made most of the cross builds' test time.
function(nqs_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS")
  set(props TIMEOUT ${arg_TIMEOUT})
  if(arg_LABELS)
    list(APPEND props LABELS "${arg_LABELS}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ${props})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()
