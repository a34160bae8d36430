#!/usr/bin/env python3
"""The other runs that write the wallet file or its copies, killed (-9) at moments 5 ms apart over
the whole run, on a wallet with an imported key: a -salvagewallet start of a damaged file, a
plain start (its backup and the rotation of the backups), encryptwallet and its rebuild, and a
-reindex-chainstate to the end of its rebuild, which goes on after the start is ready (some of
its kills fall there). Every moment is a kill of a run before its end. After each kill the next
plain start has the imported key and its secret, the balance and the transactions, encrypted or
not but never a new wallet; the starts an hour apart after it that rotate every earlier copy out of
the backups folder, and one more, keep a backup holding the imported key, and every copy in the
backups folder passes the check."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import (READY_LINE, check, check_equal, kill_sweep, logged, run_tests, skip_script,  # noqa: E402
                            start_loaded, start_moments)
from wallet_salvage_backup_test import (PASSPHRASE, QUIET, STARTS_AFTER, age_backups, at_tip,  # noqa: E402
                                        backup_folder, cut_at, good_backups, prepared_wallet)
from wallet_salvage_test import BACKUP_NAME, DUMP, VERIFY, run  # noqa: E402

STEP = 0.005
LIMIT = 25
LATER_STARTS = STARTS_AFTER
REINDEXED_BLOCKS = 1500


def encrypted(node):
    return "unlocked_until" in node.rpc("getwalletinfo")


def check_keys(node, state, what):
    at_tip(node, state)
    if encrypted(node):
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
    check(node.rpc("validateaddress", [state["address"]])["ismine"] is True, "%s: the imported key is the wallet's" % what)
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the imported key's secret" % what)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % what)
    check_equal(node.rpc("getwalletinfo")["txcount"], state["txcount"], "%s: the transactions" % what)


def check_backups(node, state, what):
    folder = backup_folder(node)
    names = sorted(os.listdir(folder))
    check(good_backups(node, state), "%s: a backup holding the imported key: %r" % (what, names))
    bad = [n for n in names if BACKUP_NAME.match(n) and run([VERIFY, os.path.join(folder, n)]).returncode != 0]
    check_equal(bad, [], "%s: backups that fail the check" % what)


def after_kill(state, kind):
    return lambda node, moment: check_next_starts(node, state, "%s, killed at %.3f s" % (kind, moment))


def check_next_starts(node, state, what, later_starts=LATER_STARTS):
    """The start after a kill has the wallet, and later_starts more keep a good backup."""
    start_loaded(node, QUIET, what)
    # Plain or encrypted, whichever side of the encryption's commit the kill fell on.
    now_encrypted = encrypted(node)
    check_keys(node, state, what)
    node.stop()
    check_backups(node, state, what)
    for start in range(later_starts):
        age_backups(node)
        node.start(QUIET)
        node.stop()
        check_backups(node, state, "%s, start %d after" % (what, start + 1))
    node.start(QUIET)
    check_equal(encrypted(node), now_encrypted, "%s, %d starts after: encrypted" % (what, later_starts))
    check_keys(node, state, "%s, %d starts after" % (what, later_starts))
    node.stop()


def sweep(ctx, kind, source, state, args, until=None, during=None, after=None):
    moments = start_moments(ctx, source, args, STEP, until=until, limit=LIMIT, during=during)
    kill_sweep(ctx, source, args, moments, after or after_kill(state, kind), name=kind, until=until, during=during)


def encrypt(node):
    node.wait_ready()
    node.rpc("encryptwallet", [PASSPHRASE])


# The node stops by itself once the wallet is encrypted.
ENCRYPTED = logged("Shutdown: done")


def fixture(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    node, state = prepared_wallet(ctx, False)
    return node, state


def test_a_killed_salvagewallet_start_keeps_the_keys(ctx):
    node, state = fixture(ctx)
    path = os.path.join(node.chain_dir(), "wallet.dat")
    with open(path, "rb") as f:
        body = f.read()
    with open(path, "wb") as f:
        f.write(cut_at(0.5)(body, state))
    sweep(ctx, "-salvagewallet", node.datadir, state, QUIET + ["-salvagewallet"])


def test_a_killed_start_keeps_its_backups_whole(ctx):
    node, state = fixture(ctx)
    sweep(ctx, "a plain start", node.datadir, state, QUIET)


def test_a_killed_encryption_leaves_the_wallet_plain_or_encrypted(ctx):
    node, state = fixture(ctx)
    sweep(ctx, "encryptwallet", node.datadir, state, QUIET, until=ENCRYPTED, during=encrypt)


def test_a_killed_reindex_of_the_chain_state_keeps_the_wallet(ctx):
    node, state = fixture(ctx)
    # Blocks enough that the rebuild goes on well past the start's ready line: some 100 ms.
    node.start(QUIET)
    node.rpc("generate", [REINDEXED_BLOCKS], timeout=300)
    state.update(balance=node.rpc("getbalance"), txcount=node.rpc("getwalletinfo")["txcount"],
                 height=node.rpc("getblockcount"))
    node.stop()
    age_backups(node)
    kind = "-reindex-chainstate"
    check_after = after_kill(state, kind)
    ready = logged(READY_LINE)
    imported = logged("import thread exit")
    past_ready = []

    def after(n, moment):
        # The chain state is rebuilt in the import thread, which goes on after the start is ready.
        past_ready.append(ready(n) and not imported(n))
        check_after(n, moment)

    sweep(ctx, kind, node.datadir, state, QUIET + [kind], until=imported, after=after)
    print("%s: %d kills after the start was ready, before the import's end" % (kind, sum(past_ready)))
    check(any(past_ready), "%s: a kill between the start's ready line and the import's end" % kind)


if __name__ == "__main__":
    # Four sweeps of kill moments, each moment followed by six starts: minutes in a release
    # build, far longer under a sanitizer; the release run of the suite covers them.
    run_tests(globals(), skip_under_sanitizer="four sweeps of six starts a moment are too slow under a sanitizer")
