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
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host), checksum fda2 good"],
         "read: 15 bytes in T reads: 2 packets or codes (CMD_ACK, PARAM_SEND), T s"),
        # the second transmission damaged: its checksum is named BAD, with the right one
        ("ssi", {"SCANSIM_FAULT_DAMAGE_PACKET": "2"}, "power on + ssi set 8a 08 + ssi get 8a + read --packets 2 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host), checksum fdf7 BAD (expected fda2)"],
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
        # a GBK label without ECI read with the app's charset, and a code
        # with ECIs: the text in the terminal's charset, the charset named
        ("ssi", {"SCANSIM_BARCODES": "qr_code:gbk:中文,data_matrix:eci=3:AéZ<eci=7>AщZ",
                 "LC_ALL": "C.UTF-8"},
         "power on + ssi set ee 01 2d 01 e9 01 + trigger down + read --packets 2 --timeout 5 --charset GB18030"
         " + trigger up + trigger down + read --packets 1 --timeout 5",
         ["SSI CMD_ACK (decoder), status 00, checksum ff2c good",
          'SSI DECODE_DATA (decoder), status 00, type 1c QR Code: "]Q1\\xd6\\xd0\\xce\\xc4", checksum face good'
          ' ; text "中文" (GB18030)',
          'SSI DECODE_DATA (decoder), status 00, type 1b Data Matrix: "]d4\\\\000003A\\xe9Z\\\\000007A\\xe9Z",'
          ' checksum f7d7 good ; text "AéZ" (ISO-8859-1, ECI 3) "AщZ" (ISO-8859-5, ECI 7)'],
         "read: 30 bytes in T reads: 1 packet or code (DECODE_DATA), T s"),
        ("menu", {"SCANSIM_BARCODES": "ABC"},
         "power on + menu defaults + trigger-cmd start menu + read --packets 1 --timeout 5",
         ['menu code (02 5c 80 ... 03 04): "ABC"'],
         "read: 8 bytes in T reads: 1 packet or code (menu code), T s"),
        ("zdw", {}, "power on + zdw version + read --packets 1 --timeout 5",
         ['text "SCANSIM 1.0" + CR LF'],
         "read: 13 bytes in T reads: 1 packet or code (text), T s"),
        # noise before the answer comes apart from it; a -2 from the read is read again
        ("ssi", {"SCANSIM_FAULT_NOISE": "5"}, "power on + ssi get 8a + read --packets 1 --timeout 5",
         ["bytes, no packet or code: e1 8b 64 00 f2",
          "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=00 (Trigger Mode: level), checksum fdaa good"],
         "read: 14 bytes in T reads: 1 packet or code (PARAM_SEND), T s"),
        ("ssi", {"SCANSIM_FAULT_URGENT": "1"}, "power on + trigger down + read --packets 1 --timeout 5",
         ['text "4006381333931"'],
         "read: tesma_scan_read returned -2 (the wait was interrupted or the port flagged a condition) 1 time; "
         "read again each time"),
        # a bare code that comes in pieces is one code. The pieces come 1 ms
        # apart, so they still reach the reader one at a time: at the engine's
        # default 10 ms, half the 20 ms line gap, a busy machine late by
        # another 10 ms splits the code for real (the rule at the gap itself
        # is test_decode's, on a fake clock)
        ("ssi", {"SCANSIM_FAULT_CHUNK": "3", "SCANSIM_FAULT_CHUNK_GAP_MS": "1"},
         "power on + trigger down + read --packets 1 --timeout 5",
         ['text "4006381333931"'], "read: 13 bytes in T reads: 1 packet or code (text), T s"),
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

    def test_settings_by_name(self):
        """ssi set and get by name, the answer named; get all; ssi params."""
        sim = Sim()
        try:
            rc, out, err = sim.run("--quiet-lib", *("power on + ssi set trigger_mode=host data_matrix=off "
                                   "decode_session_timeout=2.5s ignore_code_128_fnc4=on + ssi get trigger_mode "
                                   "data_matrix decode_session_timeout ignore_code_128_fnc4 qr_code + read --packets 2 "
                                   "--timeout 5").split())
            self.assertEqual(rc, 0, err)
            self.assertEqual(decoded_lines(out), [
                "SSI CMD_ACK (decoder), status 00, checksum ff2c good",
                "SSI PARAM_SEND (decoder), status 00, beep ff: 8a=08 (Trigger Mode: host) f024=00 (Data Matrix: off)"
                " 88=19 (Decode Session Timeout: 2.5 s) f804e6=01 (Ignore Code 128 FNC4: on) f025=01 (QR Code: on),"
                " checksum f8e8 good"])
            # every parameter of a fresh engine, named
            rc, out, err = sim.run("--quiet-lib", *"power on + ssi get all + read --packets 1 --timeout 5".split())
            self.assertEqual(rc, 0, err)
            lines = decoded_lines(out)
            self.assertEqual([l.split(",")[0:2] for l in lines], [["SSI PARAM_SEND (decoder)", " status 00"]])
            text = lines[0]
            for shown in ["8a=00 (Trigger Mode: level)", "9f=01 (Software Handshaking: on)", "f804e6=00 (Ignore Code 128 FNC4: off)",
                          "2d=00 (Transmit Code ID Character: none)", "f8048f=01 (Han Xin: on)"]:
                self.assertIn(shown, text)
            rc, out, err = sim.run("ssi", "params")
            self.assertEqual(rc, 0, err)
            rows = [l.split() for l in out.splitlines()]
            self.assertIn(["88", "decode_session_timeout", "9.9", "s", "tenths", "of", "a", "second", "5", "to", "99"], rows)
            self.assertIn(["f024", "data_matrix", "unknown", "on/off", "off", "(0),", "on", "(1)"], rows)
            # a header and a row per parameter: a table, no result line of a call
            self.assertEqual(len(rows) - 1, 102)
            self.assertFalse([r for r in rows if r[:2] == ["ssi", "params:"]], out)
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
            self.assertIn("'scanctl doctor' tells", err)
            # a read bounded by time alone that reads nothing points there too
            rc, out, err = sim.run("--quiet-lib", "read", "--timeout", "0.3")
            self.assertEqual(rc, 0, err)
            self.assertIn("'scanctl doctor' tells", err)
        finally:
            sim.close()


