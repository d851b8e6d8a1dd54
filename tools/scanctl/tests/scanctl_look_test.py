#!/usr/bin/env python3
"""scanctl, run as a technician runs it: the commands that look.

usage: scanctl_look_test.py BUILD-FOLDER SUITE
SUITE: decoded (read and monitor decoding what the engine sends), doctor (one
row per verdict), status.
"""
import os
import sys
import re
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from scanctl_support import Sim, decoded_lines, main, run, untimed

class Decoded(unittest.TestCase):
    """read and monitor show the engine's packets and codes by name."""

    # (family, settings, command line, lines shown, summary on standard error)
    CASES = [
        ("ssi", {}, "power on + ssi set 8a 08 + ssi get 8a + read --packets 2 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08, checksum fda2 good"],
         "read: 15 bytes in T reads: 2 packets or codes (CMD_ACK, PARAM_SEND), T s"),
        # the second transmission damaged: its checksum is named BAD, with the right one
        ("ssi", {"SCANSIM_FAULT_DAMAGE_PACKET": "2"}, "power on + ssi set 8a 08 + ssi get 8a + read --packets 2 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08, checksum fdf7 BAD (expected fda2)"],
         "read: 15 bytes in T reads: 2 packets or codes (CMD_ACK, PARAM_SEND), 1 bad checksum, T s"),
        # decode-data packets after the defaults, a long code in continuation packets
        ("ssi", {"SCANSIM_PACKET_MAX": "6", "SCANSIM_BARCODES": "ABCDEFGH"},
         "power on + ssi defaults + trigger down + read --packets 4 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          'SSI DECODE_DATA (decoder), status 02 (continuation), type 03 Code 128: "ABCDE", checksum fdaf good',
          'SSI DECODE_DATA (decoder), status 00, type 03 Code 128: "FGH", checksum fe2d good'],
         "read: 34 bytes in T reads: 4 packets or codes (CMD_ACK, CMD_ACK, DECODE_DATA, DECODE_DATA), T s"),
        # GS1 codes: GS as <GS>, the bracketed form with a verdict per element
        # string, over continuation packets; a bare code marked by a leading GS
        ("ssi", {"SCANSIM_BARCODES": "gs1_128:0109501101530003<GS>10AB-123<GS>2112345"},
         "power on + ssi defaults + trigger down + read --packets 3 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          'SSI DECODE_DATA (decoder), status 00, type 0f GS1-128 (EAN-128): "0109501101530003<GS>10AB-123<GS>2112345",'
          ' checksum f878 good ; GS1 (01)09501101530003 [check digit good] (10)AB-123 (21)12345'],
         "read: 52 bytes in T reads: 3 packets or codes (CMD_ACK, CMD_ACK, DECODE_DATA), T s"),
        ("ssi", {"SCANSIM_BARCODES": "gs1_datamatrix:01095011015300031714070410AB-123", "SCANSIM_PACKET_MAX": "20"},
         "power on + ssi defaults + trigger down + read --packets 4 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          'SSI DECODE_DATA (decoder), status 02 (continuation), type c1 GS1 Data Matrix: "0109501101530003171", checksum fa7c good',
          'SSI DECODE_DATA (decoder), status 00, type c1 GS1 Data Matrix: "4070410AB-123", checksum fb94 good'
          ' ; GS1 (01)09501101530003 [check digit good] (17)140704 [date 2014-07-04] (10)AB-123'],
         "read: 58 bytes in T reads: 4 packets or codes (CMD_ACK, CMD_ACK, DECODE_DATA, DECODE_DATA), T s"),
        ("menu", {"SCANSIM_BARCODES": "gs1_datamatrix:019501234567890217131304<GS>89X"},
         "power on + menu defaults + trigger-cmd start menu + read --packets 1 --timeout 5",
         ['menu code (02 5c 80 ... 03 04): "<GS>019501234567890217131304<GS>89X" ; GS1 (01)95012345678902'
          ' [check digit BAD: 2, computed 3] (17)131304 [date BAD: month 13]'
          ' 89X [unknown AI at offset 26: the data cannot be split from here]'],
         "read: 34 bytes in T reads: 1 packet or code (menu code), T s"),
        ("menu", {"SCANSIM_BARCODES": "ABC"},
         "power on + menu defaults + trigger-cmd start menu + read --packets 1 --timeout 5",
         ['menu code (02 5c 80 ... 03 04): "ABC"'],
         "read: 8 bytes in T reads: 1 packet or code (menu code), T s"),
        ("zdw", {}, "power on + zdw version + read --packets 1 --timeout 5",
         ['text "SCANSIM 1.0" + CR LF'],
         "read: 13 bytes in T reads: 1 packet or code (text), T s"),
        # monitor: the duration's end is no failure
        ("ssi", {}, "power on + trigger down + monitor --duration 0.6",
         ['text "4006381333931"'],
         "monitor: 13 bytes in T reads: 1 packet or code (text), T s"),
    ]

    def test_decoded_views(self):
        for family, settings, line, lines, summary in self.CASES:
            with self.subTest(line=line, settings=settings):
                sim = Sim(family)
                sim.env.update(settings)
                try:
                    rc, out, err = sim.run("--quiet-lib", *line.split())
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(decoded_lines(out), lines)
                    self.assertIn(summary, [re.sub(r"in \d+ reads?", "in T reads", untimed(l)) for l in err.splitlines()])
                finally:
                    sim.close()

    def test_raw_keeps_the_hex_view(self):
        sim = Sim()
        try:
            rc, out, err = sim.run("--quiet-lib", "power", "on", "+", "ssi", "unlock", "+", "read", "--raw",
                                   "--packets", "1", "--timeout", "5")
            self.assertEqual(rc, 0, err)
            self.assertEqual([untimed(l) for l in out.splitlines()[2:]],
                             ["[+T s] 6 bytes", "  04 d0 00 00 ff 2c" + " " * 30 + "  |.....,|"])
            rc, out, err = sim.run("--quiet-lib", "read", "--packets", "1", "--timeout", "0.3")
            self.assertEqual(rc, 1)
            self.assertIn("scanctl: read: timed out after 0.3 s with 0 of 1 packets or codes from " + sim.port, err)
        finally:
            sim.close()


