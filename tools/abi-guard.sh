#!/usr/bin/env bash
# ABI and footprint guard for libnativeqscanner.so, for whichever ABI it was
# built for (readelf reads any ELF class and machine).
#
#   abi-guard.sh --readelf R --strip S --map nativeqscanner.map \
#                --libc LIBC --liblog LIBLOG --lib libnativeqscanner.so [OBJ...]
#
# Checks:
#   - the dynamic symbol table exports exactly the names of the version
#     script's global: list (the documented operations and JNI_OnLoad):
#     nothing missing, nothing extra, nothing mangled;
#   - NEEDED is libc and liblog only (no C++ runtime, no libgcc_s, no libm);
#   - every symbol the library takes from outside is found in libc or liblog
#     (what -Wl,--no-undefined promises), none of them a C++ runtime symbol;
#   - no exported name is called or loaded through the dynamic linker from
#     inside the library (no JUMP_SLOT or GLOB_DAT relocation against it):
#     the library's own calls bind to its own code and cannot be interposed;
#   - every LOAD segment is aligned to 16 KB (-Wl,-z,max-page-size=16384);
#   - the objects were compiled with hidden visibility: every global they
#     define is hidden, except the exported names;
# and prints the stripped size. Installs nothing, reads no environment; run
# by ctest (test abi_guard) with the paths of its build.
set -u
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac

readelf= strip= map= libc= liblog= lib=
while [ $# -gt 0 ]; do
    case "$1" in
        --readelf) readelf=$2; shift 2 ;;
        --strip)   strip=$2; shift 2 ;;
        --map)     map=$2; shift 2 ;;
        --libc)    libc=$2; shift 2 ;;
        --liblog)  liblog=$2; shift 2 ;;
        --lib)     lib=$2; shift 2 ;;
        --)        shift; break ;;
        -*)        echo "abi-guard: unknown option $1" >&2; exit 2 ;;
        *)         break ;;
    esac
done
objects=("$@")
for v in readelf strip map libc liblog lib; do
    if [ -z "${!v}" ]; then echo "abi-guard: --$v missing" >&2; exit 2; fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

machine=$("$readelf" -h "$lib" | sed -n 's/^ *Machine: *//p')
class=$("$readelf" -h "$lib" | sed -n 's/^ *Class: *//p')
echo "== $(basename "$lib"): $class, $machine"

# Defined global symbols of a dynamic symbol table, one name a line, without
# version suffixes.
dyn_defined() {
    "$readelf" --dyn-syms -W "$1" |
        awk '$1 ~ /^[0-9]+:$/ && ($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" { print $8 }' |
        sed 's/@.*//' | sort -u
}

# ---- exports ---------------------------------------------------------------
expected=$(awk '/global:/ { on = 1; next } /local:/ { on = 0 } on' "$map" |
    tr -d ' \t;' | grep -v '^$' | sort -u)
actual=$(dyn_defined "$lib")

missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
extra=$(comm -13 <(echo "$expected") <(echo "$actual"))
mangled=$(echo "$actual" | grep '^_Z' || true)
[ -n "$missing" ] && fail "documented operations not exported: $(echo $missing)"
[ -n "$extra" ] && fail "exported but not documented: $(echo $extra)"
[ -n "$mangled" ] && fail "mangled names exported: $(echo $mangled)"
for name in JNI_OnLoad tesma_scan_set_indicator_red tesma_scan_set_indicator_blue; do
    echo "$actual" | grep -qx "$name" || fail "$name not exported"
done
if [ -z "$missing$extra$mangled" ]; then
    ok "exports exactly the $(echo "$expected" | wc -l) names of $(basename "$map")"
fi

