#!/usr/bin/env python3
"""Installs a build into a temporary prefix as a user would (cmake --install --prefix) and checks
what lands there: each program in bin/, runnable, and its section-1 page in share/man/man1
listing exactly the options that the installed program's -help -help-debug prints; what that
help says of the options users were misled by; and the -rpcauth line maker in share/vesk/rpcuser.
A program whose help is a window (vesk-qt) names, with --help-from, the GUI test entry that runs
the same start and prints that window's text."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HELP_OPTION = re.compile(r"^  (-[^\s=]+)")
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")

# What a program's help says of an option: the heading it is filed under, texts its description
# holds and texts it must not hold (each a fault a user met).
REGTEST_PORTS = "default: 5554, testnet: 15554, regtest: 25554"
HELP_FACTS = {
    "veskd": [
        ("-rpcport", "RPC server options:", [REGTEST_PORTS], []),
        ("-rpcbind", "RPC server options:", ["-rpcallowip", "loopback addresses 127.0.0.1 and ::1 only"],
         ["all interfaces"]),
        ("-checkpoints", "Options:", ["Refuse blocks", "(default: 1)"], ["Disable"]),
        ("-debug", "Debugging/Testing options:", ["<category> can be: "], []),
    ],
    "vesk-cli": [(name, "Options:", [], []) for name in
                 ("-conf", "-datadir", "-rpcconnect", "-rpcwait", "-rpcuser", "-rpcpassword", "-rpcclienttimeout")] + [
        ("-rpcport", "Options:", [REGTEST_PORTS], []),
        ("-testnet", "Chain selection options:", [], []),
        ("-regtest", "Chain selection options:", [], []),
    ],
}


def help_entries(text):
    """Option -> (the heading above it, its description on one line)."""
    entries, heading, current = {}, None, None
    for line in text.splitlines():
        if line and not line.startswith(" ") and line.endswith(":"):
            heading, current = line, None
        elif HELP_OPTION.match(line):
            current = HELP_OPTION.match(line).group(1)
            entries[current] = (heading, "")
        elif current and line.startswith("       "):
            entries[current] = (heading, (entries[current][1] + " " + line.strip()).strip())
    return entries


def logged_categories():
    """The categories the sources log under: the literals and named constants given to the
    category test and the category log call."""
    call = re.compile(r"\b(?:LogPrintCategory|IsLogCategoryEnabled)\(([^,)]*)")
    constant = re.compile(r'const char\*\s*(?:const\s+)?(\w+)\s*=\s*"([a-z0-9]+)"')
    found = set()
    for root, dirs, files in os.walk(SOURCE_DIR):
        dirs[:] = [d for d in dirs if os.path.join(root, d) != os.path.join(SOURCE_DIR, "test")]
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            constants = dict(constant.findall(text))
            for m in call.finditer(text):
                found.update(re.findall(r'"([a-z0-9]+)"', m.group(1)))
                found.update(constants[w] for w in re.findall(r"\b\w+\b", m.group(1)) if w in constants)
    return found


def check_help_facts(program, text, failures):
    entries = help_entries(text)
    for option, heading, holds, lacks in HELP_FACTS.get(program, []):
        if option not in entries:
            failures.append("%s -help: %s missing" % (program, option))
            continue
        where, description = entries[option]
        if where != heading:
            failures.append("%s -help: %s under %r, not %r" % (program, option, where, heading))
        for t in holds:
            if t not in description:
                failures.append("%s -help: %s does not say %r: %r" % (program, option, t, description))
        for t in lacks:
            if t in description:
                failures.append("%s -help: %s says %r: %r" % (program, option, t, description))
    if program == "veskd" and "-debug" in entries:
        description = entries["-debug"][1]
        listed = description[description.find("<category> can be: "):]
        listed = set(re.findall(r"[a-z]+", listed[len("<category> can be: "):])) - {"or", "specifically", "vesk"}
        # The block producer's diagnostics are taken by -debug but not offered in its help.
        logged = logged_categories() - {"vposinfo"}
        if "vposinfo" in listed:
            failures.append("veskd -help: -debug offers vposinfo")
        if listed - logged:
            failures.append("veskd -help: -debug lists categories nothing logs under: %s" % " ".join(sorted(listed - logged)))
        if logged - listed:
            failures.append("veskd -help: -debug leaves out logged categories: %s" % " ".join(sorted(logged - listed)))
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
    check_help_facts(program, out, failures)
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