class Doctor(unittest.TestCase):
    """One row per verdict: the faults the simulated engine can inject."""

    # (settings, doctor arguments, exit code, the failing step, the verdict)
    ROWS = [
        ({}, [], 0, None, "the engine works"),
        ({"SCANSIM_FAULT_MISSING": "gpio"}, [], 3,
         "GPIO device /dev/ominigp cannot be opened: No such file or directory (ENOENT)", "the GPIO device"),
        ({"SCANSIM_FAULT_OPEN": "1"}, [], 3, "GPIO device /dev/ominigp cannot be opened: Permission denied (EACCES)",
         "the GPIO device"),
        ({"SCANSIM_FAULT_GPIO": "1"}, [], 4, "power on: tesma_scan_powerOn returned -1", "not powered"),
        ({"SCANSIM_FAULT_MISSING": "tty"}, [], 5, "command port /dev/ttyHSL1 cannot be opened", "the command port"),
        ({"SCANSIM_FAULT_CTS_NEVER": "1"}, [], 6, "CTS never came", "CTS never came, yet the engine answered"),
        ({"SCANSIM_ENGINE": "menu"}, [], 7, "no answer to getProperties(8a) within 1.5 s",
         "wrong family or baud rate: the engine reads codes but does not answer ssi requests"),
        ({"SCANSIM_FAULT_DAMAGE_PACKET": "1"}, [], 7, "checksum fdff BAD (expected fdaa)", "a damaged SSI packet"),
        ({}, ["PTY"], 8, "nothing came within 0.5 s of a trigger press", "engine silent"),
        ({"SCANSIM_DECODE_MS": "60000"}, [], 9, "nothing came within 0.5 s of a trigger press",
         "no code from a trigger press"),
        ({"SCANSIM_ENGINE": "esc"}, ["--family", "esc"], 0, None, "the engine works"),
        ({"SCANSIM_ENGINE": "zdw"}, ["--family", "zdw"], 0, None, "the engine works"),
    ]

    def test_one_row_per_verdict(self):
        master, slave = os.openpty()  # a data port with no engine behind it
        try:
            for settings, args, code, failing, verdict in self.ROWS:
                with self.subTest(settings=settings, args=args):
                    sim = Sim(settings.get("SCANSIM_ENGINE", "ssi"))
                    sim.env.update(settings)
                    try:
                        args = [os.ttyname(slave) if a == "PTY" else a for a in args]
                        rc, out, err = sim.run("--quiet-lib", "doctor", "--wait", "0.5", *args)
                        self.assertEqual(rc, code, out + err)
                        fails = [l for l in out.splitlines() if l.startswith("  FAIL")]
                        if failing is None:
                            self.assertEqual(fails, [])
                        else:
                            self.assertTrue(any(failing in f for f in fails), out)
                        self.assertTrue(out.splitlines()[-1].startswith("verdict: " + verdict), out)
                        self.assertTrue(out.splitlines()[-1].endswith("(exit %d)" % code), out)
                    finally:
                        sim.close()
        finally:
            os.close(master)
            os.close(slave)


class Status(unittest.TestCase):
    def test_on_the_desk_and_without_devices(self):
        sim = Sim()
        try:
            rc, out, err = sim.run("--quiet-lib", "power", "on", "+", "trigger", "down", "+", "status")
            self.assertEqual(rc, 0, err)
            lines = out.splitlines()[2:]
            self.assertEqual(lines[:3], ["GPIO device /dev/ominigp: opens", "UART /dev/ttyHSL1: opens",
                                         "  modem lines: RTS off, CTS off, DTR off, DSR off, CD off"])
            self.assertIn("simulated engine: family ssi, data port " + sim.port, lines)
            self.assertIn("  power line 98 high (powered), wake line 66 high (released), trigger line 62 high (pressed)",
                          lines)
            self.assertIn("  mode: ssi: powered, awake, scanning enabled, bare codes (EE not 1: packets off)", lines)
            # the engine's defaults turn packets on: the mode says so
            rc, out, err = sim.run("--quiet-lib", "power", "on", "+", "ssi", "defaults", "+", "status")
            self.assertEqual(rc, 0, err)
            self.assertIn("  mode: ssi: powered, awake, scanning enabled, decode data in packets (EE 1)",
                          out.splitlines())
            sim.env["SCANSIM_FAULT_MISSING"] = "tty"
            rc, out, err = sim.run("status")
            self.assertEqual(rc, 0, err)
            self.assertIn("UART /dev/ttyHSL1: cannot be opened: No such file or directory (ENOENT): "
                          "the device is missing", out)
        finally:
            sim.close()
        if os.path.exists("/dev/ominigp"):
            return
        rc, out, err = run("status")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines()[-1], "simulated engine: none in this process")


SUITES = {"decoded": Decoded, "doctor": Doctor, "status": Status}

if __name__ == "__main__":
    main("scanctl_look_test.py", SUITES)
