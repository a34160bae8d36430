#!/usr/bin/env python3
"""A damaged wallet file is never read as less than its newest good backup holds. A wallet with
an imported key (written last, at the file's end), plain and encrypted, is cut at 0.4, 0.5 and
0.6 of its length, has a page inverted, the page of its HD chain zeroed (the backup then lacks
the imported key) or a byte flipped at a page start: each start keeps the balance, the imported
key, the transactions and the passphrase, and the starts an hour apart after it that rotate
every earlier copy out of the backups folder, and one more, keep a good backup there. A wallet whose master key is lost with no backup to take it from
is refused with the reason instead of starting as a new wallet, one whose HD chain is lost with
no backup to give it back keeps its imported key under -salvagewallet, and one encrypted after
its backup takes none of the backup's keys in the clear and says the backup holds them. An
encrypted HD wallet whose master key and encrypted chain are lost, with only a backup from before
the encryption, is refused rather than rebuilt in the clear. The address book lost with its pages
comes back from the backup, and a newer backup of another wallet is passed over for the wallet's
own."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script, wait_until  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, leaf_page_without, records_of, record_type, run, text  # noqa: E402

PASSPHRASE = "correct horse"
# What the start says of a file some of whose records do not read.
UNREAD_RECORDS = "could not be read and were skipped"
# A pool of 200 keys lies between the imported key and the HD chain in the file's order: never one page.
KEPT_BACKUPS = 3
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=100", "-createwalletbackups=%d" % KEPT_BACKUPS]
# Starts an hour apart after a damage or a kill: each makes a backup and rotates out the oldest,
# so these leave no copy the folder held before them, and the last shows a folder of their own
# copies only; a further start repeats what the one before it showed.
STARTS_AFTER = KEPT_BACKUPS + 1


def unlock(node, encrypted):
    if encrypted:
        node.rpc("walletpassphrase", [PASSPHRASE, 600])


def prepared_wallet(ctx, encrypted):
    """A stopped node whose wallet holds its own coinbases and an imported key's, with two backups
    an hour apart: the older made before the import, the newer after it."""
    node = ctx.add_node().start(QUIET + ["-wallet=other.dat"])
    node.rpc("generate", [3])
    address = [t["address"] for t in node.rpc("listtransactions", ["*", 10, 0, True]) if t.get("address")][0]
    secret = node.rpc("dumpprivkey", [address])
    node.stop()
    os.remove(os.path.join(node.chain_dir(), "other.dat"))

    node.start(QUIET)
    node.rpc("generate", [105])
    # The address book, in both backups: what the damaged file loses of it comes back from there.
    for n in range(1, 5):
        node.rpc("getnewaddress", ["own %d" % n])
    if encrypted:
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
        node.start(QUIET)
    node.stop()
    node.start(QUIET)
    unlock(node, encrypted)
    node.rpc("importprivkey", [secret, "imported", True])
    node.stop()
    # The starts so far each made a backup when they fell in different minutes: the newest is kept.
    for name in sorted(os.listdir(backup_folder(node)))[:-1]:
        os.remove(os.path.join(backup_folder(node), name))
    age_backups(node)
    node.start(QUIET)
    state = {
        "address": address,
        "secret": secret,
        "pubkey": bytes.fromhex(node.rpc("validateaddress", [address])["pubkey"]),
        "balance": node.rpc("getbalance"),
        "txcount": node.rpc("getwalletinfo")["txcount"],
        "accounts": sorted(node.rpc("listaccounts")),
        "chain": node.rpc("getwalletinfo")["hdchainid"],
        "height": node.rpc("getblockcount"),
    }
    check(node.rpc("validateaddress", [address])["ismine"] is True, "the imported key is the wallet's")
    check(state["balance"] > 0 and state["txcount"] >= 108, "the wallet holds its coins: %r" % state)
    node.stop()
    age_backups(node)
    names = sorted(os.listdir(backup_folder(node)))
    check_equal(len(names), 2, "one backup before the import and one after: %r" % names)
    check(any(has_key(os.path.join(backup_folder(node), n), state["pubkey"]) for n in names),
          "a backup holds the imported key")
    return node, state


def backup_folder(node):
    return os.path.join(node.chain_dir(), "backups")


def age_backups(node):
    """Every backup an hour older, as if the starts were an hour apart: the next start makes one.
    One set aside, out of the rotation, keeps its name."""
    folder = backup_folder(node)
    for name in os.listdir(folder):
        if name.endswith(".kept"):
            continue
        path = os.path.join(folder, name)
        t = os.stat(path).st_mtime - 3600
        stamp = time.strftime("%Y-%m-%d-%H-%M", time.gmtime(t))
        older = os.path.join(folder, "wallet.dat." + stamp)
        while os.path.exists(older) and older != path:
            t -= 60
            older = os.path.join(folder, "wallet.dat." + time.strftime("%Y-%m-%d-%H-%M", time.gmtime(t)))
        os.rename(path, older)
        os.utime(older, (t, t))


def has_key(path, pubkey):
    if run([VERIFY, path]).returncode != 0:
        return False
    return any(record_type(k) in ("key", "ckey") and pubkey in k for k in records_of(path))


def cut_at(fraction):
    def damage(body, state):
        return body[:int(len(body) * fraction)]
    return damage


def page_of(body, needle):
    page = int.from_bytes(body[20:24], "little")
    for at in range(page, len(body), page):
        if body[at + 25] == 5 and needle in body[at:at + page]:
            return at, page
    check(False, "no leaf page holds %r" % needle)


def inverted_page(body, state):
    """The whole first leaf page of transactions inverted."""
    at, page = leaf_page_without(body, [state["pubkey"]], text(b"tx"))
    return body[:at] + bytes(b ^ 0xFF for b in body[at:at + page]) + body[at + page:]


def chain_page_zeroed(body, state):
    at, page = page_of(body, text(b"chdchain") if text(b"chdchain") in body else text(b"hdchain"))
    # Its metadata may share the page; the key record itself is in the order's other end.
    chunk = body[at:at + page]
    check(text(b"key") + text(state["pubkey"]) not in chunk and text(b"ckey") + text(state["pubkey"]) not in chunk,
          "the imported key lies apart from the HD chain")
    return body[:at] + bytes(page) + body[at + page:]


def every_page_zeroed(body, needle):
    """Every page holding the needle zeroed, a freed one's stale copy too."""
    page = int.from_bytes(body[20:24], "little")
    damaged = body
    for at in range(page, len(body), page):
        if needle in body[at:at + page]:
            damaged = damaged[:at] + bytes(page) + damaged[at + page:]
    return damaged


