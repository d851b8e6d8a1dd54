# cmake -DIN=ScanNative.java -DOUT=variant/ScanNative.java -DMETHOD=name -P without_native.cmake
# Writes the class less one native method: its declaration and the doc
# comment before it go. Fails when the method is not declared exactly once,
# so the variant cannot silently stop lacking it.
cmake_minimum_required(VERSION 3.25)
file(READ ${IN} text)
set(decl "public static native [A-Za-z0-9_]+(\\[\\])? ${METHOD}\\([^)]*\\);")
# (matched without its semicolon, a list separator here)
string(REGEX MATCHALL "native [^;(]* ${METHOD}\\(" found "${text}")
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "${IN}: native method ${METHOD} declared ${n} times, want once")
endif()
# the doc comment: /** then anything but the end of a comment, then */
string(REGEX REPLACE "/\\*\\*([^*]|\\*+[^*/])*\\*+/[ \t\r\n]*(${decl})" "\\2" text "${text}")
string(REGEX REPLACE "[ \t]*${decl}[ \t]*\r?\n" "    // ${METHOD} left out\n" text "${text}")
file(WRITE ${OUT} "${text}")
