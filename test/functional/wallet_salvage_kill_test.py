#!/usr/bin/env python3
"""A start that salvages a damaged wallet file (cut at 0.5), plain and encrypted, with an imported
key, killed (-9) at moments 5 ms apart over the whole start, from its first instant to past its
rescan: the next plain start has every coin, transaction and key, the imported key's secret, the
encryption and the salvage's warning (and no line of the database library on the console), and
the starts an hour apart after it that rotate every earlier copy out of the backups folder, and
one more, keep a backup that holds the imported key. A start that finds
the wallet file missing or empty beside the salvage's copy or a backup refuses, naming them,
instead of making a new wallet, and the copies of the keys a stopped salvage left are removed."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, kill_sweep, run_tests, skip_script, start_loaded, start_moments  # noqa: E402
from wallet_salvage_backup_test import (QUIET, STARTS_AFTER, age_backups, backup_folder, check_whole,  # noqa: E402
                                        cut_at, good_backups, prepared_wallet)
from wallet_salvage_test import DUMP, VERIFY  # noqa: E402
from walletutil import temporaries  # noqa: E402

STEP = 0.005
# Under a sanitizer a start takes seconds: fewer moments, further apart, and fewer starts after
# each (the release run of the suite has them all).
LIMIT = {"none": 40, "address": 6, "thread": 6}
LATER_STARTS = {"none": STARTS_AFTER, "address": 2, "thread": 2}
WARNING = "was damaged and has been rebuilt"


def damaged_fixture(ctx, encrypted):
    """A stopped node's data directory whose wallet file is cut at 0.5, and what the wallet held."""
    node, state = prepared_wallet(ctx, encrypted)
    path = os.path.join(node.chain_dir(), "wallet.dat")
    with open(path, "rb") as f:
        body = f.read()
    with open(path, "wb") as f:
        f.write(cut_at(0.5)(body, state))
    return node.datadir, state


def chain_files(node):
    return sorted(os.listdir(node.chain_dir()))


def check_after_kill(ctx, state, encrypted, kind, warnings, later_starts=None):
    """The checks of the starts after a killed one: by the kill's moment (for kill_sweep), and by its
    description (for call_sweep)."""
    later = LATER_STARTS[ctx.sanitizer] if later_starts is None else later_starts

    def after(node, moment):
        check_starts(node, "%s, killed at %.3f s" % (kind, moment))

    def check_starts(node, what):
        killed_run = node.log_lines()[node.log_offset:]
        raw = [l for l in node.stderr_text().splitlines() if "BDB" in l]
        start_loaded(node, QUIET, what, lambda: "; files %r" % chain_files(node))
        check_whole(node, state, encrypted, what)
        info = node.rpc("getwalletinfo")
        check_equal("unlocked_until" in info, encrypted, "%s: the wallet is encrypted" % what)
        # Shown by this start unless the killed one showed it and went on to its end.
        shown = any(WARNING in l for l in node.log_lines()[node.log_offset:])
        completed = any(WARNING in l for l in killed_run) and any("Done loading" in l for l in killed_run)
        check(shown or completed, "%s: the salvage's warning was never shown by a start that completed" % what)
        warnings.append(shown)
        raw += [l for l in node.stderr_text().splitlines() if "BDB" in l]
        check_equal(raw, [], "%s: the database library's own lines on the console" % what)
        node.stop()
        left = [n for n in chain_files(node) if n.endswith(".tmp")] + temporaries(node.chain_dir())
        left += ["backups/" + n for n in temporaries(backup_folder(node))]
        check_equal(left, [], "%s: temporary files left beside the wallet" % what)
        for start in range(later):
            age_backups(node)
            node.start(QUIET)
            again = [l for l in node.log_lines()[node.log_offset:] if WARNING in l]
            check(not again, "%s, start %d after: the salvage's warning again: %r" % (what, start + 1, again))
            node.stop()
            check(good_backups(node, state), "%s, start %d after: a backup holding the imported key: %r"
                  % (what, start + 1, sorted(os.listdir(backup_folder(node)))))
        node.start(QUIET)
        check_whole(node, state, encrypted, "%s, %d starts after" % (what, later))
        node.stop()
    return after, check_starts


