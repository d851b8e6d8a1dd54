#!/usr/bin/env python3
"""Timing pictures read by real tools: the simulated engine's recording
(SCANSIM_VCD) and scanctl's (--vcd) of one SSI session, decoded with sigrok's
UART decoder (sigrok-cli -I vcd -P uart) and compared with the engine's
transcript and with what scanctl read; GTKWave's vcd2fst must take both.
The picture's converter (picture/vcd_to_wavejson.py) is checked on the same
recording.

usage: vcd_test.py BUILD-FOLDER
"""
import os
import re
import subprocess
import sys
import json
import tempfile
import unittest

BUILD = None


def transcript_bytes(path, direction):
    """Bytes of the engine's transcript lines "rx ..." or "tx ...", in order."""
    out = bytearray()
    with open(path) as f:
        for line in f:
            m = re.match(r"^\[scansim +[0-9.]+\] %s ((?:[0-9a-f]{2} ?)+)  " % direction, line)
            if m:
                out += bytes.fromhex(m.group(1))
    return bytes(out)


def printed_bytes(stdout):
    """The bytes scanctl's reads printed, from their hex lines."""
    out = bytearray()
    for line in stdout.splitlines():
        m = re.match(r"^  ((?:[0-9a-f]{2} ?)+)\s+\|", line)
        if m:
            out += bytes.fromhex(m.group(1))
    return bytes(out)


def uart_decoded(vcd, wire, baud):
    """(bytes, sigrok's messages) of the UART decoder on one wire of the file."""
    p = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", vcd, "-P", "uart:rx=%s:baudrate=%d" % (wire, baud),
                        "-A", "uart=rx-data"], capture_output=True, text=True, timeout=120)
    if p.returncode != 0:
        raise AssertionError("sigrok-cli failed on %s: %s" % (vcd, p.stderr))
    data = bytes(int(line.split()[-1], 16) for line in p.stdout.splitlines() if line.startswith("uart-"))
    return data, p.stderr


class Session:
    """One scanctl run against the simulated engine, both recording."""

    def __init__(self, baud, with_text=True):
        self.dir = tempfile.TemporaryDirectory(prefix="vcd-test.")
        d = self.dir.name
        self.engine_vcd, self.scanctl_vcd = os.path.join(d, "engine.vcd"), os.path.join(d, "scanctl.vcd")
        self.transcript = os.path.join(d, "engine.txt")
        env = dict(os.environ)
        env.update({
            "LD_PRELOAD": os.path.join(BUILD, "sim", "libdevsim.so") + ":" +
                          os.path.join(BUILD, "sim", "engine", "libscanengine.so"),
            "SCANSIM_DATA_PORT": os.path.join(d, "data-port"),
            "SCANSIM_TRANSCRIPT": self.transcript,
            "SCANSIM_VCD": self.engine_vcd,
            "SCANSIM_VCD_TEXT": "1" if with_text else "0",
            "SCANSIM_BAUD": str(baud),
            "SCANSIM_BARCODES": "4006381333931",
            "SCANSIM_DECODE_MS": "50",
            "SCANSIM_ACK_TIMEOUT_MS": "0",
        })
        b = str(baud)
        cmd = [os.path.join(BUILD, "tools", "scanctl", "scanctl"), "--quiet-lib", "--vcd", self.scanctl_vcd,
               *([] if with_text else ["--vcd-no-text"]),
               "power", "on", "+", "ssi", "unlock", "+", "ssi", "get", "8a", "f024",
               "+", "read", "--baud", b, "--count", "18", "--timeout", "2",
               "+", "trigger", "down", "+", "read", "--baud", b, "--count", "13", "--timeout", "2",
               "+", "trigger", "up", "+", "power", "off"]
        p = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=60)
        if p.returncode != 0:
            raise AssertionError("scanctl failed: %s\n%s" % (p.stdout, p.stderr))
        self.stdout = p.stdout


class Recordings(unittest.TestCase):
    def check_session(self, baud):
        s = Session(baud)
        rx, tx = transcript_bytes(s.transcript, "rx"), transcript_bytes(s.transcript, "tx")
        self.assertGreater(len(rx), 10)
        self.assertEqual(len(tx), 6 + 12 + 13)  # CMD_ACK, the PARAM_SEND answer, the code
        # the engine's two lines, decoded by a real UART decoder
        self.assertEqual(uart_decoded(s.engine_vcd, "engine_rx", baud)[0], rx)
        self.assertEqual(uart_decoded(s.engine_vcd, "engine_tx", baud)[0], tx)
        # scanctl's picture: the bytes it read, at their baud rate
        self.assertEqual(printed_bytes(s.stdout), tx)
        self.assertEqual(uart_decoded(s.scanctl_vcd, "engine_tx", baud)[0], tx)
        for vcd in (s.engine_vcd, s.scanctl_vcd):
            fst = vcd[:-4] + ".fst"
            p = subprocess.run(["vcd2fst", vcd, fst], capture_output=True, text=True, timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertGreater(os.path.getsize(fst), 0)
        return s

    def test_9600_baud_with_named_steps(self):
        s = self.check_session(9600)
        with open(s.engine_vcd) as f:
            text = f.read()
        for name in ("power", "wake", "trigger", "rts", "cts", "engine_rx", "engine_tx", "command", "packet"):
            self.assertRegex(text, r"\$var (wire|string) 1 \S+ %s \$end" % name)
        self.assertIn("sSSI_PARAM_REQUEST_8a_f024 ", text)
        with open(s.scanctl_vcd) as f:
            text = f.read()
        self.assertIn("strigger_down ", text)
        self.assertRegex(text, r"^\$version scanctl \S+ timing picture \$end")

    def test_picture_lanes_from_the_recording(self):
        s = Session(9600)
        conv = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "picture", "vcd_to_wavejson.py")
        p = subprocess.run([sys.executable, conv, s.engine_vcd, "9600", "--until-tx-bytes", "6"],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        lanes = {l["name"]: l for l in json.loads(p.stdout)["signal"]}
        rx = transcript_bytes(s.transcript, "rx")
        # from the wake request of `ssi unlock` on: its frame (after the wake bytes), the engine's CMD_ACK
        self.assertEqual(lanes["engine_rx"]["data"][:8], ["%02x" % b for b in rx[:8]])
        self.assertEqual(lanes["engine_tx"]["data"], ["04", "d0", "00", "00", "ff", "2c"])
        first_byte = lanes["engine_rx"]["wave"].index("=")
        self.assertIn("1", lanes["rts"]["wave"][:first_byte], "RTS rises before the frame")
        self.assertEqual(["SSI_CMD_ACK"], lanes["packet"]["data"])

    def test_115200_baud(self):
        self.check_session(115200)

    def test_without_named_steps_sigrok_imports_quietly(self):
        s = Session(9600, with_text=False)
        with open(s.engine_vcd) as f:
            self.assertNotIn("$var string", f.read())
        data, messages = uart_decoded(s.engine_vcd, "engine_tx", 9600)
        self.assertEqual(data, transcript_bytes(s.transcript, "tx"))
        self.assertNotIn("unknown token", messages)
        # scanctl's --vcd-no-text: the same
        with open(s.scanctl_vcd) as f:
            self.assertNotIn("$var string", f.read())
        data, messages = uart_decoded(s.scanctl_vcd, "engine_tx", 9600)
        self.assertEqual(data, transcript_bytes(s.transcript, "tx"))
        self.assertNotIn("unknown token", messages)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
