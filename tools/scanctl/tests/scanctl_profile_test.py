#!/usr/bin/env python3
"""scanctl and profiles: `ssi apply FILE` and `ssi get ... --profile`.

usage: scanctl_profile_test.py BUILD-FOLDER profiles
"""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from scanctl_support import SimTest, main

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SAMPLE = os.path.join(REPO, "docs", "sample.profile")


class Profiles(SimTest):
    """A profile file applied (every line checked first), the engine's values
    written as one, and the round trip from one engine to another."""

    def write(self, name, text):
        path = os.path.join(self.sim.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def read(self, path):
        with open(path) as f:
            return f.read()

    def test_refused_with_every_bad_line_nothing_sent(self):
        bad = self.write("bad.profile", "# a terminal\ntrigger_mode = 5\ncode_39 = on\nfoo\ncode_39 = off\n"
                         "beeper_volume = raw 256\ndecode_session_timeout = 12s\nbogus = 1\n")
        rc, out, err = self.sim.run("power", "on", "+", "ssi", "apply", bad)
        self.assertEqual(rc, 2, err)
        self.assertIn("scanctl: ssi apply: %s: line 2: trigger_mode = 5: trigger_mode takes level (0), presentation (7),"
                      " host (8)\n" % bad, err)
        for line in ["line 4: 'foo' is not name = value",
                     "line 5: code_39 is set on line 3 already",
                     "line 6: beeper_volume = raw 256: a raw value is a byte, 0 to 255",
                     "line 7: decode_session_timeout = 12s: decode_session_timeout takes 5 to 99 (0.5 to 9.9 s)",
                     "line 8: 'bogus' is not a parameter name"]:
            self.assertIn("%s: %s\n" % (bad, line), err)
        self.assertEqual(out, "", "the chain did not start: nothing powered, nothing sent")
        rc, out, err = self.sim.run("ssi", "apply", self.write("empty.profile", "# nothing\n\n"))
        self.assertEqual(rc, 2, err)
        self.assertIn("empty.profile holds no setting", err)
        for args, message in [(["ssi", "apply"], "ssi apply: needs a profile FILE"),
                              (["ssi", "apply", "/nonexistent.profile"], "cannot read /nonexistent.profile"),
                              (["ssi", "get", "8a", "--profile"], "--profile takes parameter names or all"),
                              (["ssi", "get", "all", "--output", "x"], "--output goes with --profile")]:
            rc, out, err = self.sim.run(*args)
            self.assertEqual(rc, 2, err)
            self.assertIn(message, err)

    def test_sample_applied_and_read_back(self):
        back = os.path.join(self.sim.dir.name, "back.profile")
        out, err = self.ok("--quiet-lib", "power", "on", "+", "ssi", "apply", SAMPLE, "+", "ssi", "get",
                           "trigger_mode", "decode_session_timeout", "code_39", "prefix_value", "beeper_volume",
                           "--profile", "--output", back)
        self.assertIn("ssi apply: ok", out)
        self.assertEqual(self.read(back),
                         "# SSI engine settings: name = value (docs/profiles.md)\n"
                         "trigger_mode = host\n"
                         "decode_session_timeout = 2.5s\n"
                         "code_39 = off\n"
                         "prefix_value = 2\n"
                         "beeper_volume = raw 8  # not a value of the table: beeper_volume takes high (0), medium (1),"
                         " low (2)\n")
        self.assertIn("stored permanently:", self.sim.transcript())

    def test_every_parameter_from_one_engine_to_another(self):
        one = os.path.join(self.sim.dir.name, "one.profile")
        two = os.path.join(self.sim.dir.name, "two.profile")
        fresh = os.path.join(self.sim.dir.name, "fresh.profile")
        # one engine: the library's defaults (beeper volume 8), then the sample
        self.ok("--quiet-lib", "power", "on", "+", "ssi", "defaults", "+", "ssi", "apply", SAMPLE,
                "+", "ssi", "get", "all", "--profile", "--output", one)
        text = self.read(one)
        names = [l.split(" = ")[0] for l in text.splitlines() if not l.startswith("#")]
        params, _ = self.ok("ssi", "params")
        self.assertEqual(names, [l.split()[1] for l in params.splitlines()[1:] if not l.startswith("ssi params:")], "every parameter, in the table's order")
        self.assertIn("\nbeeper_volume = raw 8  # ", text)
        self.assertIn("\ndecode_session_timeout = 2.5s\n", text)
        # another engine (a new process): fresh, then given the first one's profile
        self.ok("--quiet-lib", "power", "on", "+", "ssi", "get", "all", "--profile", "--output", fresh)
        self.assertNotEqual(self.read(fresh), text)
        out, err = self.ok("--quiet-lib", "power", "on", "+", "ssi", "apply", one, "+", "ssi", "get", "all",
                           "--profile", "--output", two)
        self.assertEqual(self.read(two), text, "the second engine's profile is the first one's")
        self.assertRegex(err, r"ssi get: ok \(\d+\.\d{3} s; %d parameters as a profile in %s\)" % (len(names), two))

    def test_answer_over_continuation_packets(self):
        whole = os.path.join(self.sim.dir.name, "whole.profile")
        pieces = os.path.join(self.sim.dir.name, "pieces.profile")
        self.ok("--quiet-lib", "power", "on", "+", "ssi", "get", "all", "--profile", "--output", whole)
        self.sim.env["SCANSIM_PACKET_MAX"] = "16"  # the answer in packets of 16 bytes
        self.ok("--quiet-lib", "power", "on", "+", "ssi", "get", "all", "--profile", "--output", pieces)
        self.assertEqual(self.read(pieces), self.read(whole))
        # the engine sent PARAM_SEND packets with the continuation bit (status 02)
        self.assertGreater(self.sim.transcript().count(" c6 00 02 "), 10)

    def test_profile_on_standard_output(self):
        out, err = self.ok("--quiet-lib", "power", "on", "+", "ssi", "get", "trigger_mode", "code_128", "--profile")
        # on a terminal `scanctl ssi get ... --profile > FILE` alone: its own report goes to standard error
        self.assertRegex(out, r"^power on: ok \(\d+\.\d{3} s\)\n# SSI engine settings: name = value \(docs/profiles.md\)\n"
                              r"trigger_mode = level\ncode_128 = on\n$")
        self.assertIn("ssi get: ok", err)


if __name__ == "__main__":
    main("scanctl_profile_test.py", {"profiles": Profiles})