def page_start_flipped(body, state):
    """The first byte of the pages of key pool entries flipped: a new address changes one of them."""
    page = int.from_bytes(body[20:24], "little")
    out = bytearray(body)
    for at in range(page, len(body), page):
        if body[at + 25] == 5 and text(b"pool") in body[at:at + page]:
            out[at] ^= 0xFF
    check(out != body, "a page of key pool entries")
    return bytes(out)


CASES = [
    ("cut at 0.4", cut_at(0.4), False),
    ("cut at 0.5", cut_at(0.5), False),
    ("cut at 0.6", cut_at(0.6), False),
    ("a page inverted", inverted_page, False),
    # The newest backup, made after the import, is gone: the one left lacks the imported key.
    ("the HD chain's page zeroed", chain_page_zeroed, True),
    ("a byte flipped at a page start", page_start_flipped, False),
    ("the address book's pages zeroed", lambda body, state: every_page_zeroed(body, text(b"name")), False),
]


def at_tip(node, state):
    """A start that goes on with a rebuild of the chain state connects its blocks once it answers:
    balances are read at the tip."""
    wait_until("the chain back at its tip", lambda: node.rpc("getblockcount") == state["height"])


def check_whole(node, state, encrypted, kind):
    at_tip(node, state)
    unlock(node, encrypted)
    check(node.rpc("validateaddress", [state["address"]])["ismine"] is True, "%s: the imported key is the wallet's" % kind)
    check_equal(node.rpc("getwalletinfo").get("hdchainid"), state["chain"], "%s: the HD chain" % kind)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % kind)
    check_equal(node.rpc("getwalletinfo")["txcount"], state["txcount"], "%s: the transactions" % kind)
    check_equal(sorted(node.rpc("listaccounts")), state["accounts"], "%s: the address book's names" % kind)
    # Its secret opens: the master key, the passphrase and the key record are whole.
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the imported key's secret" % kind)


