#!/usr/bin/env python3
"""The copies of a wallet file, on running regtest nodes. A start whose wallet file is missing
refuses while any copy made of that file is kept (its backups, failing the check or set aside
included; a salvage's copy, whose name tells whose it is), names every one in one refusal, and
makes the new wallet once they are moved; the copies of another file do not stop it. A file
copied from a running node, its pages dated in a log the copy did not take, is kept as found
beside it before it is read as it is, and the start says so."""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from test_framework import check, check_equal, kill_sweep, run_tests, start_loaded, start_moments  # noqa: E402
from wallet_salvage_backup_test import PASSPHRASE, age_backups, backup_folder  # noqa: E402
from walletutil import files_under, temporaries  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
REFUSED = "is not made over them"
GONE_LOG = "are dated in a database log that is gone"
# Under a sanitizer a start takes seconds: fewer moments, and fewer starts after each.
LIMIT = {"none": 60, "address": 6, "thread": 6}
STEP = 0.001
LATER_STARTS = {"none": 10, "address": 2, "thread": 2}
IMPORTED = [TestKey(0x5eed0000 + n) for n in range(20)]


def copy_chain_dir(ctx, source):
    """A node of its own on a copy of the source node's chain folder."""
    node = ctx.add_node()
    shutil.copytree(source.chain_dir(), node.chain_dir(), dirs_exist_ok=True)
    return node


def wallet_with_backups(ctx, n_backups):
    """A stopped node with a wallet, n_backups start-up backups of it, and one of its addresses."""
    node = ctx.add_node().start(QUIET)
    address = node.rpc("getnewaddress")
    node.stop()
    for _ in range(n_backups):
        node.start(QUIET)
        node.stop()
        age_backups(node)
    check_equal(len(os.listdir(backup_folder(node))), n_backups, "the fixture's backups")
    return node, address


def backups_of(node):
    folder = backup_folder(node)
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder))]


def a_salvage_copy_beside(node):
    """wallet.dat's own bytes under a salvage's name for its copies: no note tells whose it is."""
    copy = os.path.join(node.chain_dir(), "wallet.1798880000.bak")
    shutil.copyfile(os.path.join(node.chain_dir(), "wallet.dat"), copy)
    return [copy]


def wallet_deleted(node):
    os.remove(os.path.join(node.chain_dir(), "wallet.dat"))
    return backups_of(node)


def backups_failing_the_check(node):
    """A damaged disk: every backup cut to its first page, the wallet file gone."""
    for path in backups_of(node):
        with open(path, "r+b") as f:
            f.truncate(4096)
    return wallet_deleted(node)


def only_a_kept_backup(node):
    """The one backup a -salvagewallet set aside out of the rotation, the wallet file gone."""
    newest = backups_of(node)[-1]
    for path in backups_of(node)[:-1]:
        os.remove(path)
    os.rename(newest, newest + ".kept")
    return wallet_deleted(node)


