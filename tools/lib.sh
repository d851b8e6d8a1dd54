# Sourced by the tool scripts (bash or sh) after setting NQS_ROOT to the
# repository: the JDK (tools/env.sh), the job count, and the configure and
# build steps, each with its log next to the build folder.
#
#   nqs_configure DIR [cmake args...]   RelWithDebInfo unless the args name
#                                       another build type; log DIR.configure.log
#   nqs_build DIR [target...]           log DIR.build.log
#
# Both print the end of their log and return non-zero when the step fails.
# NQS_JOBS sets the parallel jobs (default: every core).
NQS_ROOT=${NQS_ROOT:-$PWD}
. "$NQS_ROOT/tools/env.sh"
NQS_JOBS=${NQS_JOBS:-$(nproc)}

nqs_configure() {
  nqs_dir=$1
  shift
  mkdir -p "$nqs_dir"
  if ! cmake -S "$NQS_ROOT" -B "$nqs_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$nqs_dir.configure.log" 2>&1; then
    echo "!! configuring $nqs_dir failed (log: $nqs_dir.configure.log)" >&2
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
