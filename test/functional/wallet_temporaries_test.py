#!/usr/bin/env python3
"""The files the node writes under a temporary name, killed (-9) just before each call that
creates, names, removes or syncs a file: the start-up backup, backupwallet and dumpwallet into a
vfat folder, which has no unnamed files (a stick or card, where users keep backups), and
peers.dat and banlist.dat at a stop. After each kill a start with the wallet file gone names no
temporary as a copy of the wallet; a plain start removes the temporaries in the data directory
and the backups folder, the same commands remove those beside their destinations, and a user's
own files named as the old temporaries were ("copy.dat.new") are kept; then no file but the
wallet, its backups and the commands' whole destinations holds a key (its dump text or its raw
secret)."""

import atexit
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, logged, run_tests, skip_script, start_loaded  # noqa: E402
from wallet_copy_kill_test import Keys, holding_keys  # noqa: E402
from walletutil import TEMPORARY, VfatFolder, rpc_error, temporaries  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=10"]
IMPORTED = 40
# A backup's name: the file's, then the minute it was made.
BACKUP_NAME = re.compile(r"^wallet\.dat\.\d{4}-\d\d-\d\d-\d\d-\d\d$")
# An earlier start's backup, kept through the sweep: a start without the wallet file names it.
EARLIER = "wallet.dat.2026-01-01-00-00"
MINE = b"a user's own file\n"
USERS_FILES = ("copy.dat.new", "dump.txt.new")


def imported_keys(ctx, node, args):
    """Plain key records of another wallet's pool imported into the node's wallet; their dump texts."""
    node.start(args + ["-wallet=source.dat", "-keypool=%d" % IMPORTED])
    dump = os.path.join(ctx.tmpdir, "source-dump.txt")
    node.rpc("dumpwallet", [dump])
    node.stop()
    os.remove(os.path.join(node.chain_dir(), "source.dat"))
    with open(dump) as f:
        wifs = [line.split()[0] for line in f if line.strip() and not line.startswith("#")][:IMPORTED]
    check_equal(len(wifs), IMPORTED, "keys in the source wallet's dump")
    node.start(args)
    node.rpc("importwallet", [dump], timeout=300)
    node.stop()
    os.remove(dump)
    return Keys(wifs)


def vfat_fixture(ctx):
    vfat = VfatFolder(ctx.tmpdir)
    if vfat.path is None:
        skip_script("no folder without unnamed files can be made here (root, mkfs.vfat, and vfat or FUSE)")
    atexit.register(vfat.close)
    backups = os.path.join(vfat.path, "backups")
    os.makedirs(backups)
    args = QUIET + ["-walletbackupsdir=" + backups]
    node = ctx.add_node()
    keys = imported_keys(ctx, node, args)
    for name in os.listdir(backups):
        os.remove(os.path.join(backups, name))
    # The earlier backup: a whole copy of the wallet.
    with open(os.path.join(node.chain_dir(), "wallet.dat"), "rb") as f, open(os.path.join(backups, EARLIER), "wb") as out:
        out.write(f.read())
    for name in USERS_FILES:
        with open(os.path.join(vfat.path, name), "wb") as f:
            f.write(MINE)
    return node, keys, vfat.path, args


def named_in(calls):
    """The names the calls gave files (their last path)."""
    return [os.path.basename(line.split()[-1]) for line in calls if line.split()[1] in ("rename", "link")]


