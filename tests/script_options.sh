#!/usr/bin/env bash
# The scripts' options as a user meets them. .ci/run and tools/demo.sh are
# run as copies in a temporary tree whose tools/test.sh and tools/deps.sh are
# stand-ins that only say they ran: --help and a wrong option must answer
# without starting the test run or installing anything; a valid call must
# still reach them. make-picture.sh --help runs in place (it draws nothing).
# Usage: tests/script_options.sh REPO   (the test script_options runs it)
set -uo pipefail
repo=$(cd "${1:?usage: script_options.sh REPO}" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nqs-options.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/.ci" "$tmp/tools"
cp "$repo/.ci/run" "$tmp/.ci/run"
cp "$repo/tools/demo.sh" "$tmp/tools/demo.sh"
printf '#!/bin/sh\necho "STAND-IN test.sh ran"\nexit 3\n' >"$tmp/tools/test.sh"
printf '#!/bin/sh\necho "STAND-IN deps.sh ran"\nexit 3\n' >"$tmp/tools/deps.sh"
chmod +x "$tmp/tools/test.sh" "$tmp/tools/deps.sh"

failures=0
# check NAME EXIT OUTPUT-PATTERN ABSENT-PATTERN -- COMMAND...: COMMAND exits
# with EXIT, its output (stdout and stderr) matches OUTPUT-PATTERN and does
# not match ABSENT-PATTERN (an extended regular expression each; "" skips).
check() {
  local name=$1 want=$2 has=$3 hasnt=$4 out rc
  shift 5
  out=$(cd "$tmp" && timeout 20 "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$want" ] || { [ -n "$has" ] && ! grep -Eq -- "$has" <<<"$out"; } ||
     { [ -n "$hasnt" ] && grep -Eq -- "$hasnt" <<<"$out"; }; then
    echo "FAIL: $name: exit $rc (want $want), output:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok:   $name"
  fi
}

check ".ci/run --help says what it does" 0 '^usage: .*\.ci/run.*runs tools/test\.sh' 'STAND-IN' -- \
  bash -c '.ci/run --help | tr "\n" " "'
check ".ci/run --bogus is refused" 2 'usage: .*\.ci/run' 'STAND-IN' -- .ci/run --bogus
check ".ci/run starts the test run" 3 'STAND-IN test\.sh ran' '' -- .ci/run
check "demo.sh --help lists its options" 0 '--timeout-ms N' 'STAND-IN' -- tools/demo.sh --help
check "demo.sh --help after an option" 0 '^usage: tools/demo\.sh' 'STAND-IN' -- tools/demo.sh --expect 1 --help
check "demo.sh refuses an unknown option first" 2 "unknown option '--bogus'.*" 'STAND-IN|ScanDemo' -- \
  tools/demo.sh --expect 1 --bogus
check "demo.sh's own usage for an unknown option" 2 '^usage: tools/demo\.sh \[--help\] \[--baud N\]' 'STAND-IN' -- \
  tools/demo.sh --port x
check "demo.sh --baud without a number" 2 '--baud needs a number' 'STAND-IN' -- tools/demo.sh --baud fast
check "demo.sh --timeout-ms without a value" 2 '--timeout-ms needs a number' 'STAND-IN' -- tools/demo.sh --timeout-ms
check "demo.sh --expect without a value" 2 '--expect needs a barcode' 'STAND-IN' -- tools/demo.sh --expect
check "demo.sh with valid options goes on to install" 3 'STAND-IN deps\.sh ran' '' -- \
  tools/demo.sh --baud 9600 --expect 4006381333931 --timeout-ms 500
check "make-picture.sh --help" 0 '^ *usage: .*make-picture\.sh' '' -- "$repo/sim/vcd/picture/make-picture.sh" --help
check "make-picture.sh --bogus" 2 '^usage: .*make-picture\.sh' '' -- "$repo/sim/vcd/picture/make-picture.sh" --bogus

[ "$failures" -eq 0 ] || { echo "script options: $failures failed"; exit 1; }
echo "script options: all passed"