def good_backups(node, state):
    folder = backup_folder(node)
    return [n for n in os.listdir(folder) if has_key(os.path.join(folder, n), state["pubkey"])]


def run_cases(ctx, encrypted):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    prepared, state = prepared_wallet(ctx, encrypted)
    with open(os.path.join(prepared.chain_dir(), "wallet.dat"), "rb") as f:
        good = f.read()
    for kind, damage, drop_newest in CASES:
        kind = ("encrypted, " if encrypted else "plain, ") + kind
        datadir = ctx.make_datadir(re.sub(r"\W+", "_", kind))
        shutil.rmtree(datadir)
        shutil.copytree(prepared.datadir, datadir)
        node = ctx.add_node(datadir=datadir)
        if drop_newest:
            os.remove(os.path.join(backup_folder(node), sorted(os.listdir(backup_folder(node)))[-1]))
        with open(os.path.join(node.chain_dir(), "wallet.dat"), "wb") as f:
            f.write(damage(good, state))
        node.start(QUIET, wait=False)
        node.wait_ready()
        check_whole(node, state, encrypted, kind)
        check("in the clear" not in node.stderr_text(), "%s: no backup holds keys in the clear: %r" % (kind, node.stderr_text()))
        check(UNREAD_RECORDS not in node.stderr_text(), "%s: records of the rebuilt file could not be read: %r"
              % (kind, node.stderr_text()))
        check(node.rpc("validateaddress", [node.rpc("getnewaddress")])["ismine"] is True, "%s: a new address" % kind)
        starts_after(node, state, encrypted, kind)
        shutil.rmtree(datadir)


def starts_after(node, state, encrypted, kind, starts=STARTS_AFTER):
    """A block mined by the started node, then starts an hour apart: each keeps the wallet whole."""
    node.rpc("generate", [1])
    state_now = dict(state, txcount=state["txcount"] + 1, balance=node.rpc("getbalance"), height=state["height"] + 1)
    node.stop()
    for start in range(starts):
        age_backups(node)
        node.start(QUIET)
        check_whole(node, state_now, encrypted, "%s, start %d after" % (kind, start + 1))
        warned = [l for l in node.log_lines()[node.log_offset:] if "was damaged and has been rebuilt" in l]
        check(not warned, "%s, start %d after: the salvage's warning again: %r" % (kind, start + 1, warned))
        node.stop()
        check(good_backups(node, state), "%s, start %d after: a good backup holding the imported key: %r"
              % (kind, start + 1, sorted(os.listdir(backup_folder(node)))))


def test_plain_wallet_damaged_keeps_what_its_backup_holds(ctx):
    run_cases(ctx, False)


def test_encrypted_wallet_damaged_keeps_its_master_key_and_passphrase(ctx):
    run_cases(ctx, True)


