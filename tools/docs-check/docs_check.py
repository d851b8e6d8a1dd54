#!/usr/bin/env python3
"""Runs the commands the project shows, as shown, on the desk.

usage: docs_check.py REPO BUILD blocks    every ```sh block of README.md and docs/*.md
       docs_check.py REPO BUILD help      every example of scanctl's help texts

Blocks run with bash from a repo root whose ./build is BUILD (the repo itself
when BUILD is REPO/build, else a shadow root of symbolic links), each with a
time bound and a TMPDIR of its own: they use the build at hand, and a block
that builds names the targets it needs there. The README's first block (the
demo and the test run) is left out: the demo is its own test and the test
run is this suite. So are blocks marked ```sh test-run: builds of a folder
of their own that tools/test.sh itself carries out (the Release build, the
cross builds), which would otherwise build the whole tree again here. Help
examples run with the simulated engine preloaded and scanctl on PATH, as
docs/scanctl.md shows for the desk. Exit 0 when every command ran and
returned 0.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

# A block may build a target or two in the build at hand (scanctl) or start
# the demo: seconds, at most a few minutes. DOCS_CHECK_BLOCK_SECONDS sets
# another bound.
BLOCK_SECONDS = int(os.environ.get("DOCS_CHECK_BLOCK_SECONDS", "600"))


def sh_blocks(path):
    """(line number, text) of every fenced block whose info string is sh."""
    blocks, fence, lines, start = [], None, None, 0
    with open(path) as f:
        for n, line in enumerate(f, 1):
            stripped = line.strip()
            if fence is None:
                m = re.match(r"^(```+|~~~+)\s*(\S*)\s*(\S*)", stripped)
                if m:
                    fence, start = m.group(1), n
                    # "sh test-run": builds the test run itself carries out
                    # (the Release build, the cross builds); not run twice
                    lines = [] if m.group(2) == "sh" and m.group(3) != "test-run" else None
            elif stripped.startswith(fence) and stripped.strip(fence[0]) == "":
                if lines is not None:
                    blocks.append((start, "".join(lines)))
                fence = None
            elif lines is not None:
                lines.append(line)
    return blocks


def documented_blocks(repo):
    files = [os.path.join(repo, "README.md")] + sorted(glob.glob(os.path.join(repo, "docs", "*.md")))
    out = []
    for path in files:
        for line, text in sh_blocks(path):
            if os.path.basename(path) == "README.md" and line == first_fence_line(path):
                continue
            out.append(("%s:%d" % (os.path.relpath(path, repo), line), text))
    return out


def fixed_tmp_paths(cases):
    """The blocks that name a fixed path under /tmp: two checks at once (two
    checkouts on one machine) would share it, one block removing or replacing
    the other's data port. Blocks write under ${TMPDIR:-/tmp}, their own."""
    return [where for where, script in cases if re.search(r"(?<!:-)/tmp/", script)]


def first_fence_line(path):
    with open(path) as f:
        for n, line in enumerate(f, 1):
            if line.lstrip().startswith(("```", "~~~")):
                return n
    return 0


def clean_env(tmp):
    env = {k: v for k, v in os.environ.items() if not k.startswith("SCANSIM_") and k != "LD_PRELOAD"}
    env["TMPDIR"] = tmp
    java_home = env.get("JAVA_HOME")
    if java_home:
        env["PATH"] = os.path.join(java_home, "bin") + os.pathsep + env.get("PATH", "")
    return env


def repo_root_for(repo, build, work):
    """A root whose ./build is the build folder under test."""
    if os.path.realpath(os.path.join(repo, "build")) == os.path.realpath(build):
        return repo
    root = os.path.join(work, "root")
    os.mkdir(root)
    for name in os.listdir(repo):
        if name != "build":
            os.symlink(os.path.join(repo, name), os.path.join(root, name))
    os.symlink(build, os.path.join(root, "build"))
    return root


def run_bash(script, cwd, env):
    try:
        p = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=cwd, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=BLOCK_SECONDS)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"") + (e.stderr or b"")
        return "timed out after %d s" % BLOCK_SECONDS, out.decode(errors="replace")