def test_the_copies_of_a_lost_wallet_file_refuse_a_new_wallet_until_they_are_moved(ctx):
    """(what, how the fixture is changed: the copies that count, the start's own arguments):
    with copies that count the start refuses once, naming each, makes no wallet file and leaves
    the backups; once they are moved a start makes a new wallet. Another file's copies do not
    count."""
    fixture, address = wallet_with_backups(ctx, 3)
    cases = [
        ("another file beside wallet.dat's salvage copy and backups", a_salvage_copy_beside, ["-wallet=other.dat"]),
        ("wallet.dat deleted beside its 3 backups", wallet_deleted, []),
        ("wallet.dat deleted, its backups failing the check", backups_failing_the_check, []),
        ("wallet.dat deleted, a backup set aside", only_a_kept_backup, []),
    ]
    for what, change, args in cases:
        node = copy_chain_dir(ctx, fixture)
        counting = change(node)
        if args:
            node.start(QUIET + args)
            check(node.rpc("validateaddress", [address])["ismine"] is False, "%s: a new wallet" % what)
            node.stop()
            check(all(os.path.exists(p) for p in counting), "%s: wallet.dat's copies are left" % what)
            continue
        backups = sorted(os.listdir(backup_folder(node)))
        node.start(QUIET, wait=False)
        if node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
            node.wait_ready()
            made = node.rpc("getinfo")["walletversion"]
            node.stop()
            check(False, "%s: the start made a new wallet (version %d)" % (what, made))
        check(node.wait_exit() != 0, "%s: the start is refused" % what)
        err = node.stderr_text()
        check(REFUSED in err and err.count(REFUSED) == 1, "%s: one refusal: %r" % (what, err))
        check_equal([p for p in counting if p not in err], [], "%s: copies the refusal leaves out: %r" % (what, err))
        check_equal(os.path.exists(os.path.join(node.chain_dir(), "wallet.dat")), False, "%s: a wallet file made" % what)
        check_equal(sorted(os.listdir(backup_folder(node))), backups, "%s: the backups" % what)
        # Moved where the refusal says, they leave room for a new wallet.
        moved = os.path.join(node.datadir, "moved")
        os.makedirs(moved)
        for path in counting:
            shutil.move(path, moved)
        node.start(QUIET)
        check(node.rpc("validateaddress", [address])["ismine"] is False, "%s: a new wallet without the old key" % what)
        node.stop()


