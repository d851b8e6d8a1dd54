#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is
# missing. Never add g++-multilib: it removes the cross compilers. See --help.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: tools/deps.sh [native|viewers|all|armhf|arm64]...

Installs the Debian packages that building and testing need, only those not
installed yet, with apt-get (apt-get update first; through sudo when not
root). Quiet when everything is there; safe to run again. The other scripts
run it themselves. When another apt-get holds the package lock or the
package lists' lock (a fresh machine's own updates do), it waits up to 5
minutes for each, and says so. When an install fails it stops at once with
apt-get's message and exit code, and so does every script that runs it.

  native  (the default) compilers, CMake, pkg-config, the JDK, GoogleTest,
          Google Benchmark, Python, and the zxing jar (the GS1 benchmark's
          peer parser)
  viewers sigrok-cli and gtkwave (vcd2fst), which the timing pictures'
          test and examples use to read the VCD recordings
  all     native, viewers, then clang with its sanitizer and fuzzer runtime,
          armhf and arm64
  armhf, arm64
          a cross build for that ABI: enables the architecture with
          `dpkg --add-architecture` when it is not yet, then Debian's cross
          compiler, user-mode qemu, and the multiarch C and C++ runtime and
          GoogleTest of that architecture. The test programs run as plain
          `qemu-<cpu> prog`, which finds the multiarch dynamic loader and
          libraries.

Environment: none of its own (it sets DEBIAN_FRONTEND=noninteractive).
USAGE
    exit 0 ;;
esac
[ $# -gt 0 ] || set -- native

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=""
# how long apt-get waits for the package lock that another apt-get holds
lock_wait=300

# apt_get ARGS...: apt-get, waiting for the package lock: apt-get's own
# timeout for the dpkg lock; `update` takes the package lists' lock, which
# that timeout does not cover, so it is tried again every 2 s instead. A
# failure ends the script with apt-get's exit code and message.
apt_get() {
  local rc err waited=0
  while :; do
    rc=0
    err=$($sudo apt-get -o "DPkg::Lock::Timeout=$lock_wait" "$@" 2>&1 >/dev/null) || rc=$?
    if [ "$rc" -ne 0 ] && [ "$1" = update ] && [ "$waited" -lt "$lock_wait" ] &&
       grep -q "Could not get lock" <<<"$err"; then
      [ "$waited" -gt 0 ] || echo "deps.sh: another apt-get holds the package lists' lock; waiting up to $((lock_wait / 60)) min"
      sleep 2
      waited=$((waited + 2))
      continue
    fi
    [ -z "$err" ] || echo "$err" >&2
    break
  done
  if [ "$rc" -ne 0 ]; then
    echo "deps.sh: apt-get $1 failed (exit $rc): ${missing[*]} not installed; the cause is apt-get's message above" >&2
    exit "$rc"
  fi
}

# install [--arch A] PACKAGE...: installs those not installed yet; with
# --arch, enables the foreign architecture A first.
install() {
  local arch=""
  if [ "$1" = --arch ]; then arch=$2; shift 2; fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]} (apt-get waits up to $((lock_wait / 60)) min for the package lock when another apt-get holds it)"
  if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ] &&
     ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
    updated=""
  fi
  if [ -z "$updated" ]; then
    apt_get update -qq
    updated=1
  fi
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

native() {
  install cmake make g++ gcc pkg-config openjdk-17-jdk-headless libgtest-dev libgmock-dev \
    libbenchmark-dev python3 libzxing-core-java
}

# the timing pictures' test reads the recordings with real viewers' tools
viewers() {
  install sigrok-cli gtkwave
}

# cross ARCH: the Debian architecture names the ABI (armhf, arm64)
cross() {
  local arch=$1 triple
  case $arch in
    armhf) triple=arm-linux-gnueabihf ;;
    arm64) triple=aarch64-linux-gnu ;;
    *) echo "deps: unknown ABI $arch (armhf, arm64)" >&2; exit 2 ;;
  esac
  install --arch "$arch" "g++-$triple" qemu-user "libc6:$arch" "libstdc++6:$arch" \
    "libgtest-dev:$arch" "libgmock-dev:$arch"
}

for want in "$@"; do
  case $want in
    native) native ;;
    viewers) viewers ;;
    all) native; viewers; install clang libclang-rt-14-dev; cross armhf; cross arm64 ;;
    armhf|arm64) cross "$want" ;;
    *) echo "usage: $0 [--help] [native|viewers|all|armhf|arm64]..." >&2; exit 2 ;;
  esac
done
