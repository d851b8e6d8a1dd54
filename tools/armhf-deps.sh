#!/usr/bin/env bash
# Installs, when missing, what the 32-bit ARM build and its test run need:
# Debian's armhf cross compiler, user-mode qemu, and the multiarch armhf
# runtime and GoogleTest. The test programs run as plain `qemu-arm prog`,
# which finds /lib/ld-linux-armhf.so.3 and /usr/lib/arm-linux-gnueabihf of
# libc6:armhf and libstdc++6:armhf. (Not the cross libc under
# /usr/arm-linux-gnueabihf with `qemu-arm -L`: threaded programs crash with
# it under this qemu.) Never add g++-multilib: it removes the cross compiler.
# Safe to run again; quiet when everything is there.
set -euo pipefail

packages=(g++-arm-linux-gnueabihf qemu-user libc6:armhf libstdc++6:armhf
          libgtest-dev:armhf libgmock-dev:armhf)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $sudo dpkg --add-architecture armhf
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
