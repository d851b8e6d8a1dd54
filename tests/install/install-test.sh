#!/usr/bin/env bash
# The installed package as an integrator meets it.
#  1. A build made as tools/demo.sh makes it (preset native, target
#     demo_parts), in a folder of its own. Before the build its install fails
#     and leaves no file; after it the install succeeds, names what it
#     left out, and installs no scanctl; the jar's manifest names VERSION.
#  2. That prefix through CMake: a consumer that calls no devsim function,
#     linked with --as-needed, reads a code from the installed simulated
#     engine; asking for version VERSION's major.minor finds the package, the
#     next major does not.
#  3. The same prefix through pkg-config: the version, a version it must
#     refuse, and the consumer built with the flags of nativeqscanner-sim.pc;
#     with them too a program that checks the installed headers: the version
#     macros of nativeqscanner.h against VERSION, scansim_data_port() of
#     scansim.h against the engine's port.
#  4. BUILD, a complete build, installed: every part in place, and the
#     installed scanctl prints the version and reads a code from the
#     installed engine.
# Usage: install-test.sh REPO BUILD VERSION   (the test install_package runs it)
# Installs no packages; everything it makes goes to a temporary folder.
# Environment: NQS_JOBS, parallel jobs of its build (default 2).
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
repo=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
version=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nqs-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export TMPDIR=$tmp
fail() { echo "FAIL: $*"; exit 1; }
jobs=${NQS_JOBS:-2}
major=${version%%.*}
rest=${version#*.}
want=$major.${rest%%.*}

# ---- 1. the demo's build, installed ----------------------------------------------
# the compilers and build type of the build under test, the rest from the preset
NQS_ROOT=$repo
. "$repo/tools/lib.sh"
cc=$(nqs_cache "$build" CMAKE_C_COMPILER)
cxx=$(nqs_cache "$build" CMAKE_CXX_COMPILER)
type=$(nqs_cache "$build" CMAKE_BUILD_TYPE)
(cd "$repo" && cmake --preset native -B "$tmp/demo-build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE="$type" -DNQS_DOCS_CHECK=OFF) >"$tmp/demo-configure.log" 2>&1 ||
  { cat "$tmp/demo-configure.log"; fail "configuring as the demo does"; }
# configured, nothing built: the install stops before it copies anything
if cmake --install "$tmp/demo-build" --prefix "$tmp/empty-prefix" >"$tmp/empty-install.log" 2>&1; then
  fail "install from a build that made nothing succeeded"
fi
grep -q "nothing installed: .*/libnativeqscanner.so is not built" <<<"$(tr -s ' \n' ' ' <"$tmp/empty-install.log")" ||
  { cat "$tmp/empty-install.log"; fail "the failed install does not say why"; }
[ ! -e "$tmp/empty-prefix" ] || { find "$tmp/empty-prefix"; fail "the failed install left files behind"; }
cmake --build "$tmp/demo-build" -j"$jobs" --target demo_parts >"$tmp/demo-build.log" 2>&1 ||
  { tail -n 40 "$tmp/demo-build.log"; fail "building as the demo does"; }
prefix=$tmp/demo-prefix
cmake --install "$tmp/demo-build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "install after the demo's build"; }
grep -q 'Not built, left out: .*/scanctl (cmake --build .* --target scanctl)' "$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "the install does not say that scanctl was left out"; }
[ ! -e "$prefix/bin/scanctl" ] || fail "bin/scanctl installed from a build that did not make it"
libdir=$(nqs_cache "$tmp/demo-build" CMAKE_INSTALL_LIBDIR)
for f in "$libdir/libnativeqscanner.so" include/nativeqscanner.h "$libdir/liblog.so" \
         "$libdir/libdevsim.so" "$libdir/libscanengine.so" include/nativeqscanner-sim/devsim.h \
         include/nativeqscanner-sim/scansim.h \
         share/java/scannative.jar share/java/scannative-javadoc.jar share/java/scannative-sources.jar \
         "$libdir/cmake/nativeqscanner/nativeqscanner-config.cmake" \
         "$libdir/cmake/nativeqscanner/nativeqscanner-config-version.cmake" "$libdir/pkgconfig/nativeqscanner.pc" \
         "$libdir/pkgconfig/nativeqscanner-sim.pc" share/doc/nativeqscanner/CHANGELOG.md; do
  [ -e "$prefix/$f" ] || { cat "$tmp/install.log"; fail "$f not installed"; }
done
# (read whole before grep -q, which may leave early: with pipefail a writer
# cut off by that would fail the check)
manifest=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("META-INF/MANIFEST.MF").decode())' \
  "$prefix/share/java/scannative.jar") || fail "cannot read scannative.jar's manifest"
grep -q "^Implementation-Version: $version" <<<"$manifest" ||
  fail "scannative.jar's manifest does not name version $version"
grep -q "^## $version" "$prefix/share/doc/nativeqscanner/CHANGELOG.md" ||
  fail "the installed CHANGELOG.md has no entry for version $version"
echo "ok: the demo's build installs, scanctl left out and named; the jar's manifest and the changelog name $version"

# ---- 2. CMake consumer -------------------------------------------------------------
consume() {  # consume VERSION FOLDER: configure (and build) the consumer asking for VERSION
  cmake -S "$here/consumer" -B "$2" -DCMAKE_PREFIX_PATH="$prefix" -DNQS_WANT_VERSION="$1" -DCMAKE_C_COMPILER="$cc" \
    >"$2.log" 2>&1 && cmake --build "$2" >>"$2.log" 2>&1
}
consume "$want" "$tmp/consumer" || { cat "$tmp/consumer.log"; fail "consumer asking for $want"; }
grep -q "found nativeqscanner $version" "$tmp/consumer.log" || { cat "$tmp/consumer.log"; fail "not version $version"; }
if consume "$((major + 1)).0" "$tmp/consumer-next"; then
  fail "find_package(nativeqscanner $((major + 1)).0) found version $version"
fi
# (CMake wraps its message: compared with the line breaks taken out)
grep -q "not accepted: .*/nativeqscanner-config.cmake, version: $version" <<<"$(tr -s ' \n' ' ' <"$tmp/consumer-next.log")" ||
  { cat "$tmp/consumer-next.log"; fail "asking for $((major + 1)).0 failed for another reason"; }
# the consumer must take the installed libraries, not a build tree's
needed=$(readelf -d "$tmp/consumer/consumer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in libdevsim.so libscanengine.so libnativeqscanner.so; do
  grep -qw "$lib" <<<"$needed" || fail "the consumer does not load $lib (NEEDED: $needed)"
done
if ldd "$tmp/consumer/consumer" | grep -F -e "$build/" -e "$tmp/demo-build/"; then
  fail "the consumer loads libraries from a build folder"
fi
SCANSIM_DATA_PORT=$tmp/data-port SCANSIM_BARCODES=4006381333931 SCANSIM_TRANSCRIPT=off \
  timeout 60 "$tmp/consumer/consumer" 2>"$tmp/consumer.stderr" || { cat "$tmp/consumer.stderr"; fail "consumer"; }
echo "ok: CMake consumer, version $want found, $((major + 1)).0 refused"

# ---- 3. pkg-config ------------------------------------------------------------------
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion nativeqscanner)" = "$version" ] || fail "pkg-config --modversion"
pkg-config --exists "nativeqscanner >= $want" || fail "pkg-config: nativeqscanner >= $want"
! pkg-config --exists "nativeqscanner >= $((major + 1)).0" || fail "pkg-config: nativeqscanner >= $((major + 1)).0 accepted"
# the consumer again, built with the flags of nativeqscanner-sim.pc (which
# requires nativeqscanner.pc), --as-needed as before
# shellcheck disable=SC2046
"$cc" "$here/consumer/consumer.c" -o "$tmp/pc-consumer" -Wl,--as-needed \
  $(pkg-config --cflags --libs nativeqscanner-sim) -Wl,-rpath,"$(pkg-config --variable=libdir nativeqscanner)" ||
  fail "compiling with pkg-config's flags"
SCANSIM_DATA_PORT=$tmp/pc-port SCANSIM_BARCODES=4006381333931 SCANSIM_TRANSCRIPT=off \
  timeout 60 "$tmp/pc-consumer" 2>"$tmp/pc-consumer.stderr" || { cat "$tmp/pc-consumer.stderr"; fail "pkg-config consumer"; }
# the installed headers: the version macros and scansim_data_port()
patch=${version##*.}
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Werror "$here/consumer/headers.c" -o "$tmp/headers" -DWANT_MAJOR="$major" \
  -DWANT_MINOR="${rest%%.*}" -DWANT_PATCH="$patch" $(pkg-config --cflags --libs nativeqscanner-sim) \
  -Wl,-rpath,"$(pkg-config --variable=libdir nativeqscanner)" || fail "compiling against the installed headers"
SCANSIM_DATA_PORT=$tmp/headers-port SCANSIM_TRANSCRIPT=off timeout 60 "$tmp/headers" >"$tmp/headers.out" 2>&1 ||
  { cat "$tmp/headers.out"; fail "the installed headers"; }
echo "ok: pkg-config $version, $((major + 1)).0 refused, the consumer built with its flags; the headers carry $version and declare scansim_data_port()"

# ---- 4. a complete build, installed ---------------------------------------------------
full=$tmp/full-prefix
cmake --install "$build" --prefix "$full" >"$tmp/full-install.log" 2>&1 || { cat "$tmp/full-install.log"; fail "install"; }
! grep -q 'Not built' "$tmp/full-install.log" || { cat "$tmp/full-install.log"; fail "a complete build left parts out"; }
for f in bin/scanctl bin/scanctl-frame share/java/scansim.jar; do
  [ -e "$full/$f" ] || fail "$f not installed"
done
[ "$("$full/bin/scanctl" --version)" = "scanctl $version" ] || fail "scanctl --version: $("$full/bin/scanctl" --version)"
port=$tmp/full-port
out=$(SCANSIM_DATA_PORT=$port LD_PRELOAD="$full/$libdir/libdevsim.so:$full/$libdir/libscanengine.so" \
  "$full/bin/scanctl" power on + trigger down + read "$port" --count 13 --timeout 5 + trigger up 2>/dev/null) ||
  { echo "$out"; fail "installed scanctl against the installed engine"; }
grep -q '|4006381333931|' <<<"$out" || { echo "$out"; fail "no barcode read"; }
echo "ok: complete install; scanctl $version reads a code from the installed engine"
echo "install test: OK"
