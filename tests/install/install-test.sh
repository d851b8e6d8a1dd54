#!/usr/bin/env bash
# Installs a build folder into a temporary prefix, builds the consumer project
# against the installed package alone and runs it; checks that the usual files
# are in their places. Usage: install-test.sh BUILD-FOLDER [C-COMPILER]
set -euo pipefail
build=$(cd "$1" && pwd)
cc=${2:-cc}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nqs-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for f in "$libdir/libnativeqscanner.so" include/nativeqscanner.h "$libdir/liblog.so" \
         "$libdir/libdevsim.so" "$libdir/libscanengine.so" include/nativeqscanner-sim/devsim.h \
         bin/scanctl bin/scanctl-frame share/java/scannative.jar \
         share/java/scannative-javadoc.jar share/java/scannative-sources.jar \
         "$libdir/cmake/nativeqscanner/nativeqscanner-config.cmake"; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed"; cat "$tmp/install.log"; exit 1; }
done
echo "ok: installed files in place"

if [ -e "$build/sim/scansim.jar" ] && [ ! -e "$prefix/share/java/scansim.jar" ]; then
  echo "FAIL: share/java/scansim.jar not installed"
  exit 1
fi

# The installed scanctl reads a code from the installed simulated engine.
port=$tmp/data-port
out=$(SCANSIM_DATA_PORT=$port LD_PRELOAD="$prefix/$libdir/libdevsim.so:$prefix/$libdir/libscanengine.so" \
  "$prefix/bin/scanctl" power on + trigger down + read "$port" --count 13 --timeout 5 + trigger up 2>/dev/null) ||
  { echo "FAIL: installed scanctl against the installed engine"; echo "$out"; exit 1; }
grep -q '|4006381333931|' <<<"$out" || { echo "FAIL: no barcode read"; echo "$out"; exit 1; }
echo "ok: installed scanctl reads a code from the installed simulated engine"

cmake -S "$here/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/consumer" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
# the consumer must take the installed libraries, not the build tree's
if ldd "$tmp/consumer/consumer" | grep -F "$build/"; then
  echo "FAIL: the consumer loads libraries from the build folder"
  exit 1
fi
"$tmp/consumer/consumer"
echo "install test: OK"
