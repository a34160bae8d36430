#!/usr/bin/env python3
"""Installs a build into a temporary prefix as a user would (cmake --install --prefix) and checks
what lands there: each program in bin/, runnable, and its section-1 page in share/man/man1
listing exactly the options that the installed program's -help -help-debug prints; and the
-rpcauth line maker in share/vesk/rpcuser. A program whose help is a window (vesk-qt) names,
with --help-from, the GUI test entry that runs the same start and prints that window's text."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HELP_OPTION = re.compile(r"^  (-[^\s=]+)")
PAGE_OPTION = re.compile(r"^\\fB((?:\\-|[^\\])+)\\fR")


def help_options(text):
    return {m.group(1) for m in map(HELP_OPTION.match, text.splitlines()) if m}


def page_options(text):
    lines = text.splitlines()
    found = set()
    for prev, line in zip(lines, lines[1:]):
        m = PAGE_OPTION.match(line)
        if prev == ".TP" and m:
            found.add(m.group(1).replace("\\-", "-"))
    return found


def help_text(binary, help_source, env):
    """(exit code, output, errors) of the program's -help -help-debug, or of the entry that prints
    its help window."""
    command = [binary, "-help", "-help-debug"]
    if help_source:
        command[0] = help_source
        env = dict(env, VESK_TEST_ENTRY_ACTION="print-help")
    try:
        p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                           timeout=60, env=env)
    except subprocess.TimeoutExpired:
        return None, "", "no end within 60 s"
    return p.returncode, p.stdout, p.stderr


def check_program(prefix, program, failures, help_source=None):
    binary = os.path.join(prefix, "bin", program)
    page = os.path.join(prefix, "share", "man", "man1", program + ".1")
    if not os.access(binary, os.X_OK):
        failures.append("%s: not installed as an executable" % binary)
        return
    if not os.path.isfile(page):
        failures.append("%s: page not installed" % page)
        return

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    # The pages list the debugging options too (-regtest among them), as -help-debug shows them.
    code, out, errors = help_text(binary, help_source, env)
    shown_by = help_source or binary
    if code != 0:
        failures.append("%s -help: exit code %s, stderr: %s" % (shown_by, code, errors.strip()))
        return
    if "Usage:\n  %s " % program not in out:
        failures.append("%s -help: no usage line for %s in:\n%s" % (shown_by, program, out))
        return

    with open(page, encoding="utf-8") as f:
        roff = f.read()
    if not re.search(r'^\.TH %s 1 ' % re.escape(program.upper().replace("-", "\\-")), roff, re.M):
        failures.append("%s: no '.TH %s 1' title line" % (page, program.upper()))
    shown, listed = help_options(out), page_options(roff)
    if not shown:
        failures.append("%s -help: no options found in:\n%s" % (shown_by, out))
    if shown - listed:
        failures.append("%s: options of -help missing from the page: %s" % (page, " ".join(sorted(shown - listed))))
    if listed - shown:
        failures.append("%s: options on the page that -help does not know: %s" % (page, " ".join(sorted(listed - shown))))


def check_rpcuser(prefix, failures):
    """The -rpcauth line maker the node's log points to is installed and makes a line."""
    script = os.path.join(prefix, "share", "vesk", "rpcuser", "rpcuser.py")
    if not os.access(script, os.X_OK):
        failures.append("%s: not installed as an executable" % script)
        return
    p = subprocess.run([script, "alice"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                       timeout=60)
    if p.returncode != 0 or not re.search(r"^rpcauth=alice:[0-9a-f]{32}\$[0-9a-f]{64}$", p.stdout, re.M):
        failures.append("%s alice: exit code %d, output %r %r" % (script, p.returncode, p.stdout, p.stderr))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--programs", nargs="+", required=True)
    ap.add_argument("--help-from", nargs="*", default=[], metavar="PROGRAM=ENTRY",
                    help="the program whose help is a window, and the entry that prints it")
    args = ap.parse_args()
    help_sources = dict(item.split("=", 1) for item in args.help_from)

    failures = []
    with tempfile.TemporaryDirectory(prefix="vesk-install-") as prefix:
        p = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        if p.returncode != 0:
            print("cmake --install failed:\n" + p.stdout)
            return 1
        for program in args.programs:
            check_program(prefix, program, failures, help_sources.get(program))
        check_rpcuser(prefix, failures)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    print("installed and checked: %s" % " ".join(args.programs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