def test_lost_master_key_without_a_backup_is_refused(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    node, state = prepared_wallet(ctx, True)
    path = os.path.join(node.chain_dir(), "wallet.dat")
    with open(path, "rb") as f:
        body = f.read()
    damaged = every_page_zeroed(body, text(b"mkey"))
    check(damaged != body, "a page holds the master key")
    shutil.rmtree(backup_folder(node))
    os.mkdir(backup_folder(node))
    with open(path, "wb") as f:
        f.write(damaged)
    node.start(QUIET, wait=False)
    check(node.wait_exit() != 0, "the start is refused")
    check("master key" in node.stderr_text(), "the refusal says the master key is lost: %r" % node.stderr_text())
    with open(path, "rb") as f:
        check(f.read() == damaged, "the wallet file is left as it was")
    check_equal(os.listdir(backup_folder(node)), [], "no new wallet was backed up")


def test_salvagewallet_without_the_hd_chain_takes_it_from_the_backup(ctx):
    """The page of the HD chain zeroed, the backup older than the imported key: -salvagewallet keeps
    the imported key and takes the chain from the backup, plain and encrypted."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    for encrypted in (False, True):
        node, state = prepared_wallet(ctx, encrypted)
        node.start(QUIET)
        chain = node.rpc("getwalletinfo")["hdchainid"]
        node.stop()
        os.remove(os.path.join(backup_folder(node), sorted(os.listdir(backup_folder(node)))[-1]))
        path = os.path.join(node.chain_dir(), "wallet.dat")
        with open(path, "rb") as f:
            body = f.read()
        with open(path, "wb") as f:
            f.write(chain_page_zeroed(body, state))
        node.start(QUIET + ["-salvagewallet"])
        unlock(node, encrypted)
        kind = "encrypted" if encrypted else "plain"
        check_equal(node.rpc("getwalletinfo")["hdchainid"], chain, "%s: the HD chain" % kind)
        check(node.rpc("validateaddress", [state["address"]])["ismine"] is True, "%s: the imported key" % kind)
        check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: its secret" % kind)
        node.stop()


def own_balance(node, address):
    return round(sum(u["amount"] for u in node.rpc("listunspent", [1, 9999999, [address]])), 8)


# (kind, encrypted, encrypted after its backups: these hold the HD chain in the clear, which the
# encrypted file may not take; without that the backups are removed).
NO_CHAIN_CASES = [
    ("plain", False, False),
    ("encrypted", True, False),
    ("encrypted after its backups", True, True),
]


def test_salvagewallet_without_any_hd_chain_keeps_the_keys_that_read_whole(ctx):
    """The page of the HD chain zeroed and no backup to take it from: the plain start refuses, and
    -salvagewallet keeps the imported key, says the HD chain is lost, and keeps the backup that
    holds more out of the rotation of the starts after it."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    for kind, encrypted, after in NO_CHAIN_CASES:
        node, state = prepared_wallet(ctx, encrypted and not after)
        node.start(QUIET)
        unlock(node, encrypted and not after)
        own = own_balance(node, state["address"])
        check(0 < own < state["balance"], "%s: the imported key holds part of the coins: %r" % (kind, own))
        if after:
            node.rpc("encryptwallet", [PASSPHRASE])
            node.wait_exit()
        else:
            node.stop()
            shutil.rmtree(backup_folder(node))
            os.mkdir(backup_folder(node))
        kept_before = sorted(os.listdir(backup_folder(node)))
        path = os.path.join(node.chain_dir(), "wallet.dat")
        with open(path, "rb") as f:
            body = f.read()
        # A file encrypted just now still holds its former copy of the chain on a freed page.
        damaged = every_page_zeroed(body, text(b"chdchain") if encrypted else text(b"hdchain"))
        keys = [text(b"mkey"), text(b"key") + text(state["pubkey"]), text(b"ckey") + text(state["pubkey"])]
        check(all(k in damaged for k in keys if k in body) and (keys[0] in body) == encrypted,
              "%s: the master key and the imported key lie apart from the HD chain" % kind)
        with open(path, "wb") as f:
            f.write(damaged)

        node.start(QUIET, wait=False)
        check(node.wait_exit() != 0, "%s: the plain start is refused" % kind)
        why = node.stderr_text()
        check("lost its HD chain" in why, "%s: the refusal: %r" % (kind, why))
        with open(path, "rb") as f:
            check(f.read() == damaged, "%s: the refused file is left as it was" % kind)

        node.start(QUIET + ["-salvagewallet"], wait=False)
        if not node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
            node.wait_exit()
            check(False, "%s: -salvagewallet refused: %r" % (kind, node.stderr_text()))
        node.wait_ready()
        check("-salvagewallet" in why, "%s: the plain start's refusal names -salvagewallet: %r" % (kind, why))
        said = node.stderr_text()
        check("LOST: the HD chain" in said and "24-word phrase" in said, "%s: what was lost: %r" % (kind, said))
        # Only a backup made before the encryption holds its secrets in the clear.
        check(("It holds the wallet's keys in the clear" in said) == after,
              "%s: the backup set aside is said to hold keys in the clear only when made before the encryption: %r" % (kind, said))
        check(any("LOST: the HD chain" in l for l in node.log_lines()[node.log_offset:]), "%s: the log says it" % kind)
        check(any(n.startswith("wallet.") and n.endswith(".bak") for n in os.listdir(node.chain_dir())),
              "%s: the damaged file is kept aside" % kind)
        unlock(node, encrypted)
        now = {"balance": own, "secret": state["secret"], "address": state["address"]}
        check_own(node, now, kind)
        check(node.rpc("validateaddress", [node.rpc("getnewaddress")])["ismine"] is True, "%s: a new address" % kind)
        node.stop()
        aside = [n for n in sorted(os.listdir(backup_folder(node))) if n.endswith(".kept")]
        if kept_before:
            check_equal(aside, [kept_before[-1] + ".kept"], "%s: the newest backup set aside" % kind)
        else:
            check_equal(aside, [], "%s: no backup to set aside" % kind)
        for start in range(STARTS_AFTER):
            age_backups(node)
            node.start(QUIET)
            unlock(node, encrypted)
            check_own(node, now, "%s, start %d after" % (kind, start + 1))
            warned = [l for l in node.log_lines()[node.log_offset:] if "was damaged" in l or "LOST" in l]
            check(not warned, "%s, start %d after: the salvage's warning again: %r" % (kind, start + 1, warned))
            node.stop()
        if encrypted:
            # The new address's key too is encrypted.
            types = {record_type(k) for k in records_of(path)}
            check("ckey" in types and not types & {"key", "wkey", "hdchain"},
                  "%s: secrets in the clear in the encrypted file: %r" % (kind, sorted(types)))
        # The backups made before the damage held the HD chain; the one set aside still does.
        folder = backup_folder(node)
        for name in aside:
            check(run([VERIFY, os.path.join(folder, name)]).returncode == 0 and
                  "hdchain" in {record_type(k) for k in records_of(os.path.join(folder, name))},
                  "%s: %s holds the HD chain after the starts: %r" % (kind, name, sorted(os.listdir(folder))))
        shutil.rmtree(node.datadir)


def check_own(node, state, kind):
    check(node.rpc("validateaddress", [state["address"]])["ismine"] is True, "%s: the imported key is the wallet's" % kind)
    check_equal(round(node.rpc("getbalance"), 8), state["balance"], "%s: the imported key's balance" % kind)
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the imported key's secret" % kind)


def test_wallet_encrypted_after_its_backup_takes_no_key_in_the_clear(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    prepared, state = prepared_wallet(ctx, False)
    prepared.start(QUIET)
    prepared.rpc("encryptwallet", [PASSPHRASE])
    prepared.wait_exit()
    with open(os.path.join(prepared.chain_dir(), "wallet.dat"), "rb") as f:
        good = f.read()
    for kind, damage, _ in CASES[:3]:
        datadir = ctx.make_datadir(re.sub(r"\W+", "_", kind))
        shutil.rmtree(datadir)
        shutil.copytree(prepared.datadir, datadir)
        node = ctx.add_node(datadir=datadir)
        path = os.path.join(node.chain_dir(), "wallet.dat")
        with open(path, "wb") as f:
            f.write(damage(good, state))
        node.start(QUIET, wait=False)
        if not node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
            check(node.wait_exit() != 0, "%s: the start is refused" % kind)
            why = node.stderr_text()
            check("made before the wallet was encrypted" in why and ("master key" in why or "HD chain" in why),
                  "%s: the refusal's reason: %r" % (kind, why))
            continue
        node.wait_ready()
        check_whole(node, state, True, kind)
        said = node.stderr_text()
        check("hold keys of the wallet in the clear" in said, "%s: the backup in the clear is named: %r" % (kind, said))
        node.stop()
        clear = sorted({record_type(k) for k in records_of(path)} & {"key", "wkey", "hdchain"})
        check(not clear, "%s: secrets in the clear in the encrypted file: %r" % (kind, clear))
        shutil.rmtree(datadir)


def encrypted_hd_wallet_with_a_plain_backup(ctx):
    """A stopped node with an HD wallet of its own coinbases, encrypted after its one backup, with
    the pages of its master key and of its encrypted HD chain zeroed: no encrypted key is left."""
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [110])
    node.stop()
    age_backups(node)
    node.start(QUIET)
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    backups = sorted(os.listdir(backup_folder(node)))
    check_equal(len(backups), 1, "one backup, made before the encryption: %r" % backups)
    path = os.path.join(node.chain_dir(), "wallet.dat")
    with open(path, "rb") as f:
        body = f.read()
    damaged = every_page_zeroed(every_page_zeroed(body, text(b"mkey")), text(b"chdchain"))
    check(text(b"mkey") not in damaged and text(b"chdchain") not in damaged and text(b"ckey") not in body,
          "no master key, encrypted chain or encrypted key is left")
    # The encryption's minimum version says what the file was.
    check(text(b"minversion") in damaged, "the file's minimum version is left")
    with open(path, "wb") as f:
        f.write(damaged)
    return node, os.path.join(backup_folder(node), backups[0]), damaged


def test_encrypted_file_is_never_rebuilt_as_a_plain_wallet_from_a_plain_backup(ctx):
    """Refused, since its only secret left is the backup's chain in the clear, which a start without
    the passphrase cannot encrypt: the reason and the backup are named, the file left as it was."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    node, backup, damaged = encrypted_hd_wallet_with_a_plain_backup(ctx)
    path = os.path.join(node.chain_dir(), "wallet.dat")
    node.start(QUIET, wait=False)
    if node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
        node.wait_ready()
        info = node.rpc("getwalletinfo")
        address = node.rpc("getnewaddress")
        _, refused = node.rpc_call("dumpprivkey", [address])
        node.stop()
        clear = sorted({record_type(k) for k in records_of(path)} & {"key", "wkey", "hdchain"})
        check("unlocked_until" in info, "the rebuilt wallet is not encrypted: %r" % info)
        check(refused is not None, "dumpprivkey answers the secret without the passphrase")
        check(not clear, "secrets in the clear in the file of an encrypted wallet: %r" % clear)
        check(False, "the start was not refused")
    check(node.wait_exit() != 0, "the start is refused")
    why = node.stderr_text()
    check("master key" in why and "made before the wallet was encrypted" in why and backup in why,
          "the refusal's reason and the backup: %r" % why)
    with open(path, "rb") as f:
        check(f.read() == damaged, "the wallet file is left as it was")
    check(not [n for n in os.listdir(node.chain_dir()) if n.endswith(".bak")], "no copy set aside")


def another_wallet_file(ctx, encrypted, mnemonic=None, imports=(), mnemonic_passphrase=None, passphrase=PASSPHRASE):
    """The file of another wallet, by default with the same passphrase: its master key opens, and
    opens none of ours; made from our phrase, it has our HD chain under a master key of its own
    (another HD chain with another mnemonic passphrase). The secrets given are imported into it,
    as a paper key is into several wallets."""
    other = ctx.add_node()
    if mnemonic:
        with open(os.path.join(other.datadir, "vesk.conf"), "a") as f:
            f.write("mnemonic=%s\n" % mnemonic)
            if mnemonic_passphrase:
                f.write("mnemonicpassphrase=%s\n" % mnemonic_passphrase)
    other.start(QUIET)
    for secret in imports:
        other.rpc("importprivkey", [secret, "shared", False])
    if encrypted:
        other.rpc("encryptwallet", [passphrase])
        other.wait_exit()
    else:
        other.stop()
    with open(os.path.join(other.chain_dir(), "wallet.dat"), "rb") as f:
        body = f.read()
    shutil.rmtree(other.datadir)
    return body


def every_chain_page_zeroed(body, state):
    return every_page_zeroed(body, text(b"chdchain") if text(b"chdchain") in body else text(b"hdchain"))


def master_key_pages_zeroed(body, state):
    return every_page_zeroed(body, text(b"mkey"))


# (kind, encrypted, damage, the other wallet made from the wallet's own phrase): the HD chain or
# the master key lost, taken from a backup.
OTHER_WALLET_CASES = [
    ("plain, the HD chain's pages zeroed", False, every_chain_page_zeroed, False),
    ("encrypted, the HD chain's pages zeroed", True, every_chain_page_zeroed, False),
    ("encrypted, the master key's pages zeroed", True, master_key_pages_zeroed, False),
    ("encrypted, the master key's pages zeroed, the other wallet of the same phrase", True, master_key_pages_zeroed, True),
    # No key left: its transactions and its master key tell its backups.
    ("plain, cut at 0.4", False, cut_at(0.4), False),
    ("encrypted, cut at 0.4", True, cut_at(0.4), False),
]


def test_backup_of_another_wallet_is_passed_over(ctx):
    """The newest backup is of another wallet the user had put in place: the salvage takes the
    lost records from the wallet's own backup before it, says so, and the starts after keep it."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    for kind, encrypted, damage, same_phrase in OTHER_WALLET_CASES:
        node, state = prepared_wallet(ctx, encrypted)
        mnemonic = None
        if same_phrase:
            node.start(QUIET)
            unlock(node, encrypted)
            mnemonic = node.rpc("dumphdinfo")["mnemonic"]
            node.stop()
            age_backups(node)
        folder = backup_folder(node)
        own = sorted(os.listdir(folder))[-1]
        t = time.time() - 60
        other = os.path.join(folder, "wallet.dat." + time.strftime("%Y-%m-%d-%H-%M", time.gmtime(t)))
        with open(other, "wb") as f:
            f.write(another_wallet_file(ctx, encrypted, mnemonic))
        os.utime(other, (t, t))
        path = os.path.join(node.chain_dir(), "wallet.dat")
        with open(path, "rb") as f:
            body = f.read()
        damaged = damage(body, state)
        check(damaged != body, "%s: damaged" % kind)
        with open(path, "wb") as f:
            f.write(damaged)
        node.start(QUIET, wait=False)
        if not node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
            node.wait_exit()
            check(False, "%s: refused: %r" % (kind, node.stderr_text()))
        node.wait_ready()
        check_whole(node, state, encrypted, kind)
        said = node.stderr_text()
        check(("these backups are of another wallet and were passed over: %s" % other) in said and
              ("taken from the backup %s" % os.path.join(folder, own)) in said,
              "%s: the warning names the backup passed over and the one used: %r" % (kind, said))
        starts_after(node, state, encrypted, kind)
        shutil.rmtree(node.datadir)


if __name__ == "__main__":
    run_tests(globals())