# ---- NEEDED ----------------------------------------------------------------
needed=$("$readelf" -d -W "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
bad_needed=$(echo "$needed" | grep -Ev '^(libc\.so(\.6)?|liblog\.so)$' || true)
[ -n "$bad_needed" ] && fail "unexpected NEEDED entries: $(echo $bad_needed)"
echo "$needed" | grep -Eqx 'libc\.so(\.6)?' || fail "libc is not NEEDED"
echo "$needed" | grep -qx 'liblog\.so' || fail "liblog is not NEEDED"
[ -z "$bad_needed" ] && ok "NEEDED: $(echo $needed)"

# ---- imports ---------------------------------------------------------------
# Strong undefined references only: weak ones (the toolchain's own hooks such
# as __gmon_start__) may stay unresolved.
imports=$("$readelf" --dyn-syms -W "$lib" |
    awk '$1 ~ /^[0-9]+:$/ && $5 == "GLOBAL" && $7 == "UND" { print $8 }' |
    sed 's/@.*//' | sort -u)
providers=$( { dyn_defined "$libc"; dyn_defined "$liblog"; } | sort -u)
unresolved=$(comm -23 <(echo "$imports") <(echo "$providers"))
cxx_runtime=$(echo "$imports" | grep -E '^(_Z|__cxa_|__gxx_|_Unwind_|__aeabi_unwind)' || true)
[ -n "$unresolved" ] && fail "imports found in neither libc nor liblog: $(echo $unresolved)"
[ -n "$cxx_runtime" ] && fail "imports from the C++ runtime: $(echo $cxx_runtime)"
[ -z "$unresolved$cxx_runtime" ] && ok "all $(echo "$imports" | wc -l) imports resolve in libc or liblog"

# ---- internal calls ---------------------------------------------------------
# A PLT slot (JUMP_SLOT) or GOT entry (GLOB_DAT) against one of our own
# exports means code inside the library reaches it through the dynamic
# linker, where a same-named symbol of another library would win.
through_linker=$("$readelf" -r -W "$lib" |
    awk '$3 ~ /_(JUMP_SLOT|GLOB_DAT)$/ { print $5 }' | sed 's/@.*//' | sort -u)
self_calls=$(comm -12 <(echo "$through_linker") <(echo "$expected") | grep -v '^$' || true)
if [ -n "$self_calls" ]; then
    fail "exported names reached through the PLT/GOT from inside: $(echo $self_calls)"
else
    ok "no exported name is reached through the PLT/GOT from inside"
fi

# ---- 16 KB pages -----------------------------------------------------------
aligns=$("$readelf" -l -W "$lib" | awk '$1 == "LOAD" { print $NF }')
if [ -z "$aligns" ]; then
    fail "no LOAD segment"
else
    bad_align=$(echo "$aligns" | grep -v '^0x4000$' || true)
    [ -n "$bad_align" ] && fail "LOAD segments not aligned to 0x4000: $(echo $bad_align)"
    [ -z "$bad_align" ] && ok "$(echo "$aligns" | wc -l) LOAD segments aligned to 0x4000"
fi

# ---- hidden visibility -----------------------------------------------------
if [ ${#objects[@]} -eq 0 ]; then
    fail "no object files given to check visibility"
else
    visible=
    for o in "${objects[@]}"; do
        if ! syms=$("$readelf" -s -W "$o"); then
            fail "cannot read $o"
            continue
        fi
        visible+=$(echo "$syms" |
            awk '$1 ~ /^[0-9]+:$/ && ($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" && $6 == "DEFAULT" { print $8 }')
        visible+=$'\n'
    done
    visible=$(echo "$visible" | sort -u)
    not_hidden=$(comm -23 <(echo "$visible") <(echo "$expected") | grep -v '^$' || true)
    [ -n "$not_hidden" ] && fail "globals with default visibility: $(echo $not_hidden)"
    [ -z "$not_hidden" ] && ok "${#objects[@]} objects: every global but the exports is hidden"
fi

# ---- footprint -------------------------------------------------------------
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
if "$strip" --strip-all -o "$tmp" "$lib"; then
    echo "size: $(stat -c %s "$lib") bytes as built, $(stat -c %s "$tmp") bytes stripped ($machine)"
else
    fail "$strip could not strip $lib"
fi

if [ $failures -ne 0 ]; then
    echo "abi-guard: $failures check(s) failed"
    exit 1
fi
echo "abi-guard: all checks passed"