def sweep(ctx, encrypted):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    kind = "encrypted" if encrypted else "plain"
    source, state = damaged_fixture(ctx, encrypted)
    moments = start_moments(ctx, source, QUIET, STEP, limit=LIMIT[ctx.sanitizer])
    warnings = []
    after, _ = check_after_kill(ctx, state, encrypted, kind, warnings)
    kill_sweep(ctx, source, QUIET, moments, after, name=kind)
    print("%s: the next start showed the warning after %d of %d runs" % (kind, sum(warnings), len(warnings)))


def test_a_killed_salvage_of_a_plain_wallet_loses_nothing(ctx):
    sweep(ctx, False)


def test_a_killed_salvage_of_an_encrypted_wallet_loses_nothing(ctx):
    sweep(ctx, True)


def test_a_missing_or_empty_wallet_beside_its_copies_is_refused(ctx):
    """(what is beside the wallet file, what the wallet file is): each start refuses, names the copy,
    and makes no wallet file and no backup."""
    source, state = damaged_fixture(ctx, False)
    node = ctx.add_node(datadir=source)
    # The salvage's own copy beside the rebuilt file.
    node.start(QUIET)
    node.stop()
    aside = [n for n in chain_files(node) if n.startswith("wallet.") and n.endswith(".bak")]
    check_equal(len(aside), 1, "the damaged file kept aside: %r" % chain_files(node))
    path = os.path.join(node.chain_dir(), "wallet.dat")
    for beside, content in [("the salvage's copy and the backups", None), ("the salvage's copy and the backups", b""),
                            ("the backups", None), ("the backups", b"")]:
        what = "beside %s, %s" % (beside, "missing" if content is None else "empty")
        if beside == "the backups" and aside:
            os.remove(os.path.join(node.chain_dir(), aside.pop()))
        if os.path.exists(path):
            os.remove(path)
        if content is not None:
            with open(path, "wb") as f:
                f.write(content)
        backups = sorted(os.listdir(backup_folder(node)))
        node.start(QUIET, wait=False)
        check(node.wait_exit() != 0, "%s: the start is refused" % what)
        err = node.stderr_text()
        check("is not made over them" in err, "%s: the refusal: %r" % (what, err))
        for name in aside:
            check(name in err, "%s: the refusal names %s: %r" % (what, name, err))
        check(backup_folder(node) in err, "%s: the refusal names a backup: %r" % (what, err))
        check_equal(os.path.exists(path), content is not None, "%s: a wallet file made" % what)
        check_equal(sorted(os.listdir(backup_folder(node))), backups, "%s: the backups" % what)
    # Moved away, they leave room for a new wallet.
    shutil.rmtree(backup_folder(node))
    os.remove(path)
    node.start(QUIET)
    check(node.rpc("validateaddress", [state["address"]])["ismine"] is False, "a new wallet without the old key")
    node.stop()


def test_a_stopped_salvage_leaves_no_copy_of_the_keys(ctx):
    """What a salvage killed in its midst leaves beside the wallet file (its copy with foreign pages
    zeroed, under the name of the copy it set aside or of the file, and its rebuilt file not yet in
    place) holds every key: the next start removes it, and a note cut in its writing, and keeps the
    wallet."""
    node = ctx.add_node().start(QUIET)
    address = node.rpc("getnewaddress")
    node.stop()
    with open(os.path.join(node.chain_dir(), "wallet.dat"), "rb") as f:
        body = f.read()
    left = ["wallet.1798860000.bak.zeroed.tmp", "wallet.dat.zeroed.tmp", "wallet.dat.salvaged.tmp"]
    for name in left:
        with open(os.path.join(node.chain_dir(), name), "wb") as f:
            f.write(body)
    # Its note, cut by the kill while it was written, under its temporary name.
    left.append("vesk-tmp-00000000000000ab-wallet.1798860000.bak.txt")
    with open(os.path.join(node.chain_dir(), left[-1]), "w") as f:
        f.write("Warning: wallet file wallet.dat was damaged")
    node.start(QUIET)
    check(node.rpc("validateaddress", [address])["ismine"] is True, "the wallet's own address")
    node.stop()
    check_equal([n for n in left if os.path.exists(os.path.join(node.chain_dir(), n))], [], "copies left")


if __name__ == "__main__":
    run_tests(globals())