def check(cases, cwd, make_env):
    """Runs (where, script) cases; prints each result; returns the failures."""
    failed = []
    for where, script in cases:
        tmp = tempfile.mkdtemp(prefix="docs-check.")
        try:
            rc, out = run_bash(script, cwd, make_env(tmp))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        ok = rc == 0
        print("%s  %s" % ("ok    " if ok else "FAILED", where))
        if not ok:
            print("  --- script:\n" + "".join("  | " + l + "\n" for l in script.rstrip("\n").split("\n")))
            print("  --- result: %s; output:\n%s" % (rc, "".join("  | " + l + "\n" for l in out.splitlines()[-40:])))
            failed.append(where)
    return failed


# ---- scanctl's help texts --------------------------------------------------------------


def help_text(scanctl, args):
    p = subprocess.run([scanctl, *args, "--help"], capture_output=True, text=True, timeout=30)
    if p.returncode != 0:
        raise RuntimeError("scanctl %s --help: exit %d: %s" % (" ".join(args), p.returncode, p.stderr))
    return p.stdout


def examples(text):
    """The command lines under Example:/Examples:."""
    out, inside = [], False
    for line in text.splitlines():
        if line in ("Example:", "Examples:"):
            inside = True
        elif inside and line.startswith("  scanctl "):
            out.append(line.strip())
        else:
            inside = False
    return out


def help_examples(scanctl):
    """(help text, example) for every help text scanctl prints, and the texts without one."""
    found, missing = [], []

    def visit(args):
        text = help_text(scanctl, args)
        ex = examples(text)
        if not ex:
            missing.append(" ".join(["scanctl", *args, "--help"]))
        found.extend((" ".join(["scanctl", *args, "--help"]), e) for e in ex)
        return text

    for prefix in ([], ["frame"]):
        top = visit(prefix)
        section = top[top.index("Commands:"):]
        section = section[:section.index("\n\n")]
        for group in re.findall(r"^  ([a-z0-9-]+)  ", section, re.M):
            if group == "frame":
                continue
            text = visit(prefix + [group])
            if text.startswith("usage: scanctl %s%s SUBCOMMAND" % (" ".join(prefix) + " " if prefix else "", group)):
                for sub in re.findall(r"^  %s ([a-z0-9-]+)" % re.escape(group), text, re.M):
                    visit(prefix + [group, sub])
    return found, missing


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("blocks", "help"):
        sys.exit(__doc__)
    repo, build, what = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    work = tempfile.mkdtemp(prefix="docs-check-root.")
    try:
        if what == "blocks":
            cases = documented_blocks(repo)
            if not cases:
                sys.exit("no ```sh blocks found in README.md and docs/*.md")
            shared = fixed_tmp_paths(cases)
            for where in shared:
                print("FAILED  %s writes to a fixed path under /tmp: use ${TMPDIR:-/tmp}" % where)
            failed = shared + check(cases, repo_root_for(repo, build, work), clean_env)
        else:
            tools = os.path.join(build, "tools", "scanctl")
            found, missing = help_examples(os.path.join(tools, "scanctl"))
            for text in missing:
                print("FAILED  %s shows no example" % text)
            preload = os.path.join(build, "sim", "libdevsim.so") + ":" + \
                os.path.join(build, "sim", "engine", "libscanengine.so")

            def sim_env(tmp):
                env = clean_env(tmp)
                env["PATH"] = tools + os.pathsep + env["PATH"]
                return env

            # the preload goes on the scanctl process only: a shell with it
            # exported would start an engine in every program it runs
            cases, seen = [], set()
            for where, ex in found:  # a group's help repeats its commands' examples
                if ex not in seen:
                    seen.add(ex)
                    cases.append(("%s: %s" % (where, ex), "LD_PRELOAD=%s SCANSIM_TRANSCRIPT=off %s" % (preload, ex)))
            failed = missing + check(cases, work, sim_env)
        print("\n%d run, %d failed" % (len(cases), len(failed)))
        sys.exit(1 if failed else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
