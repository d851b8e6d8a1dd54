# Sourced by the tool scripts (bash or sh) after setting NQS_ROOT to the
# repository: the job count, and the configure and build steps over the
# presets of CMakePresets.json, each with its log next to the build folder.
#
#   nqs_dir PRESET                   the preset's build folder: build for
#                                    native, build-PRESET for the others
#   nqs_configure PRESET [DIR [cmake args...]]
#                                    cmake --preset PRESET, into DIR when one
#                                    is named; log DIR.configure.log
#   nqs_build DIR [target...]        the folder's default targets or those
#                                    named; log DIR.build.log
#   nqs_cache DIR NAME               the value of the cache entry NAME of
#                                    the build in DIR (its CMakeCache.txt;
#                                    empty when there is none)
#   nqs_java DIR                     the java launcher of the JDK that the
#                                    build in DIR found (CMake finds the JDK:
#                                    cmake/nqs_settings.cmake)
#
# The steps print the end of their log and return non-zero when they fail.
# NQS_JOBS sets the parallel jobs of builds and tests (default: every core).
NQS_ROOT=${NQS_ROOT:-$PWD}
NQS_JOBS=${NQS_JOBS:-$(nproc)}

nqs_dir() {
  if [ "$1" = native ]; then echo "$NQS_ROOT/build"; else echo "$NQS_ROOT/build-$1"; fi
}

nqs_configure() {
  nqs_preset=$1
  nqs_dir=${2:-$(nqs_dir "$1")}
  [ $# -lt 2 ] || shift
  shift
  mkdir -p "$nqs_dir"
  if ! (cd "$NQS_ROOT" && cmake --preset "$nqs_preset" -B "$nqs_dir" "$@") >"$nqs_dir.configure.log" 2>&1; then
    echo "!! configuring $nqs_dir (preset $nqs_preset) failed (log: $nqs_dir.configure.log)" >&2
    tail -n 30 "$nqs_dir.configure.log" >&2
    return 1
  fi
}

nqs_build() {
  nqs_dir=$1
  shift
  [ $# -eq 0 ] || set -- --target "$@"
  if ! cmake --build "$nqs_dir" -j"$NQS_JOBS" "$@" >"$nqs_dir.build.log" 2>&1; then
    echo "!! building $nqs_dir failed (log: $nqs_dir.build.log)" >&2
    grep -E 'error|Error' "$nqs_dir.build.log" | head -n 30 >&2
    return 1
  fi
}

nqs_cache() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

nqs_java() {
  nqs_cache "$1" Java_JAVA_EXECUTABLE
}