def symbology_names():
    """Every symbology enable of ssi/parameters.tsv: the rows with a code type
    (seventh column)."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "..", "ssi", "parameters.tsv")) as f:
        rows = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
    return [r[1] for r in rows if len(r) > 6 and r[6] != "-"]


SYMBOLOGIES = symbology_names()


class Doctor(unittest.TestCase):
    """A row per fault the simulated engine can inject (and the combinations
    where one hides another): the step the doctor names, its exit code and
    the cause words."""

    GPIO_GONE = "GPIO device /dev/ominigp cannot be opened: No such file or directory (ENOENT)"
    # (settings, doctor arguments, exit code, the failing step (None: no step
    # fails), the verdict's start, other lines the report must hold)
    ROWS = [
        ({}, [], 0, None, "the engine works",
         ["doctor: family ssi (the default; --family names another)", "ok    a trigger press yields: text"]),
        ({"SCANSIM_FAULT_MISSING": "gpio"}, [], 3, GPIO_GONE, "the GPIO device", []),
        ({"SCANSIM_FAULT_MISSING": "tty,gpio"}, [], 3, GPIO_GONE, "the GPIO device", []),
        ({"SCANSIM_FAULT_MISSING": "tty"}, [], 5, "command port /dev/ttyHSL1 cannot be opened: No such file",
         "the command port", []),
        ({"SCANSIM_FAULT_OPEN": "1"}, [], 3, "GPIO device /dev/ominigp cannot be opened: Permission denied (EACCES)",
         "the GPIO device", []),
        # the library's own open fails: its errno and what the device looks like now
        ({"SCANSIM_FAULT_OPEN": "2"}, [], 3, "power on: tesma_scan_powerOn returned -1",
         "the library could not open the GPIO device /dev/ominigp: Permission denied (EACCES); now it opens",
         ["the library made no request on the GPIO device /dev/ominigp: its open failed",
          "errno when the call returned: Permission denied (EACCES)", "now GPIO device /dev/ominigp opens"]),
        ({"SCANSIM_FAULT_GPIO": "1"}, [], 4, "power on: tesma_scan_powerOn returned -1", "not powered",
         ["ioctl 0x80a (configure a line) of GPIO device /dev/ominigp failed: Input/output error (EIO)"]),
        ({"SCANSIM_FAULT_REQUEST": "1"}, [], 4, "power on: tesma_scan_powerOn returned -1", "not powered",
         ["failed: Input/output error (EIO)"]),
        # a failed line or modem request of the call is a step of its own, the
        # first one named in the verdict, also where the call returned 0
        ({"SCANSIM_FAULT_REQUEST": "22"}, [], 4, "getProperties(8a): wake line release, line 66 to 1 failed",
         "a control line could not be set: the first step that failed is wake line release", []),
        ({"SCANSIM_FAULT_REQUEST": "9"}, [], 5, "getProperties(8a): RTS raise failed: Input/output error",
         "the command port failed a step: the first that failed is the RTS raise", []),
        ({"SCANSIM_FAULT_WRITE": "2"}, [], 5, "getProperties(8a) returned -1",
         "the request could not be sent on the command port", []),
        ({"SCANSIM_FAULT_WRITE": "2:3"}, [], 5, "getProperties(8a) returned -1",
         "the request could not be sent on the command port", ["write uart error"]),
        ({"SCANSIM_FAULT_CTS_NEVER": "1"}, [], 6, "CTS never came", "CTS never came, yet the engine answered", []),
        ({"SCANSIM_FAULT_DAMAGE_PACKET": "1"}, [], 7, "checksum fdff BAD (expected fdaa)", "a damaged SSI packet", []),
        # an engine that resends (it awaits acknowledgements): a damaged
        # packet is passing noise, the answer or the code whole the second time
        ({"SCANSIM_FAULT_DAMAGE_PACKET": "1", "SCANSIM_ACK_TIMEOUT_MS": "1000"}, [], 0, None,
         "the engine works, 1 damaged packet resent", ["a damaged packet came first; its resend came whole"]),
        ({"CHAIN": "power on + ssi set decode_data_packet_format=packeted", "SCANSIM_FAULT_DAMAGE_PACKET": "4",
          "SCANSIM_ACK_TIMEOUT_MS": "1000"}, [], 0, "a trigger press brings a damaged packet",
         "the engine works, 1 damaged packet resent",
         ["asked for the damaged packet again (CMD_NAK, resend): it came whole", "status 01 (retransmit)"]),
        # a bare code has no checksum: one damaged in transit is told by what
        # the simulated engine sent (its third transmission: after the two answers)
        ({"SCANSIM_FAULT_DAMAGE_PACKET": "3"}, [], 7, 'not what the simulated engine sent: text "400638133393d"',
         "a damaged code", []),
        ({"SCANSIM_ENGINE": "menu", "SCANSIM_FAULT_DAMAGE_PACKET": "1"}, ["--family", "menu"], 7,
         "not what the simulated engine sent", "a damaged code", []),
        # noise does not hide the damaged packet behind it
        ({"SCANSIM_FAULT_NOISE": "5", "SCANSIM_FAULT_DAMAGE_PACKET": "1"}, [], 7,
         "bytes, no packet or code: e1 8b 64 00 f2; SSI PARAM_SEND (decoder), status 00, beep ff: 8a=00 (Trigger Mode: level), "
         "checksum fdff BAD", "a damaged SSI packet", []),
        # noise before the answer and the code is skipped, not taken for silence
        ({"SCANSIM_FAULT_NOISE": "4"}, [], 0, None, "the engine works",
         ["4 unreadable bytes skipped (e1 8b 64 00)", "ok    a trigger press yields: text"]),
        # a printable noise byte before a bare code joins it: the code read is
        # not the one sent
        ({"SCANSIM_FAULT_NOISE": "5"}, [], 7, 'not what the simulated engine sent: text "&4006381333931"',
         "a damaged code", ["5 unreadable bytes skipped (e1 8b 64 00 f2)"]),
        # one -2 from the read: read again
        ({"SCANSIM_FAULT_URGENT": "1"}, [], 0, None, "the engine works", ["tesma_scan_read returned -2 1 time"]),
        ({"SCANSIM_FAULT_URGENT": "2"}, [], 0, None, "the engine works", ["tesma_scan_read returned -2 1 time"]),
        ({"SCANSIM_FAULT_HANGUP": "1"}, [], 10, "the data port hung up after getProperties(8a)",
         "the data port hung up", []),
        ({"SCANSIM_FAULT_HANGUP": "2"}, [], 10, "the data port hung up after a trigger press",
         "the data port hung up", []),
        # an engine that says when it booted: the doctor names the event, and asks
        # again when its request came while the engine was still booting
        ({"SCANSIM_BOOT_UP_EVENT": "1"}, [], 0, None, "the engine works",
         ["ok    the engine says it booted: SSI EVENT boot up (decoder), status 00, event 03"]),
        ({"SCANSIM_BOOT_UP_EVENT": "1", "SCANSIM_BOOT_MS": "600"}, [], 0, None, "the engine works",
         ["the engine booted while getProperties(8a) waited (SSI EVENT boot up", "asked again",
          "ok    the engine answers getProperties(8a)"]),
        ({"SCANSIM_FAULT_CHUNK": "3"}, [], 0, None, "the engine works",
         ['a trigger press yields: text "4006381333931"']),
        ({"SCANSIM_FAULT_IGNORE_ACK": "1", "SCANSIM_ACK_TIMEOUT_MS": "100"}, [], 0, None, "the engine works", []),
        # CTS late, but within the library's wait (real time: the wait is measured)
        ({"SCANSIM_CTS_DELAY_MS": "400", "SCANSIM_VIRTUAL_TIME": "0"}, [], 0, None, "the engine works",
         ["CTS came after 4"]),
        ({}, ["PTY"], 8, "nothing readable came within 0.5 s of a trigger press", "engine silent", []),
        ({"SCANSIM_DECODE_MS": "60000"}, [], 9, "nothing readable came within 0.5 s of a trigger press",
         "no code from a trigger press", []),
        # families: the one assumed, and the one the bytes look like
        ({"SCANSIM_ENGINE": "menu"}, [], 7, "no answer to getProperties(8a) within 1.5 s",
         "wrong family: the engine takes the menu trigger command, so it is not of the ssi family",
         ["ok    a trigger press yields: text", "'scanctl doctor --family menu' checks it"]),
        # families whose bytes differ are told apart by the trigger command
        # an engine takes (ESC-command and minjie engines cannot be)
        ({"SCANSIM_ENGINE": "dm30"}, [], 7, "no answer to getProperties(8a)",
         "wrong family: the engine takes the dm30 trigger command, so it is not of the ssi family",
         ["'scanctl doctor --family dm30' checks it"]),
        ({"SCANSIM_ENGINE": "dm30"}, ["--family", "menu"], 7, "nothing came within 0.5 s of the menu trigger command",
         "wrong family: the engine takes the dm30 trigger command, so it is not of the menu family", []),
        ({"SCANSIM_ENGINE": "dm30"}, ["--family", "esc"], 7, None,
         "wrong family: the engine takes the dm30 trigger command, so it is not of the esc family", []),
        ({"SCANSIM_ENGINE": "dm30"}, ["--family", "minjie"], 7, None,
         "wrong family: the engine takes the dm30 trigger command, so it is not of the minjie family", []),
        ({"SCANSIM_ENGINE": "menu"}, ["--family", "esc"], 7, None,
         "wrong family: the engine takes the menu trigger command, so it is not of the esc family", []),
        ({"SCANSIM_ENGINE": "dm30"}, ["--family", "dm30"], 0, None, "the engine works", []),
        # codes in DM30's framing name the family, whatever family was assumed
        ({"SCANSIM_ENGINE": "dm30", "CHAIN": "power on + dm30 defaults"}, [], 7, "no answer to getProperties(8a)",
         "wrong family: the engine reads codes, but they come as a dm30 engine sends them",
         ['DM30 code (02 5c 80 5c 89 03 ... 04): "4006381333931"', "'scanctl doctor --family dm30' checks it"]),
        ({"SCANSIM_ENGINE": "dm30", "CHAIN": "power on + dm30 defaults"}, ["--family", "menu"], 7,
         "nothing came within 0.5 s of the menu trigger command", "wrong family",
         ["'scanctl doctor --family dm30' checks it"]),
        ({"SCANSIM_ENGINE": "dm30", "CHAIN": "power on + dm30 defaults"}, ["--family", "minjie"], 7, None,
         "wrong family: the engine reads codes, but they come as a dm30 engine sends them", []),
        ({"SCANSIM_ENGINE": "menu", "CHAIN": "power on + menu defaults"}, ["--family", "dm30"], 7,
         "nothing came within 0.5 s of the dm30 trigger command", "wrong family",
         ["'scanctl doctor --family menu' checks it"]),
        ({"SCANSIM_ENGINE": "zdw"}, [], 7, "the engine answers dogetzdwversion",
         "wrong family: the engine answers zdw requests, so it is not of the ssi family",
         ["FAIL  no answer to getProperties(8a)", "'scanctl doctor --family zdw' checks it"]),
        ({"SCANSIM_ENGINE": "ssi"}, ["--family", "menu"], 7, "the engine answers getProperties(8a)",
         "wrong family: the engine answers ssi requests, so it is not of the menu family",
         ["doctor: family menu (from --family)", "'scanctl doctor --family ssi' checks it"]),
        ({"SCANSIM_ENGINE": "esc"}, ["--family", "menu"], 7, "nothing came within 0.5 s of the menu trigger command",
         "wrong family: the engine reads codes on the trigger line but ignores the menu trigger command", []),
        ({"SCANSIM_ENGINE": "zdw"}, ["--family", "esc"], 7, "the engine answers dogetzdwversion",
         "wrong family: the engine answers zdw requests", ["'scanctl doctor --family zdw' checks it"]),
        ({"SCANSIM_ENGINE": "ssi"}, ["--family", "zdw"], 7, "no answer to dogetzdwversion",
         "wrong family: the engine answers ssi requests, so it is not of the zdw family",
         ["'scanctl doctor --family ssi' checks it"]),
        ({"SCANSIM_ENGINE": "menu"}, ["--family", "menu"], 0, None, "the engine works",
         ["ok    the menu trigger command yields: text"]),
        ({"SCANSIM_ENGINE": "esc"}, ["--family", "esc"], 0, None, "the engine works", []),
        ({"SCANSIM_ENGINE": "zdw"}, ["--family", "zdw"], 0, None, "the engine works", []),
        # a working engine set not to read: the setting named with its fix
        # (CHAIN: the commands run before the doctor, in the same process)
        ({"CHAIN": "power on + ssi set ean_13=off code_128=off"}, [], 11,
         "nothing readable came within 0.5 s of a trigger press",
         "the engine is set not to read: symbologies off: code_128, ean_13",
         ["'scanctl ssi set code_128=on ean_13=on'", "33 of 36 symbologies on"]),
        ({"CHAIN": "power on + ssi set " + " ".join(n + "=off" for n in SYMBOLOGIES)}, [], 11,
         "nothing readable came", "the engine is set not to read: every symbology is off", ["'scanctl ssi defaults'"]),
        ({"CHAIN": "power on + ssi lock"}, [], 11, "nothing readable came",
         "the engine is set not to read: scanning is disabled", ["'scanctl ssi unlock'"]),
        # the no-read message is no code
        ({"CHAIN": "power on + ssi set transmit_no_read=on decode_session_timeout=1s", "SCANSIM_DECODE_MS": "60000"},
         ["--wait", "1.5"], 9, "a trigger press brings only the no-read message NR",
         "no code from a trigger press: the engine read nothing", ['Transmit "No Read" Message: on']),
        # presentation mode: codes come unasked, before the answer too
        ({"CHAIN": "power on + ssi set trigger_mode=presentation", "SCANSIM_DECODE_MS": "30", "SCANSIM_VIRTUAL_TIME": "0",
          "SCANSIM_BARCODES": ",".join("CODE-%d" % i for i in range(40))}, [], 0, None,
         "the engine works", ["Trigger Mode: presentation"]),
    ]

    def run_row(self, row, pty):
        settings, args, code, failing, verdict, holds = row
        sim = Sim(settings.get("SCANSIM_ENGINE", "ssi"))
        # the library's sleeps skipped: the table costs seconds
        sim.env["SCANSIM_VIRTUAL_TIME"] = "1"
        settings = dict(settings)
        chain = settings.pop("CHAIN", "").split()
        sim.env.update(settings)
        try:
            args = [pty if a == "PTY" else a for a in args]
            return sim.run("--quiet-lib", *chain, *(["+"] if chain else []), "doctor", "--wait", "0.5", *args)
        finally:
            sim.close()

    def test_one_row_per_fault(self):
        from concurrent.futures import ThreadPoolExecutor
        master, slave = os.openpty()  # a data port with no engine behind it
        try:
            with ThreadPoolExecutor(4) as pool:  # the rows mostly wait
                results = list(pool.map(lambda r: self.run_row(r, os.ttyname(slave)), self.ROWS))
        finally:
            os.close(master)
            os.close(slave)
        for row, (rc, out, err) in zip(self.ROWS, results):
            settings, args, code, failing, verdict, holds = row
            with self.subTest(settings=settings, args=args):
                lines = out.splitlines()
                self.assertEqual(rc, code, out + err)
                fails = [l for l in lines if l.startswith("  FAIL")]
                if failing is None:
                    self.assertEqual(fails, [], out)
                else:
                    self.assertTrue(any(failing in f for f in fails), out)
                self.assertTrue(lines[-1].startswith("verdict: " + verdict), out)
                self.assertTrue(lines[-1].endswith("(exit %d)" % code), out)
                for text in holds:
                    self.assertIn(text, out)
                if code != 0:
                    self.assertNotIn("works", out)
                # a code read is never a FAIL
                self.assertFalse([f for f in fails if "yields" in f], out)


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
