#!/usr/bin/env bash
# Draws the timing picture of docs/simulator.md: an SSI setting's round trip
# as the simulated engine records it (SCANSIM_VCD). scanctl powers the engine
# on, sends `ssi set 8a 08` and reads the CMD_ACK; vcd_to_wavejson.py takes
# the window from the wake request to the ACK; WaveDrom's command-line
# renderer (npm package wavedrom-cli, installed into a temporary folder) draws
# it as PNG.
#   usage: sim/vcd/picture/make-picture.sh [--help] [BUILD] [OUT.png]
# BUILD defaults to ./build (scanctl and the simulator built), OUT to
# docs/timing-ssi-setting.png. Needs node and npm (Debian: nodejs, npm).
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "usage: $0 [--help] [BUILD] [OUT.png]" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
out=${2:-$repo/docs/timing-ssi-setting.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

SCANSIM_VCD=$work/setting.vcd SCANSIM_DATA_PORT=$work/data-port SCANSIM_TRANSCRIPT=$work/engine.txt \
SCANSIM_ACK_TIMEOUT_MS=0 \
LD_PRELOAD=$build/sim/libdevsim.so:$build/sim/engine/libscanengine.so \
  "$build/tools/scanctl/scanctl" --quiet-lib power on + ssi set 8a 08 + read --count 6 --timeout 2 + power off \
  >/dev/null
python3 "$here/vcd_to_wavejson.py" "$work/setting.vcd" 9600 \
  --title "SSI setting 8a=08 (scanctl ssi set 8a 08): wake, RTS/CTS, the PARAM_SEND frame, the engine's CMD_ACK" \
  >"$work/setting.json"
(cd "$work" && npm install --silent --no-audit --no-fund --no-save wavedrom-cli@3.2.0 >/dev/null &&
  npx --no-install wavedrom-cli -i setting.json -p picture.png)
cp "$work/picture.png" "$out"
echo "drawn: $out"
