#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is
# missing. Safe to run again. Usage: tools/deps.sh [native|all]
#   native  compilers, CMake, JDK, GoogleTest, Google Benchmark (default)
#   all     also clang with its sanitizer/fuzzer runtime, and the armhf cross
#           compiler, user-mode emulator and armhf GoogleTest
set -euo pipefail
want=${1:-native}

packages=(cmake make g++ gcc pkg-config openjdk-17-jdk-headless libgtest-dev libgmock-dev libbenchmark-dev python3)
if [ "$want" = all ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$want" = all ] && [ -x tools/armhf-deps.sh ]; then
  tools/armhf-deps.sh
fi
