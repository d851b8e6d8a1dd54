#!/usr/bin/env python3
"""scanctl, run as a user runs it: its commands.

usage: scanctl_test.py BUILD-FOLDER SUITE
SUITE: args, frame, failures, interrupt, families (one chain per engine
family against the simulated engine), lib_output.
"""
import os
import sys
import re
import signal
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from scanctl_support import Sim, SimTest, main, read_bytes, run, untimed

class Args(unittest.TestCase):
    """Bad arguments: a clear message and exit 2; --help on every level."""

    def test_bad_arguments(self):
        cases = [
            ([], "missing command"),
            (["bogus"], "unknown command 'bogus'"),
            (["ssi"], "ssi: missing subcommand"),
            (["ssi", "frob"], "unknown ssi subcommand 'frob'"),
            (["power", "sideways"], "unknown power subcommand 'sideways'"),
            (["power", "on", "now"], "power on: unexpected argument 'now'"),
            (["ssi", "set"], "ssi set: needs parameter bytes in hex"),
            (["ssi", "set", "8g"], "ssi set: '8g' is not hex bytes"),
            (["ssi", "set", "8a0"], "ssi set: '8a0' is not hex bytes"),
            (["ssi", "get", "00" * 251], "ssi get: takes 1 to 250 bytes, not 251"),
            (["ssi", "get", "8a", "f2"], "ssi get: bank prefix f2 needs the parameter number after it"),
            (["ssi", "set", "8a"], "ssi set: parameter 8a has no value"),
            (["ssi", "set", "8a", "08", "f2b1"], "ssi set: parameter f2b1 has no value"),
            (["ssi", "set", "8a08f0"], "ssi set: bank prefix f0 needs the parameter number after it"),
            # by name: refused with what the parameter takes
            (["ssi", "set", "trigger_mode=5"], "ssi set: trigger_mode=5: trigger_mode takes level (0), presentation (7), host (8)"),
            (["ssi", "set", "decode_session_timeout=12s"],
             "ssi set: decode_session_timeout=12s: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)"),
            (["ssi", "set", "code_39=maybe"], "ssi set: code_39=maybe: code_39 takes off (0), on (1)"),
            (["ssi", "set", "bogus=1"], "ssi set: 'bogus' is not a parameter name (scanctl ssi params lists them)"),
            (["ssi", "set", "code_39=on", "8a"], "ssi set: '8a': NAME=VALUE settings and hex bytes do not mix"),
            (["ssi", "get", "trigger_mode", "nonesuch"], "ssi get: 'nonesuch' is not a parameter name"),
            (["--lib-output"], "--lib-output needs a FILE"),
            (["--colour", "power", "on"], "unknown option '--colour'"),
            (["ssi", "trigger-mode", "256"], "ssi trigger-mode: '256' is not a value from 0 to 255"),
            (["ssi", "trigger-mode", "-1"], "ssi trigger-mode: '-1' is not a value from 0 to 255"),
            (["ssi", "nak"], "ssi nak: needs a value from 0 to 255"),
            (["ssi", "nak", "1", "2"], "ssi nak: unexpected argument '2'"),
            (["menu", "set"], "menu set: needs the command TEXT"),
            (["menu", "set", "A" * 61], "menu set: takes at most 60 bytes, not 61"),
            (["dm30", "set", "--hex"], "dm30 set: --hex needs bytes"),
            (["esc", "set", "A" * 256], "esc set: takes at most 255 bytes, not 256"),
            (["esc", "set", "two", "words"], "esc set: takes one TEXT; quote it if it holds blanks"),
            (["trigger-cmd", "start"], "trigger-cmd: needs ACTION and TYPE"),
            (["trigger-cmd", "go", "menu"], "ACTION 'go' is not start, stop or a number"),
            (["trigger-cmd", "start", "laser"], "TYPE 'laser' is not menu, dm30 or a number"),
            (["read", "--baud", "12345"], "read: '12345' is not a baud rate the data port supports"),
            (["read", "--count", "0"], "read: --count wants a number of bytes from 1 up, not '0'"),
            (["read", "--timeout", "soon"], "read: --timeout wants seconds greater than 0, not 'soon'"),
            (["read", "--colour", "red"], "read: unknown option '--colour'"),
            (["read", "a", "b"], "read: unexpected argument 'b'"),
            (["read", "--count"], "read: --count needs a value"),
            (["read", "--count", "5", "--packets", "1"], "read: --count and --packets do not go together"),
            (["read", "--packets", "0"], "read: --packets wants a number of packets from 1 up, not '0'"),
            (["monitor", "--timeout", "1"], "monitor: unknown option '--timeout'"),
            (["doctor", "--family", "laser"], "doctor: --family wants ssi, menu, dm30, esc, zdw or minjie, not 'laser'"),
            (["status", "now"], "status: unexpected argument 'now'"),
            (["frame", "doctor"], "doctor sends nothing: there is no frame to show"),
            (["power", "on", "+"], "empty command before or after '+'"),
            (["frame", "read"], "read sends nothing: there is no frame to show"),
            (["frame", "ssi", "set", "zz"], "ssi set: 'zz' is not hex bytes"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                rc, out, err = run(*args)
                self.assertEqual(rc, 2, err)
                self.assertIn(message, err)
                self.assertIn("--help'", err)
                self.assertEqual(out, "")

    def test_help_on_every_level(self):
        cases = [
            (["--help"], "Commands:"),
            (["-h"], "trigger-cmd"),
            (["ssi", "--help"], "ssi trigger-mode MODE"),
            (["ssi", "set", "--help"], "usage: scanctl ssi set NAME=VALUE... | NUM VALUE..."),
            (["read", "--help"], "usage: scanctl read [PATH] [--baud N] [--count N | --packets N] [--timeout SEC] [--charset NAME] [--raw]"),
            (["doctor", "--help"], "6 CTS never came, 7 wrong family or baud"),
            (["trigger-cmd", "--help"], "TYPE: menu (3), dm30 (5)"),
            (["menu", "set", "x", "--help"], "Calls setHWProperties"),
            (["frame", "--help"], "without opening any device"),
            (["frame", "zdw", "--help"], "usage: scanctl frame zdw SUBCOMMAND"),
            (["frame", "power", "on", "--help"], "usage: scanctl frame power on"),
            (["--quiet-lib", "--version"], "scanctl "),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                rc, out, err = run(*args)
                self.assertEqual(rc, 0, err)
                self.assertIn(text, out)
        # the top help names every option, in its usage lines and its list
        rc, out, _ = run("--help")
        usage = out[:out.index("\n\n")]
        for option in ("--lib-output", "--quiet-lib", "--vcd", "--vcd-no-text", "--version", "--help"):
            with self.subTest(option=option):
                self.assertIn(option, usage)
                self.assertRegex(out, r"\n  %s\b" % option)
        # global options are taken once, before any command, frame too
        rc, out, err = run("--vcd", os.devnull, "frame", "ssi", "set", "8a", "08")
        self.assertEqual(rc, 0, err)
        self.assertIn("write 07 c6 04 08 ff 8a 08 fd 96", out)
        self.assertIn("frame opens no device: no timing picture", err)
        # every command of the top help has a help of its own
        rc, out, _ = run("--help")
        commands = out[out.index("Commands:"):out.index("\n\n", out.index("Commands:"))]
        groups = re.findall(r"^  ([a-z0-9-]+)  +", commands, re.M)
        self.assertEqual(len(groups), 14)
        for g in groups:
            with self.subTest(group=g):
                rc, out, err = run(g, "--help")
                self.assertEqual(rc, 0, err)
                self.assertIn("usage:", out)


class Frame(unittest.TestCase):
    """What `scanctl frame` shows is what the library writes."""

    def test_frames(self):
        cases = [
            (["ssi", "unlock"],
             "line 66 (wake) = 0\n"
             "write 00 00   # 2 bytes, RTS raised\n"
             "pause 50 ms\n"
             "write 04 e9 04 00 ff 0f   # 6 bytes, RTS raised\n"
             "line 66 (wake) = 1\n"),
            (["ssi", "trigger-mode", "0x108"], None),  # refused: not a byte
            (["ssi", "trigger-mode", "8"],
             "line 66 (wake) = 0\n"
             "write 07 c6 04 00 ff 8a 08 fd 9e   # 9 bytes, RTS raised\n"
             "line 66 (wake) = 1\n"),
            (["ssi", "nak", "0xff"], "write 05 d1 04 00 ff fe 27   # 7 bytes, RTS raised\n"),
            (["zdw", "ack"], "write 04   # 1 byte, RTS raised\n"),
            (["zdw", "version"],
             "pause 1 s\nwrite ff 4d 0d 38 33 31 30 31 33 33 2e   # 11 bytes, RTS raised\npause 1 s\n"),
            (["trigger-cmd", "stop", "menu"],
             "write 16 55 0d 2e" + " 00" * 60 + "   # 64 bytes, plain write\n"),
            (["power", "off"], "line 98 (power) = 0\n"),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                rc, out, err = run("frame", *args)
                if want is None:
                    self.assertEqual(rc, 2)
                    continue
                self.assertEqual(rc, 0, err)
                self.assertEqual(out, want)

    def test_default_sequences_and_chains(self):
        rc, out, err = run("frame", "ssi", "defaults")
        self.assertEqual(rc, 0, err)
        self.assertIn("pause 1 s\nwrite 2c c6 04 08 ff 8a 08 ee 01", out)
        self.assertIn("f4 89   # 46 bytes, RTS raised", out)
        rc, out, err = run("frame", "menu", "defaults", "+", "menu", "set", "--hex", "41", "42")
        self.assertEqual(rc, 0, err)
        writes = [l for l in out.splitlines() if l.startswith("write")]
        self.assertEqual(len(writes), 17)
        self.assertTrue(writes[16].startswith("write 16 4d 0d 41 42 2e 00"))
        self.assertIn("# menu set", out)
        # the options about the library's prints may come first; frame drops them
        self.assertEqual(run("--quiet-lib", "frame", "zdw", "ack")[:2], (0, "write 04   # 1 byte, RTS raised\n"))
        rc, out, err = run("frame", "--events", "trigger", "down")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, "open /dev/ominigp flags=0x2\nLINE_SET_LEVEL 62 1\nclose /dev/ominigp\n")


class Failures(unittest.TestCase):
    """A failed operation: exit 1, naming the step."""

    def test_without_devices(self):
        # no simulated devices: this machine has neither /dev/ominigp nor /dev/ttyHSL1
        if os.path.exists("/dev/ominigp") or os.path.exists("/dev/ttyHSL1"):
            self.skipTest("this machine has the terminal's devices")
        for args, step in [(["power", "on"], "power on: failed at tesma_scan_powerOn (returned -1)"),
                           (["ssi", "unlock"], "ssi unlock: failed at tesma_scan_unlock (returned -1)"),
                           (["menu", "defaults"], "menu defaults: failed at dohonywareset (returned -1)")]:
            with self.subTest(args=args):
                rc, out, err = run(*args)
                self.assertEqual(rc, 1, err)
                self.assertIn("scanctl: " + step, err)

    def test_chain_stops_at_the_failed_step(self):
        sim = Sim()
        try:
            rc, out, err = sim.run("power", "on", "+", "read", "/nonexistent/port", "+", "power", "off")
            self.assertEqual(rc, 1)
            self.assertIn("scanctl: read: failed at tesma_scan_open_fd: /nonexistent/port could not be opened", err)
            self.assertRegex(out, r"^power on: ok \(\d+\.\d{3} s\)\n$")
            self.assertIn("power line 98 -> 1", sim.transcript())
            self.assertNotIn("power line 98 -> 0", sim.transcript())
            # a chain with a bad part does not start at all
            rc, out, err = sim.run("power", "on", "+", "bogus")
            self.assertEqual(rc, 2)
            self.assertEqual(out, "")
        finally:
            sim.close()

    def test_failure_causes_named(self):
        """Each injected fault of the control-line device ends in its own cause."""
        cases = [
            ({"SCANSIM_FAULT_MISSING": "gpio"},
             ["the library made no request on the GPIO device /dev/ominigp: its open failed",
              "errno when the call returned: No such file or directory (ENOENT)",
              "now GPIO device /dev/ominigp cannot be opened: No such file or directory (ENOENT): the device is missing"]),
            ({"SCANSIM_FAULT_OPEN": "1"},
             ["the library made no request on the GPIO device /dev/ominigp: its open failed",
              "errno when the call returned: Permission denied (EACCES)",
              "now GPIO device /dev/ominigp opens"]),
            ({"SCANSIM_FAULT_GPIO": "1"},
             ["the library's ioctl 0x80a (configure a line) of GPIO device /dev/ominigp failed: "
              "Input/output error (EIO): the driver failed the request (3 times)",
              # each level request named as the step it is
              "the library's ioctl 0x807 (set a line's level: power on, line 98 to 1) of GPIO device /dev/ominigp "
              "failed: Input/output error (EIO): the driver failed the request",
              "the library's ioctl 0x807 (set a line's level: wake line release, line 66 to 1) of GPIO device "
              "/dev/ominigp failed: Input/output error (EIO): the driver failed the request",
              "errno when the call returned: Input/output error (EIO)"]),
        ]
        for env, causes in cases:
            with self.subTest(env=env):
                sim = Sim()
                sim.env.update(env)
                try:
                    rc, out, err = sim.run("--quiet-lib", "power", "on")
                    self.assertEqual((rc, out), (1, ""), err)
                    lines = [untimed(l) for l in err.splitlines()]
                    self.assertEqual(lines[0], "scanctl: power on: failed at tesma_scan_powerOn (returned -1) after T s")
                    for cause in causes:
                        self.assertIn("scanctl:   " + cause, lines)
                    self.assertIn("scanctl:   library log: E/tesma_scan: -------------------tesma_scan_powerOn"
                                  "------------", lines)
                finally:
                    sim.close()

    def test_cts_wait_reported_with_the_result(self):
        # CTS that never comes, and an engine never powered on: both raise no CTS
        for env, chain in [({"SCANSIM_FAULT_CTS_NEVER": "1"}, "power on + ssi get 8a"), ({}, "ssi get 8a")]:
            with self.subTest(chain=chain):
                sim = Sim()
                sim.env.update(env)
                try:
                    rc, out, err = sim.run("--quiet-lib", *chain.split())
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(untimed(out.splitlines()[-1]),
                                     "ssi get: ok (T s; CTS never came in 2 of 2 handshakes: the library polled it "
                                     "100 times in T s and sent anyway)")
                    self.assertIn("scanctl: ssi get: the engine did not raise CTS", err)
                finally:
                    sim.close()
        # doack logs its CTS polls: they come beside the result, folded
        sim = Sim()
        try:
            rc, out, err = sim.run("--quiet-lib", "ssi", "ack")
            self.assertEqual(rc, 0, err)
            self.assertEqual(err.splitlines()[1:],
                             ["scanctl:   library log: E/tesma_scan: cts poll:0 ... E/tesma_scan: cts poll:99 (100 lines)"])
        finally:
            sim.close()

    def test_read_timeout_short_of_count(self):
        sim = Sim()
        try:
            rc, out, err = sim.run("read", "PORT", "--count", "5", "--timeout", "0.3")
            self.assertEqual(rc, 1)
            self.assertIn("scanctl: read: timed out after 0.3 s with 0 of 5 bytes from " + sim.port, err)
            self.assertIn("scanctl:   nothing came: 'scanctl doctor' tells", err)
        finally:
            sim.close()


class Interrupt(SimTest):
    def test_interrupt_ends_the_read(self):
        p = self.sim.popen("read", "PORT")
        try:
            line = ""
            while "reading" not in line:  # the library's modem-line dumps come first
                line = p.stderr.readline()
                self.assertNotEqual(line, "", "scanctl ended early")
            self.assertIn("(Ctrl-C to stop)", line)
            time.sleep(0.2)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=5)
        finally:
            if p.poll() is None:
                p.kill()
        self.assertEqual(p.returncode, 0, err)
        self.assertIn("read: 0 bytes in 0 reads", err)


ACK = bytes.fromhex("04d00000ff2c")

# One chain per engine family against the simulated engine of that family:
# (family, barcodes, command line, bytes the read shows, transcript lines:
# a text that is there, or (text, how many times)).
# A read without PATH finds the engine's data port by itself; "PORT" names it.
FAMILIES = [
    ("ssi", "4006381333931",
     "power on + trigger down + read --count 13 --timeout 5 + trigger up + power off",
     b"4006381333931",
     ["power line 98 -> 1", "trigger line 62 -> 1 (pressed)", "tx 34 30 30 36",
      "trigger line 62 -> 0 (released)", "power line 98 -> 0"]),
    ("ssi", "4006381333931",
     "power on + ssi unlock + ssi set 8a 08 + ssi get 8a + ssi trigger-mode 4 + ssi lock + ssi nak 1 + ssi ack"
     " + ssi defaults + read PORT --count 45 --timeout 5 + power off",
     # unlock, set, get (parameter 8a = 08), trigger-mode, lock, defaults (two frames)
     ACK * 2 + bytes.fromhex("07c60000ff8a08fda2") + ACK * 4,
     ["SSI SCAN_ENABLE", "SSI PARAM_SEND permanent, beep ff: 8a=08", "SSI PARAM_REQUEST 8a",
      "SSI PARAM_SEND temporary, beep ff: 8a=04", "SSI SCAN_DISABLE", "SSI CMD_NAK cause 01",
      "SSI CMD_ACK", "SSI PARAM_DEFAULTS"]),
    ("ssi", "4006381333931",
     "power on + ssi set f2b1 4a 8a 08 + ssi get f2b1 + read --count 16 --timeout 5",
     ACK + bytes.fromhex("08c60000fff2b14afc46"),
     ["8a=08", "f2b1=4a"]),
    ("menu", "ABC",
     "power on + menu defaults + menu set TRGSTO5000 + trigger-cmd start menu + read --count 8 --timeout 5",
     bytes.fromhex("025c80") + b"ABC" + bytes.fromhex("0304"),
     ['menu command "TRGSTO5000" + 50 zero bytes', "stored TRGSTO=5000", "menu trigger command T (start reading)"]),
    ("dm30", "ABC",
     "power on + dm30 defaults + dm30 set 0E0105 + trigger-cmd start dm30 + read --count 10 --timeout 5",
     bytes.fromhex("025c805c8903") + b"ABC" + bytes.fromhex("04"),
     ["stored 0E01=05", "DM30 trigger command f4 (start reading)"]),
    ("esc", "4006381333931", "power on + esc defaults + esc set C1", b"",
     ['ESC command "C1" + 253 zero bytes', ("  stored", 7)]),  # five defaults, C1, Z2
    ("zdw", "4006381333931", "power on + zdw ack + zdw version + read --count 13 --timeout 5",
     b"SCANSIM 1.0\r\n", ["zdw acknowledgement"]),
    ("minjie", "4006381333931", "power on + minjie defaults", b"",
     [("rx 32 76 01  minjie command", 1), ("  minjie command 21 51", 3), ("  stored", 4)]),
]


class Families(unittest.TestCase):
    def test_every_family(self):
        for family, barcodes, line, want, transcript_lines in FAMILIES:
            with self.subTest(family=family, line=line):
                sim = Sim(family, barcodes)
                try:
                    rc, out, err = sim.run(*line.split())
                    self.assertEqual(rc, 0, "scanctl %s\nstdout:\n%s\nstderr:\n%s" % (line, out, err))
                    self.assertEqual(read_bytes(out), want)
                    if "read" in line and "PORT" not in line:
                        self.assertIn("reading %s at 9600 baud" % sim.port, err)
                    t = sim.transcript()
                    for expected in transcript_lines:
                        if isinstance(expected, tuple):
                            self.assertEqual(t.count(expected[0]), expected[1], expected[0])
                        else:
                            self.assertIn(expected, t)
                finally:
                    sim.close()


class LibOutput(unittest.TestCase):
    """--lib-output and --quiet-lib keep scanctl's own output clean."""

    CHAIN = ["power", "on", "+", "ssi", "unlock", "+", "read", "--count", "6", "--timeout", "5"]

    @staticmethod
    def read_messages(port):
        return ["reading %s at 9600 baud" % port, "read: 6 bytes in 1 read: 1 packet or code (CMD_ACK), T s"]

    def test_library_prints_go_to_the_file(self):
        sim = Sim()
        sim.env["SCANSIM_LOG"] = "1"  # the library's log lines on standard error too
        try:
            # without the option they mix with scanctl's messages
            rc, out, err = sim.run(*self.CHAIN)
            self.assertEqual(rc, 0, err)
            self.assertIn("Flags are 0.", err)
            self.assertIn("tesma_scan", err)

            lib = os.path.join(sim.dir.name, "lib.txt")
            rc, out, err = sim.run("--lib-output", lib, *self.CHAIN)
            self.assertEqual(rc, 0, err)
            self.assertEqual(read_bytes(out), ACK)
            self.assertEqual([untimed(l) for l in out.splitlines() if not l.startswith(("[", "  "))],
                             ["power on: ok (T s)", "ssi unlock: ok (T s; CTS came after T ms)"])
            self.assertEqual([untimed(l) for l in err.splitlines()], self.read_messages(sim.port))
            with open(lib) as f:
                text = f.read()
            for line in ["Flags are 0.", "Setting 4.", "E/tesma_scan: -------------------unlock", "tesma_scan_open_fd"]:
                self.assertIn(line, text)

            rc, out, err = sim.run("--quiet-lib", *self.CHAIN)
            self.assertEqual(rc, 0, err)
            self.assertEqual([untimed(l) for l in err.splitlines()], self.read_messages(sim.port))
            # failures still reach scanctl's own standard error
            rc, out, err = sim.run("--quiet-lib", "read", "/nonexistent/port")
            self.assertEqual(rc, 1)
            self.assertEqual(err.splitlines()[0][:48], "scanctl: read: failed at tesma_scan_open_fd: /no")
            rc, out, err = sim.run("--lib-output", "/nonexistent/dir/lib.txt", "power", "on")
            self.assertEqual((rc, out), (1, ""))
            self.assertIn("scanctl: --lib-output: /nonexistent/dir/lib.txt:", err)
        finally:
            sim.close()

    def test_android_log_tags_filter_the_desk_log(self):
        """Without the simulator the desk's log library prints; ANDROID_LOG_TAGS filters it."""
        master, slave = os.openpty()
        try:
            port = os.ttyname(slave)
            cases = [
                (None, "EDI"),
                ("*:s", ""),
                ("tesma_scan:e", "E"),
                ("tesma_scan:i *:s", "EI"),
                ("other:s", "EDI"),
                ("tesma_scan:x", "EDI"),  # not a priority: ignored
            ]
            for tags, letters in cases:
                env = {k: v for k, v in os.environ.items() if k != "ANDROID_LOG_TAGS"}
                if tags is not None:
                    env["ANDROID_LOG_TAGS"] = tags
                rc, out, err = run("read", port, "--timeout", "0.2", env=env)
                self.assertEqual(rc, 0, err)
                shown = "".join(sorted({l[0] for l in err.splitlines() if l[1:].startswith("/tesma_scan: ")}))
                self.assertEqual(shown, "".join(sorted(letters)), "ANDROID_LOG_TAGS=%r\n%s" % (tags, err))
                # scanctl's own lines and the library's prints are not log entries
                self.assertIn("reading %s at 9600 baud" % port, err)
                self.assertIn("Flags are 0.", err)
        finally:
            os.close(master)
            os.close(slave)


SUITES = {"args": Args, "frame": Frame, "failures": Failures, "interrupt": Interrupt, "families": Families,
          "lib_output": LibOutput}

if __name__ == "__main__":
    main("scanctl_test.py", SUITES)
