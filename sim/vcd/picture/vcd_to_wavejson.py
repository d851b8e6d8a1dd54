#!/usr/bin/env python3
"""A window of a recorded VCD file (the simulated engine's SCANSIM_VCD or
scanctl's --vcd) as WaveJSON, for a timing picture drawn by WaveDrom.

usage: vcd_to_wavejson.py FILE.vcd BAUD [--from-fall WIRE] [--until-tx-bytes N] [--step-us US]

The window starts 2 ms before WIRE first falls (default: wake) and ends 2 ms
after the Nth byte the engine sent from then on (engine_tx; default: the
last). Time runs in columns of --step-us (default 1000 us). One-bit wires
show their level in the middle of each column; the serial lines
(engine_rx, engine_tx) show each byte, decoded from its bit stream, in the
column of its middle; string signals show their names.
"""
import argparse
import json
import sys

LINES = ["power", "wake", "trigger", "rts", "cts"]
SERIAL = ["engine_rx", "engine_tx"]
TEXTS = ["command", "packet", "fault"]


def parse(path):
    """{name: [(time, value)]} and the file's signal kinds."""
    names, kinds, changes, t = {}, {}, {}, 0
    with open(path) as f:
        in_defs = True
        for line in f:
            tok = line.split()
            if not tok:
                continue
            if in_defs:
                if tok[0] == "$var":
                    names[tok[3]] = tok[4]
                    kinds[tok[4]] = tok[1]
                    changes[tok[4]] = []
                elif tok[0] == "$enddefinitions":
                    in_defs = False
                continue
            if tok[0].startswith("#"):
                t = int(tok[0][1:])
            elif tok[0][0] == "s" and len(tok) == 2:
                changes[names[tok[1]]].append((t, tok[0][1:]))
            elif tok[0] == "s" and len(tok) == 2:
                changes[names[tok[1]]].append((t, ""))
            elif tok[0][0] in "01xz" and tok[0][1:] in names:
                changes[names[tok[0][1:]]].append((t, tok[0][0]))
    return changes, kinds


def level_at(changes, t):
    v = "x"
    for when, value in changes:
        if when > t:
            break
        v = value
    return v


def uart_bytes(changes, baud):
    """(start, value) of every byte on a serial line: start bit, 8 data bits LSB first."""
    bit = 1e6 / baud
    out, i = [], 0
    falls = [t for k, (t, v) in enumerate(changes) if v == "0" and (k == 0 or changes[k - 1][1] == "1")]
    busy_until = -1
    for start in falls:
        if start < busy_until:
            continue
        value = 0
        for n in range(8):
            if level_at(changes, start + (1.5 + n) * bit) == "1":
                value |= 1 << n
        out.append((start, value))
        busy_until = start + 9.5 * bit
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vcd")
    ap.add_argument("baud", type=int)
    ap.add_argument("--from-fall", default="wake")
    ap.add_argument("--until-tx-bytes", type=int, default=0)
    ap.add_argument("--step-us", type=int, default=1000)
    ap.add_argument("--title", default="")
    a = ap.parse_args()
    changes, kinds = parse(a.vcd)
    falls = [t for t, v in changes[a.from_fall] if v == "0"]
    if not falls:
        sys.exit("vcd_to_wavejson: %s never falls in %s" % (a.from_fall, a.vcd))
    t0 = max(0, falls[0] - 2000)
    tx = [b for b in uart_bytes(changes["engine_tx"], a.baud) if b[0] >= t0]
    if not tx:
        sys.exit("vcd_to_wavejson: the engine sent nothing after %s fell" % a.from_fall)
    last = tx[(a.until_tx_bytes or len(tx)) - 1][0]
    t1 = last + 10 * 1e6 / a.baud + 2000
    step = a.step_us
    cols = int((t1 - t0) / step) + 1
    lanes = []
    for name in LINES:
        if name not in changes:
            continue
        wave, prev = "", None
        for c in range(cols):
            v = level_at(changes[name], t0 + c * step + step / 2)
            wave += "." if v == prev else v
            prev = v
        lanes.append({"name": name, "wave": wave})
    for name in SERIAL:
        if name not in changes:
            continue
        # a byte (10 bits, longer than a column at 9600 baud and slower) goes
        # in the column of its middle: two bytes never share one
        at = {}
        frame = 10 * 1e6 / a.baud
        for start, value in uart_bytes(changes[name], a.baud):
            if t0 <= start < t1:
                at.setdefault(int((start + frame / 2 - t0) // step), "%02x" % value)
        wave, data, prev = "", [], None
        for c in range(cols):
            if c in at:
                wave += "="
                data.append(at[c])
                prev = "="
            else:
                wave += "." if prev == "1" else "1"
                prev = "1"
        lanes.append({"name": name, "wave": wave, "data": data})
    for name in TEXTS:
        if name not in changes or kinds.get(name) != "string":
            continue
        wave, data, prev = "", [], None
        for c in range(cols):
            v = level_at(changes[name], t0 + c * step + step / 2)
            v = "" if v == "x" else v
            if v == prev:
                wave += "."
            elif v:
                wave += "="
                data.append(v)
            else:
                wave += "x"
            prev = v
        if data:
            lanes.append({"name": name, "wave": wave, "data": data})
    # long stretches where nothing changes are cut to a gap mark
    quiet = [all(l["wave"][c] == "." for l in lanes) for c in range(cols)]
    keep, c, cut = [], 0, False
    while c < cols:
        if quiet[c]:
            end = c
            while end < cols and quiet[end]:
                end += 1
            if end - c > 8:
                keep += [("col", c), ("gap", None), ("col", end - 1)]
                cut = True
                c = end
                continue
        keep.append(("col", c))
        c += 1
    for l in lanes:
        l["wave"] = "".join(l["wave"][i] if kind == "col" else "|" for kind, i in keep)
    picture = {
        "signal": lanes,
        "head": {"text": a.title},
        "foot": {"text": "one column = %g ms%s; serial bytes at %d baud, each in the column of its middle"
                 % (step / 1000.0, ", quiet stretches cut (|)" if cut else "", a.baud)},
        "config": {"hscale": 1},
    }
    json.dump(picture, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
