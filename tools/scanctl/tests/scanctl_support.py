"""What scanctl's test scripts share: running scanctl as a user runs it, alone
or against the simulated engine, and reading what it printed."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

# The build folder under test; main() sets it.
BUILD = None
# A cross build's programs run under the emulator named here (its command
# line, words apart by ";" as CMake lists them), the preloaded libraries
# handed to the emulated program alone: the emulator itself is a host program.
EMULATOR = [w for w in os.environ.get("SCANCTL_TEST_EMULATOR", "").split(";") if w]


def scanctl_path():
    return os.path.join(BUILD, "tools", "scanctl", "scanctl")


def command(args, env):
    """The command line and environment that run scanctl with ARGS."""
    if not EMULATOR:
        return [scanctl_path(), *args], env
    env = dict(os.environ if env is None else env)
    preload = env.pop("LD_PRELOAD", None)
    return [*EMULATOR, *(["-E", "LD_PRELOAD=" + preload] if preload else []), scanctl_path(), *args], env


def run(*args, env=None, timeout=30):
    cmd, env = command(args, env)
    p = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def untimed(line):
    """A line with its times and durations as T."""
    return re.sub(r"\d+(\.\d+)?(?= m?s\b)", "T", line)


def read_bytes(stdout):
    """The bytes a `read` printed, from its hex lines."""
    out = bytearray()
    for line in stdout.splitlines():
        m = re.match(r"^  ((?:[0-9a-f]{2} ?)+)\s+\|", line)
        if m:
            out += bytes.fromhex(m.group(1))
    return bytes(out)


class Sim:
    """One scanctl process against the simulated engine."""

    def __init__(self, family="ssi", barcodes="4006381333931"):
        self.dir = tempfile.TemporaryDirectory(prefix="scanctl-test.")
        self.port = os.path.join(self.dir.name, "data-port")
        self.transcript_path = os.path.join(self.dir.name, "engine.txt")
        self.env = dict(os.environ)
        self.env.update({
            "LD_PRELOAD": os.path.join(BUILD, "sim", "libdevsim.so") + ":" +
                          os.path.join(BUILD, "sim", "engine", "libscanengine.so"),
            "SCANSIM_ENGINE": family,
            "SCANSIM_BARCODES": barcodes,
            "SCANSIM_DATA_PORT": self.port,
            "SCANSIM_TRANSCRIPT": self.transcript_path,
            "SCANSIM_DECODE_MS": "50",
            # scanctl acknowledges nothing by itself: without this the engine
            # would resend its packets (and a chain's `ssi nak 1` asks for that)
            "SCANSIM_ACK_TIMEOUT_MS": "0",
        })

    def run(self, *args, timeout=30):
        return run(*[self.port if a == "PORT" else a for a in args], env=self.env, timeout=timeout)

    def popen(self, *args):
        cmd, env = command([self.port if a == "PORT" else a for a in args], self.env)
        return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)

    def transcript(self):
        with open(self.transcript_path) as f:
            return f.read()

    def close(self):
        self.dir.cleanup()


class SimTest(unittest.TestCase):
    family = "ssi"
    barcodes = "4006381333931"

    def setUp(self):
        self.sim = Sim(self.family, self.barcodes)

    def tearDown(self):
        self.sim.close()

    def ok(self, *args, timeout=30):
        rc, out, err = self.sim.run(*args, timeout=timeout)
        self.assertEqual(rc, 0, "scanctl %s\nstdout:\n%s\nstderr:\n%s" % (" ".join(args), out, err))
        return out, err



def decoded_lines(stdout):
    """What a decoded read printed, without the hex lines and times."""
    return [re.sub(r"^\[\+\d+\.\d{3} s\] ", "", l) for l in stdout.splitlines() if l.startswith("[")]


def main(script, suites):
    """Runs the suite named on the command line: SCRIPT BUILD-FOLDER SUITE."""
    global BUILD
    if len(sys.argv) != 3 or sys.argv[2] not in suites:
        sys.exit("usage: %s BUILD-FOLDER {%s}" % (script, ",".join(suites)))
    BUILD = os.path.abspath(sys.argv[1])
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(suites[sys.argv[2]])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