def test_copies_and_dumps_killed_before_each_call_leave_nothing_the_next_start_or_command_keeps(ctx):
    node, keys, vfat, args = vfat_fixture(ctx)
    backups = os.path.join(vfat, "backups")
    copy, dump = os.path.join(vfat, "copy.dat"), os.path.join(vfat, "dump.txt")

    def during(n):
        n.wait_ready()
        n.rpc("backupwallet", [copy], timeout=120)
        n.rpc("dumpwallet", [dump], timeout=120)

    def after(n, what):
        wallet = os.path.join(n.chain_dir(), "wallet.dat")
        # A start with the wallet file gone names the kept copies of it: only backups.
        os.rename(wallet, wallet + ".away")
        n.start(args, wait=False)
        check(n.wait_exit() != 0, "%s: a start without the wallet file is refused" % what)
        refusal = n.stderr_text()
        check("copies of it are kept" in refusal, "%s: the refusal: %r" % (what, refusal))
        named = [name for name in os.listdir(backups) if os.path.join(backups, name) in refusal]
        check_equal([name for name in named if not BACKUP_NAME.match(name)], [],
                    "%s: copies named that are no backups (%r)" % (what, refusal))
        os.rename(wallet + ".away", wallet)

        start_loaded(n, args, what)
        check_equal(temporaries(n.chain_dir()) + temporaries(backups), [],
                    "%s, then a start: temporaries in the data directory and the backups folder" % what)
        check_equal(n.rpc("backupwallet", [copy], timeout=120), None, "%s: backupwallet again" % what)
        if os.path.exists(dump):
            check_equal(rpc_error(n, "dumpwallet", [dump])[0], -8, "%s: dumpwallet over the whole dump" % what)
        else:
            check_equal(n.rpc("dumpwallet", [dump], timeout=120), None, "%s: dumpwallet again" % what)
        check_equal(temporaries(vfat), [], "%s, then the same commands: temporaries beside their destinations" % what)
        n.stop()
        for name in USERS_FILES:
            path = os.path.join(vfat, name)
            check(os.path.exists(path) and open(path, "rb").read() == MINE, "%s: the user's own %s" % (what, name))
        kept = set(os.path.join(backups, name) for name in os.listdir(backups) if BACKUP_NAME.match(name))
        allowed = kept | {wallet, copy, dump}
        check_equal(holding_keys(keys, [n.datadir, vfat], allowed), [], "%s: files holding keys" % what)
        check_equal(keys.count_in(open(dump, "rb").read())[0], IMPORTED, "%s: the dump's key lines" % what)
        # The next run starts from the same folder: its backup of this minute is made anew.
        for path in kept - {os.path.join(backups, EARLIER)} | {copy, dump}:
            os.remove(path)

    calls = call_sweep(ctx, node.datadir, args, lambda n: [vfat, vfat + "/*"], after, name="copies into vfat",
                       until=lambda n: os.path.exists(dump), during=during)
    # Each of the three was written under a temporary name and renamed into place.
    check_equal(sorted(set(os.path.basename(line.split()[3]) for line in calls if line.split()[1] == "rename"
                           and TEMPORARY.match(os.path.basename(line.split()[2])))),
                sorted(["copy.dat", "dump.txt", [n for n in named_in(calls) if BACKUP_NAME.match(n)][0]]),
                "what the last run's temporaries were renamed to")


def test_peers_and_bans_killed_before_each_call_leave_no_temporary_after_the_next_start(ctx):
    node = ctx.add_node().start(QUIET)
    node.stop()

    def after(n, what):
        start_loaded(n, QUIET, what)
        left = [name for name in os.listdir(n.chain_dir())
                if re.match(r"^(peers|banlist)\.dat\..", name) or name.startswith("vesk-tmp-")]
        check_equal(left, [], "%s, then a start: temporaries in the data directory" % what)
        n.stop()

    def during(n):
        n.wait_ready()
        n.rpc("stop")

    # The files are written by the stop: the run ends with it.
    def watched(n):
        chain = os.path.realpath(n.chain_dir())
        return [chain + "/peers.dat*", chain + "/banlist.dat*", chain + "/vesk-tmp-*"]

    calls = call_sweep(ctx, node.datadir, QUIET, watched, after, name="peers.dat", until=logged("Shutdown: done"),
                       during=during)
    check(any(line.split()[1].startswith("rename") for line in calls), "the stop's writes renamed into place: %r" % calls)


if __name__ == "__main__":
    # Two sweeps, each call followed by starts: seconds in a release build, far longer under a
    # sanitizer; the release run of the suite covers them.
    run_tests(globals(), skip_under_sanitizer="two sweeps of kills and starts are too slow under a sanitizer")
