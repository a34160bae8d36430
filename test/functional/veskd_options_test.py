"""veskd's command line: help and version, and the refusals before the node starts."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402


def test_help_and_version(ctx):
    datadir = ctx.make_datadir()
    for flag in ("-?", "-h", "-help", "--help", "-version"):
        code, out, err = ctx.run_veskd(["-datadir=" + datadir, flag])
        check_equal(code, 0, "exit code of veskd %s" % flag)
        first = out.splitlines()[0] if out else ""
        check(first.startswith("Vesk Core version v") and " | build info: " in first,
              "veskd %s: first line %r" % (flag, first))
        if flag == "-version":
            check("Usage:" not in out, "-version printed the usage")
            check("MIT software license" in out, "-version has no licence text")
        else:
            check("\nUsage:\n  veskd [options]\n\n" in out, "veskd %s has no usage lines" % flag)
            for option in ("  -datadir=<dir>\n", "  -testnet\n", "  -paytxfee=<amt>\n"):
                check(option in out, "veskd %s lacks %r" % (flag, option.strip()))
            check("  -regtest\n" not in out, "-regtest is listed without -help-debug")
    # The help exits before anything touches the data directory.
    check_equal(sorted(os.listdir(datadir)), [], "files left by the help")

    code, out, _ = ctx.run_veskd(["-datadir=" + datadir, "-help", "-help-debug"])
    check_equal(code, 0, "exit code of -help -help-debug")
    check("  -regtest\n" in out, "-help-debug does not list -regtest")


def test_refused_before_start(ctx):
    datadir = ctx.make_datadir()
    missing = os.path.join(ctx.tmpdir, "no-such-dir")
    a_file = os.path.join(ctx.tmpdir, "a-file")
    with open(a_file, "w") as f:
        f.write("not a folder\n")
    badconf = ctx.make_datadir("badconf")
    with open(os.path.join(badconf, "vesk.conf"), "w") as f:
        f.write("[unclosed\n")
    cases = [
        (["-datadir=" + missing, "-regtest"], 'Error: Specified data directory "%s" does not exist.' % missing),
        (["-datadir=" + a_file, "-regtest"], 'Error: Specified data directory "%s" is not a directory.' % a_file),
        (["-datadir=" + datadir, "-regtest", "-testnet"], "Error: Invalid combination of -regtest and -testnet."),
        (["-datadir=" + datadir, "-regtest", "vesk:XsomeAddress?amount=1"], "payment URI"),
        (["-datadir=" + datadir, "-regtest", "VESK:upper"], "payment URI"),
        (["-datadir=" + badconf, "-regtest"], "Error reading configuration file: "),
        (["-datadir=" + datadir, "-regtest", "-paytxfee=1.123456789"],
         "Error: Invalid amount for -paytxfee=<amount>: '1.123456789'"),
        (["-datadir=" + datadir, "-regtest", "-minrelaytxfee=abc"],
         "Error: Invalid amount for -minrelaytxfee=<amount>: 'abc'"),
        (["-datadir=" + datadir, "-acceptnonstdtxn"], "Error: acceptnonstdtxn is not currently supported for main chain"),
        (["-datadir=" + datadir, "-regtest", "-dbcache=abc"], "Error: Invalid number for -dbcache: 'abc'\n"),
        (["-datadir=" + datadir, "-regtest", "-par=abc"], "Error: Invalid number for -par: 'abc'\n"),
        (["-datadir=" + datadir, "-regtest", "-rpcthreads=4x"], "Error: Invalid number for -rpcthreads: '4x'\n"),
        # Named as typed, not as the negation the parser made of it.
        (["-datadir=" + datadir, "-regtest", "-nosuchoption=1"], "Error: unknown option -nosuchoption\n"),
        # Only the default file may be absent.
        (["-datadir=" + datadir, "-regtest", "-conf=missing.conf"],
         "Error reading configuration file: cannot read the file %s given by -conf\n" % os.path.join(datadir, "missing.conf")),
        (["-datadir=" + datadir, "-regtest", "-maxconnections=-5"],
         "Error: Invalid -maxconnections=-5: the number of connections cannot be negative\n"),
        # Values taken in a bounded form are named on the error stream, before a later refusal.
        (["-datadir=" + datadir, "-regtest", "-par=99", "-dbcache=1", "-logsize=99999999", "-keypool=100001",
          "-createwalletbackups=-1", "-debug=nosuch", "-paytxfee=1.123456789"],
         "Warning: -par=99 is outside 1 to 16 script-check threads; using 16\n"
         "Warning: -dbcache=1 is outside 4 to 16384 MiB of database cache; using 4\n"
         "Warning: -logsize=99999999 is outside 1048576 to 10485760 bytes of debug log; using 10485760\n"
         "Warning: -keypool=100001 is outside 1 to 100000 keys in each pool; using 100000\n"
         "Warning: -createwalletbackups=-1 is outside 0 to 10 automatic backups; using 0\n"
         "Warning: -debug=nosuch names no debug category; it turns nothing on\n"),
    ]
    for args, message in cases:
        code, _, err = ctx.run_veskd(args)
        check(code != 0, "veskd %s exited with 0" % " ".join(args))
        check(message in err, "veskd %s: %r not in the error stream %r" % (" ".join(args), message, err))
    # None of the refused starts got as far as the log or the lock, nor wrote a configuration file.
    check(not os.path.exists(os.path.join(datadir, "regtest", "debug.log")), "a refused start wrote the log")
    check(not os.path.exists(os.path.join(datadir, "vesk.conf")), "a start wrote vesk.conf")


def test_user_agent_comments_are_checked(ctx):
    datadir = ctx.make_datadir("uacomment")
    for comment, message in (
            ("a<b", "Error: User Agent comment (a<b) contains unsafe characters."),
            ("x" * 250, "Error: Total length of network version string (269) exceeds maximum length (256). "
                        "Reduce the number or size of uacomments.")):
        code, _, err = ctx.run_veskd(["-datadir=" + datadir, "-regtest", "-uacomment=" + comment])
        check(code != 0, "veskd -uacomment=%s exited with 0" % comment[:10])
        check(message in err, "-uacomment=%s: %r not in the error stream %r" % (comment[:10], message, err))


def test_configuration_file_selects_the_chain(ctx):
    datadir = ctx.make_datadir()
    with open(os.path.join(datadir, "vesk.conf"), "w") as f:
        f.write("regtest=1\ntestnet=1\n")
    code, _, err = ctx.run_veskd(["-datadir=" + datadir])
    check(code != 0, "both chains from the configuration file were accepted")
    check("Invalid combination of -regtest and -testnet." in err, "error stream: %r" % err)


if __name__ == "__main__":
    run_tests(globals())