def dated_pages(body):
    """The pages whose header names a place in a log (the first four bytes, the log file's number)."""
    size = struct.unpack_from("<I", body, 20)[0]
    return [p for p in range(len(body) // size) if struct.unpack_from("<I", body, p * size)[0] != 0]


def copy_of_a_running_wallet(ctx, extra=()):
    """A data directory without database/ whose wallet.dat a user copied from a running node (its
    flush thread off, so that its pages keep the dates of its log), the copied bytes, and what
    the wallet held: its own addresses, the balance."""
    source = ctx.add_node().start(QUIET + ["-flushwallet=0"])
    source.rpc("generate", [110])
    if "encrypted" in extra:
        source.rpc("encryptwallet", [PASSPHRASE])
        source.wait_exit()
        source.start(QUIET + ["-flushwallet=0"])
        source.rpc("walletpassphrase", [PASSPHRASE, 600])
    addresses = [source.rpc("getnewaddress", ["own %d" % n]) for n in range(3)]
    for key in IMPORTED if "imported keys" in extra else IMPORTED[:1]:
        source.rpc("importprivkey", [key.wif, "imported", False])
    balance = source.rpc("getbalance")
    with open(os.path.join(source.chain_dir(), "wallet.dat"), "rb") as f:
        copied = f.read()
    check(dated_pages(copied), "the copy's pages are dated in the running node's log")
    source.stop()
    node = ctx.add_node()
    os.makedirs(node.chain_dir(), exist_ok=True)
    for folder in ("blocks", "chainstate"):
        shutil.copytree(os.path.join(source.chain_dir(), folder), os.path.join(node.chain_dir(), folder))
    with open(os.path.join(node.chain_dir(), "wallet.dat"), "wb") as f:
        f.write(copied)
    return node, copied, {"addresses": addresses, "balance": balance, "encrypted": "encrypted" in extra}


def kept_as_found(node, copied):
    """The salvage-named copies beside the wallet file that hold the copied bytes."""
    kept = []
    for name in os.listdir(node.chain_dir()):
        if name.startswith("wallet.") and name.endswith(".bak"):
            with open(os.path.join(node.chain_dir(), name), "rb") as f:
                if f.read() == copied:
                    kept.append(name)
    return kept


def check_wallet(node, state, keys, what):
    encrypted = "unlocked_until" in node.rpc("getwalletinfo")
    check_equal(encrypted, state["encrypted"], "%s: the wallet is encrypted" % what)
    if encrypted:
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % what)
    for address in state["addresses"]:
        check(node.rpc("validateaddress", [address])["ismine"], "%s: %s is the wallet's" % (what, address))
        node.rpc("dumpprivkey", [address])
    for key in keys:
        check_equal(node.rpc("dumpprivkey", [key.address]), key.wif, "%s: the imported key %s" % (what, key.address))


def test_a_copy_of_a_running_wallets_file_is_kept_as_found_and_the_start_says_so(ctx):
    """The start warns, keeps the copied bytes beside the file as wallet.<time>.bak (owner-only),
    and has every key and the balance; the next start says nothing more."""
    node, copied, state = copy_of_a_running_wallet(ctx)
    node.start(QUIET)
    warned = [l for l in node.log_lines() if GONE_LOG in l]
    check_equal(len(warned), 1, "the start's warning")
    check(GONE_LOG in node.rpc("getinfo")["errors"], "getinfo's errors: %r" % node.rpc("getinfo")["errors"])
    kept = kept_as_found(node, copied)
    check_equal(len(kept), 1, "the copied bytes kept beside the file: %r" % sorted(os.listdir(node.chain_dir())))
    check(kept[0] in warned[0], "the warning names %s: %r" % (kept[0], warned[0]))
    check_equal(os.stat(os.path.join(node.chain_dir(), kept[0])).st_mode & 0o777, 0o600, "the kept file's mode")
    check_wallet(node, state, IMPORTED[:1], "the copied wallet")
    node.stop()
    node.start(QUIET)
    check_equal([l for l in node.log_lines()[node.log_offset:] if GONE_LOG in l], [], "the warning at the next start")
    node.stop()


def test_a_killed_start_of_a_copied_encrypted_wallet_loses_nothing(ctx):
    """The start of the copy of an encrypted wallet with 20 imported keys, killed (-9) at moments
    over the whole start: the next plain start has every key and the balance, the warning unless
    a completed start showed it, the copied bytes kept, no temporary file and no secret in the
    clear in any file; starts an hour apart after it keep that."""
    node, copied, state = copy_of_a_running_wallet(ctx, ("encrypted", "imported keys"))
    source = node.datadir
    secrets = [key.secret.to_bytes(32, "big") for key in IMPORTED]

    between = []

    def after(node, moment):
        what = "killed at %.3f s" % moment
        killed_run = node.log_lines()[node.log_offset:]
        if any("as found as" in l for l in killed_run) and not any("Done loading" in l for l in killed_run):
            between.append(moment)
        start_loaded(node, QUIET, what)
        check_wallet(node, state, IMPORTED, what)
        shown = any(GONE_LOG in l for l in node.log_lines()[node.log_offset:])
        completed = any(GONE_LOG in l for l in killed_run) and any("Done loading" in l for l in killed_run)
        check(shown or completed, "%s: the warning was never shown by a start that completed" % what)
        node.stop()
        files = sorted(os.listdir(node.chain_dir()))
        check(kept_as_found(node, copied), "%s: the copied bytes are kept: %r" % (what, files))
        check_equal([n for n in files if n.endswith(".tmp")] + temporaries(node.chain_dir()), [],
                    "%s: temporary files" % what)
        for path in files_under(node.datadir):
            with open(path, "rb") as f:
                body = f.read()
            check(not any(s in body for s in secrets), "%s: a secret in the clear in %s" % (what, path))
        for start in range(LATER_STARTS[ctx.sanitizer] if moment == moments[-1] else 2):
            age_backups(node)
            node.start(QUIET)
            again = [l for l in node.log_lines()[node.log_offset:] if GONE_LOG in l]
            check_equal(again, [], "%s, start %d after: the warning again" % (what, start + 1))
            node.stop()
        node.start(QUIET)
        check_wallet(node, state, IMPORTED, "%s, starts after" % what)
        node.stop()

    moments = start_moments(ctx, source, QUIET, STEP, limit=LIMIT[ctx.sanitizer])
    killed = kill_sweep(ctx, source, QUIET, moments, after, name="copied")
    print("%d moments up to %.3f s, %d kills, %d after the copy was kept and before the start's end"
          % (len(moments), moments[-1], killed, len(between)))
    check(killed > 0, "no moment killed a start")


if __name__ == "__main__":
    run_tests(globals())
