#!/usr/bin/env python3
"""The commits of the wallet's files, killed (-9) just before each of their calls that create,
link, rename, remove or sync a file of the wallet (a sample of them in CI, each by hand): steps
milliseconds apart, which no timed kill reaches. The salvage start of a damaged file (cut at 0.5), plain and encrypted, with an imported
key, from its first call to the rename over wallet.dat and the folder's sync: the next plain
start has every coin, transaction and key, the imported key's secret, the encryption and the
salvage's warning, and no temporary file is left. The start-up backup and encryptwallet with its
rebuild, each to its end: the next start has the imported key, the balance and the transactions,
plain or encrypted, and every backup passes the check."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, logged, run_tests, skip_script, sweep_share  # noqa: E402
from wallet_rewrite_kill_test import ENCRYPTED, check_next_starts, encrypt, fixture  # noqa: E402
from wallet_salvage_backup_test import QUIET, backup_folder  # noqa: E402
from wallet_salvage_kill_test import check_after_kill, damaged_fixture  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY  # noqa: E402
from walletutil import temporaries  # noqa: E402

# A kill a call, each followed by a few starts (one under a sanitizer, where a start takes
# seconds): the timed sweeps have the ten.
LATER_STARTS = {"none": 2, "address": 1, "thread": 1}
# The release run kills before every other call; a sanitizer's, where each run takes seconds,
# before every fourth one, of those between (together, every one; each build every one with
# VESK_SWEEP_EVERY_CALL=1).
SHARE = (2, 4)
COMMITTED = "the rebuilt file took its name"


def sample(ctx):
    every, first = sweep_share(ctx.sanitizer, *SHARE)
    return {"every": every, "first": first}
# The calls that give a file a name.
NAMING = ("rename", "renameat", "renameat2", "link", "linkat")


def wallet_files(node):
    """The wallet's files and folders: the file and its copies, notes and temporaries (the
    encryption's rebuild folder too), a file made without a name (shown as "#inode"), the backups,
    and the folder itself (its syncs)."""
    chain = os.path.realpath(node.chain_dir())
    return [chain] + [os.path.join(chain, p) for p in ("wallet*", "#*", "backups*")]


def named(calls):
    """The names the calls gave files (their last path)."""
    return [line.split()[-1] for line in calls if line.split()[1] in NAMING]


def salvage_sweep(ctx, encrypted):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    kind = "encrypted" if encrypted else "plain"
    source, state = damaged_fixture(ctx, encrypted)
    _, after = check_after_kill(ctx, state, encrypted, kind, [], later_starts=LATER_STARTS[ctx.sanitizer])
    # The sweep ends with the commit: the start after it is the timed sweep's.
    calls = call_sweep(ctx, source, QUIET, wallet_files, after, name="salvage of the %s wallet" % kind,
                       until=logged(COMMITTED), **sample(ctx))
    # The damaged file's second name and the rebuilt file's rename over the wallet's were among them.
    check("wallet.dat" in named(calls), "%s: a call that names the rebuilt file wallet.dat: %r" % (kind, calls))
    check(any(re.fullmatch(r"wallet\.\d+\.bak", n) for n in named(calls)),
          "%s: a call that keeps the damaged file: %r" % (kind, calls))


def test_a_salvage_killed_before_each_call_of_a_plain_wallet_loses_nothing(ctx):
    salvage_sweep(ctx, False)


def test_a_salvage_killed_before_each_call_of_an_encrypted_wallet_loses_nothing(ctx):
    salvage_sweep(ctx, True)


def check_rewrite(ctx, state):
    def after(node, what):
        check_next_starts(node, state, what, later_starts=LATER_STARTS[ctx.sanitizer])
        left = [n for n in os.listdir(node.chain_dir()) if n.startswith("wallet") and n != "wallet.dat"]
        left += ["backups/" + n for n in temporaries(backup_folder(node))]
        check_equal(left, [], "%s: copies of the wallet left" % what)
    return after


def test_a_start_killed_before_each_call_of_its_backup_keeps_the_wallet(ctx):
    node, state = fixture(ctx)
    calls = call_sweep(ctx, node.datadir, QUIET, wallet_files, check_rewrite(ctx, state), name="a plain start",
                       **sample(ctx))
    check(any(n.startswith("backups/wallet.dat.") for n in named(calls)),
          "the start-up backup among the calls: %r" % calls)


def test_an_encryption_killed_before_each_call_leaves_the_wallet_plain_or_encrypted(ctx):
    node, state = fixture(ctx)
    calls = call_sweep(ctx, node.datadir, QUIET, wallet_files, check_rewrite(ctx, state), name="encryptwallet",
                       until=ENCRYPTED, during=encrypt, **sample(ctx))
    check("wallet.dat" in named(calls), "the rebuilt file's rename over wallet.dat among the calls: %r" % calls)


if __name__ == "__main__":
    run_tests(globals())
