#!/usr/bin/env bash
# tools/deps.sh when apt-get fails, and the scripts that run it. deps.sh runs
# with stand-ins for apt-get and dpkg-query ahead on PATH (nothing is
# installed for real): it passes apt-get its lock timeout, says that it may
# wait, and when the install fails it stops with apt-get's exit code and
# message. tools/test.sh, tools/demo.sh and .ci/run run as copies in a
# temporary tree whose tools/deps.sh fails that way (and so does
# tools/reliability.sh, where clang's fuzzer runtime is missing): each must
# stop at once with the cause, before building anything.
# Usage: tests/deps_install.sh REPO   (the test deps_install runs it)
set -uo pipefail
repo=$(cd "${1:?usage: deps_install.sh REPO}" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nqs-deps.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/tree/.ci" "$tmp/tree/tools"

# apt-get: records its arguments; "install" fails as it does when another
# apt-get holds the lock past the timeout; "update" finds the lists' lock
# held the first FAKE_UPDATE_LOCKED times
cat >"$tmp/bin/apt-get" <<'EOF'
#!/bin/sh
echo " $* " >>"$FAKE_APT_LOG"
case " $* " in
  *" update "*)
    n=$(grep -c ' update ' "$FAKE_APT_LOG")
    if [ "$n" -le "${FAKE_UPDATE_LOCKED:-0}" ]; then
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi ;;
  *" install "*)
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100 ;;
esac
exit 0
EOF
# dpkg-query: every package missing, or (FAKE_ALL_INSTALLED=1) all there
cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/bin/sh
[ "${FAKE_ALL_INSTALLED:-}" = 1 ] && printf 'install ok installed'
exit 0
EOF
# sudo, for a run that is not root: runs the command as it is
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin/"*

cp "$repo/tools/test.sh" "$repo/tools/demo.sh" "$repo/tools/reliability.sh" "$tmp/tree/tools/"
cp "$repo/.ci/run" "$tmp/tree/.ci/run"
cat >"$tmp/tree/tools/deps.sh" <<'EOF'
#!/bin/sh
echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2
echo "deps.sh: apt-get install failed (exit 100)" >&2
exit 100
EOF
# reached only when a script goes on after a failed install
printf 'echo "STAND-IN lib.sh sourced"\nnqs_configure() { echo "STAND-IN built"; }\n' >"$tmp/tree/tools/lib.sh"
chmod +x "$tmp/tree/tools/deps.sh"

failures=0
# check NAME EXIT OUTPUT-PATTERN ABSENT-PATTERN -- COMMAND...: COMMAND exits
# with EXIT, its output (stdout and stderr) matches OUTPUT-PATTERN and does
# not match ABSENT-PATTERN (extended regular expressions; "" skips).
check() {
  local name=$1 want=$2 has=$3 hasnt=$4 out rc
  shift 5
  out=$(timeout 60 "$@" 2>&1)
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

export FAKE_APT_LOG=$tmp/apt.log
fake_path=$tmp/bin:$PATH

check "deps.sh stops with apt-get's exit code and message when the install fails" 100 \
  'Could not get lock /var/lib/dpkg/lock-frontend' '' -- env PATH="$fake_path" "$repo/tools/deps.sh" native
check "... names what it could not install" 100 'deps\.sh: apt-get install failed \(exit 100\): cmake .*python3.* not installed' '' -- \
  env PATH="$fake_path" "$repo/tools/deps.sh" native
check "... says first that apt-get waits for the package lock" 100 \
  'installing: .*waits up to 5 min for the package lock' '' -- env PATH="$fake_path" "$repo/tools/deps.sh" viewers
check "... stops at the first failed group" 100 '' 'installing: cmake' -- \
  env PATH="$fake_path" "$repo/tools/deps.sh" viewers all
rm -f "$FAKE_APT_LOG"
check "deps.sh waits while another apt-get holds the package lists' lock, and says so" 100 \
  "waiting up to 5 min.*Could not get lock /var/lib/dpkg/lock-frontend" 'lists/lock' -- \
  bash -c 'set -o pipefail; env PATH="$1" FAKE_UPDATE_LOCKED=2 "$2" viewers 2>&1 | tr "\n" " "' - "$fake_path" "$repo/tools/deps.sh"
if [ "$(grep -c ' update ' "$FAKE_APT_LOG")" = 3 ] && tail -1 "$FAKE_APT_LOG" | grep -q ' install '; then
  echo "ok:   ... update tried until the lock was free, then the install"
else
  echo "FAIL: apt-get calls, want update three times, then install:"
  sed 's/^/    /' "$FAKE_APT_LOG"
  failures=$((failures + 1))
fi
if grep -q ' install ' "$FAKE_APT_LOG" && ! grep -v 'DPkg::Lock::Timeout=300' "$FAKE_APT_LOG" | grep -q .; then
  echo "ok:   every apt-get call waits up to 300 s for the lock"
else
  echo "FAIL: apt-get called without its lock timeout:"
  sed 's/^/    /' "$FAKE_APT_LOG"
  failures=$((failures + 1))
fi
rm -f "$FAKE_APT_LOG"
check "deps.sh is quiet and calls no apt-get when everything is installed" 0 '' '.' -- \
  env PATH="$fake_path" FAKE_ALL_INSTALLED=1 "$repo/tools/deps.sh" native viewers
if [ -e "$FAKE_APT_LOG" ]; then
  echo "FAIL: apt-get ran though nothing was missing"
  failures=$((failures + 1))
fi

gone_on='STAND-IN|== |passed'
check "test.sh stops at once when deps.sh fails" 100 'test\.sh: stopped before building: tools/deps\.sh failed \(exit 100\)' \
  "$gone_on" -- "$tmp/tree/tools/test.sh"
check ".ci/run stops with it" 100 'Could not get lock' "$gone_on" -- "$tmp/tree/.ci/run"
check "demo.sh stops at once when deps.sh fails" 100 'Could not get lock' "$gone_on" -- "$tmp/tree/tools/demo.sh"
# reliability.sh installs only when clang's fuzzer runtime is missing: this
# clang has none
mkdir -p "$tmp/noclang"
printf '#!/bin/sh\necho /nonexistent\n' >"$tmp/noclang/clang"
chmod +x "$tmp/noclang/clang"
check "reliability.sh stops at once when deps.sh fails" 100 \
  'reliability\.sh: stopped before building: tools/deps\.sh failed \(exit 100\)' "$gone_on" -- \
  env PATH="$tmp/noclang:$PATH" "$tmp/tree/tools/reliability.sh" --only fuzz

[ "$failures" -eq 0 ] || { echo "deps install: $failures failed"; exit 1; }
echo "deps install: all passed"
