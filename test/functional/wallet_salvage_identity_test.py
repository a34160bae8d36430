#!/usr/bin/env python3
"""A salvage never takes the wallet for a weaker one, or for another one, from what happens to
survive of its file. An encrypted HD wallet whose only backup was made before its encryption, cut
anywhere from 0.05 to 0.95 of its length or with the pages of its master key, encrypted chain and
minimum version zeroed, or which ran -upgradewallet before its encryption, starts encrypted with
its passphrase or is refused with the reason and the backup named, never plain; the same plain
wallet damaged the same ways starts from its plain backup. A newer backup of another wallet that
imported one or two of the wallet's keys is never taken for the wallet's own: plain and encrypted,
the HD chain lost, the master key lost or the file cut, the start takes what it lost from the
wallet's own backup, its HD keys sign and send, and ten starts after keep it; where only the
shared keys are left, and the file's id changed, it is refused naming every backup. A wallet that
lost its master key with only a backup from before its encryption is told that backup is its own;
one refused with nothing of its file left is told the backup it names, made before the
encryption, gives a plain wallet. One
upgraded first and killed between its encryption's commit and the rebuild, which would have given
its file an id of its own, is refused when the pages of its master key and chain are lost; one not
upgraded, killed there, is refused when the pages of its minimum version are lost too."""

import os
import re
import shutil
import signal
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402
from wallet_address_test import past_the_chain_wait  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, record_type, records_of, text  # noqa: E402
from wallet_salvage_backup_test import (PASSPHRASE, QUIET, age_backups, another_wallet_file, at_tip,  # noqa: E402
                                        backup_folder, check_whole, cut_at, every_chain_page_zeroed, every_page_zeroed,
                                        master_key_pages_zeroed, prepared_wallet, starts_after, unlock)

CLEAR = {"key", "wkey", "hdchain"}
# What each refusal says the file lost, in its first sentence; the last, a file of which no record reads.
REASONS = ("lost its master key", "lost its HD chain", "shows whether the wallet was encrypted",
           "cannot show which of its backups is its own", "could not be rebuilt")
# The refusals of a file that no longer shows the encryption, or that its backup is its own: a
# renewed key pool leaves it few keys the backup from before the encryption holds.
UNKNOWN = ("shows whether the wallet was encrypted", "cannot show which of its backups is its own")
# The default key pool: the encrypted HD wallet's file has some 180 pages, its master key early, its minimum version last.
POOLED = [a for a in QUIET if not a.startswith("-keypool=")] + ["-keypool=1000"]


def require_db_tools():
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, body):
    with open(path, "wb") as f:
        f.write(body)


def started(node, args=QUIET):
    """Starts the node on its damaged file: None once it is ready, or the text of its refusal."""
    node.start(args, wait=False)
    if node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
        node.wait_ready()
        return None
    check(node.wait_exit() != 0, "a start that said an error ended with an error")
    return node.stderr_text()


def copy_of(ctx, source, kind):
    datadir = ctx.make_datadir(re.sub(r"\W+", "_", kind))
    shutil.rmtree(datadir)
    shutil.copytree(source.datadir, datadir)
    return ctx.add_node(datadir=datadir)


def hd_wallet(ctx, encrypted, upgraded=False):
    """A stopped node with an HD wallet of its own coinbases and a single backup, made by its
    second start, before any encryption; what it answered then."""
    node = ctx.add_node().start(POOLED)
    node.rpc("generate", [110])
    node.stop()
    age_backups(node)
    node.start(POOLED + (["-upgradewallet"] if upgraded else []))
    address = [t["address"] for t in node.rpc("listtransactions", ["*", 1, 0])][0]
    state = {
        "address": address,
        "secret": node.rpc("dumpprivkey", [address]),
        "chain": node.rpc("getwalletinfo")["hdchainid"],
        "balance": node.rpc("getbalance"),
        "height": node.rpc("getblockcount"),
    }
    if encrypted:
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
    else:
        node.stop()
    backups = sorted(os.listdir(backup_folder(node)))
    check_equal(len(backups), 1, "one backup, made before any encryption: %r" % backups)
    state["backup"] = os.path.join(backup_folder(node), backups[0])
    records = records_of(wallet_path(node))
    types = {record_type(k) for k in records}
    check(("mkey" in types) == encrypted and "ckey" not in types, "an HD wallet without encrypted keys: %r" % sorted(types))
    minversion = struct.unpack("<i", records.get(text(b"minversion"), bytes(4))[:4])[0]
    check((minversion == 40000) == (encrypted and not upgraded),
          "the minimum version says the encryption only when the wallet was not upgraded first: %d" % minversion)
    return node, state


def three_pages_zeroed(body, state):
    for needle in (b"mkey", b"chdchain", b"minversion"):
        body = every_page_zeroed(body, text(needle))
    return body


def master_key_and_chain_zeroed(body, state):
    return every_page_zeroed(every_page_zeroed(body, text(b"mkey")), text(b"chdchain"))


def plain_chain_and_version_zeroed(body, state):
    return every_page_zeroed(every_page_zeroed(body, text(b"hdchain")), text(b"minversion"))


CUTS = [("cut at %.2f" % f, cut_at(f)) for f in (0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95)]


def check_refusal(why, state, body, node, kind):
    """Refused: the reason, the backup and, where nothing shows the encryption, the way on for a
    wallet never encrypted; the file left as it was, nothing set aside."""
    check(any(r in why for r in REASONS), "%s: the refusal's reason: %r" % (kind, why))
    if "shows whether the wallet was encrypted" in why:
        check(os.path.join(backup_folder(node), os.path.basename(state["backup"])) in why and "never encrypted, restore the backup by hand" in why,
              "%s: the refusal names the backup and the way on: %r" % (kind, why))
    if "cannot show which of its backups is its own" in why:
        check(os.path.join(backup_folder(node), os.path.basename(state["backup"])) in why and "Restore by hand" in why,
              "%s: the refusal names the backup it cannot tell and the way on: %r" % (kind, why))
    check(read_file(wallet_path(node)) == body, "%s: the wallet file is left as it was" % kind)
    check(not [n for n in os.listdir(node.chain_dir()) if n.endswith(".bak")], "%s: no copy set aside" % kind)


def check_started(node, state, encrypted, kind):
    """Started: the wallet as it was, encrypted when it was, its HD key's secret opening."""
    at_tip(node, state)
    info = node.rpc("getwalletinfo")
    check(("unlocked_until" in info) == encrypted, "%s: encrypted %s: %r" % (kind, encrypted, info))
    if encrypted:
        _, refused = node.rpc_call("dumpprivkey", [node.rpc("getnewaddress")])
        check(refused is not None, "%s: a new address's secret answered without the passphrase" % kind)
        unlock(node, True)
    check_equal(info["hdchainid"], state["chain"], "%s: the HD chain" % kind)
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the HD key's secret" % kind)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % kind)
    node.stop()
    clear = {record_type(k) for k in records_of(wallet_path(node))} & CLEAR
    check(not (encrypted and clear), "%s: secrets in the clear in the encrypted file: %r" % (kind, sorted(clear)))


def restored_by_hand(node, state, kind):
    """The way on the refusal gives a wallet that was never encrypted: its backup in its place."""
    os.rename(wallet_path(node), wallet_path(node) + ".damaged")
    shutil.copyfile(os.path.join(backup_folder(node), os.path.basename(state["backup"])), wallet_path(node))
    node.start(POOLED)
    check_started(node, state, False, "%s, its backup restored by hand" % kind)


def run_encryption_rows(ctx, encrypted, upgraded, rows):
    require_db_tools()
    prepared, state = hd_wallet(ctx, encrypted, upgraded)
    good = read_file(wallet_path(prepared))
    outcomes = []
    for kind, damage in rows:
        kind = "%s%s, %s" % ("encrypted" if encrypted else "plain", ", upgraded first" if upgraded else "", kind)
        node = copy_of(ctx, prepared, kind)
        body = damage(good, state)
        check(body != good, "%s: damaged" % kind)
        write_file(wallet_path(node), body)
        why = started(node, POOLED)
        if why is None:
            check_started(node, state, encrypted, kind)
            outcomes.append("%s: started" % kind)
        else:
            check_refusal(why, state, body, node, kind)
            outcomes.append("%s: refused (%s)" % (kind, [r for r in REASONS if r in why][0]))
            if not encrypted:
                restored_by_hand(node, state, kind)
        shutil.rmtree(node.datadir)
    print("\n".join(outcomes))
    return outcomes


def test_encrypted_wallet_with_only_a_plain_backup_never_comes_back_plain(ctx):
    outcomes = run_encryption_rows(ctx, True, False, CUTS + [("the three pages zeroed", three_pages_zeroed)])
    # A cut before the master key's page, and the three pages zeroed, leave nothing that shows the encryption.
    check(sum(any(u in o for u in UNKNOWN) for o in outcomes) >= 2, "the rows that lose every mark of the encryption: %r" % outcomes)


def test_wallet_upgraded_before_its_encryption_never_comes_back_plain(ctx):
    outcomes = run_encryption_rows(ctx, True, True, [("the master key's and chain's pages zeroed", master_key_and_chain_zeroed),
                                                     CUTS[0]])
    check(all(any(u in o for u in UNKNOWN) for o in outcomes), "%r" % outcomes)


def with_another_id(body):
    """The file no longer the database its backups are copies of: the id the library gave the
    file, in its meta page, changed as a rebuild would."""
    return body[:52] + bytes(b ^ 0x5A for b in body[52:72]) + body[72:]


def file_id_changed(body, state):
    """The HD chain's pages zeroed, the file's id changed."""
    return with_another_id(plain_chain_and_version_zeroed(body, state))


def newest_backup(node, body):
    """Puts body in the backups folder as the newest backup; its path and the wallet's own backups."""
    folder = backup_folder(node)
    own = [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
    t = time.time() - 60
    path = os.path.join(folder, "wallet.dat." + time.strftime("%Y-%m-%d-%H-%M", time.gmtime(t)))
    write_file(path, body)
    os.utime(path, (t, t))
    return path, own


def test_plain_wallet_damaged_so_starts_from_its_plain_backup(ctx):
    """A plain HD wallet keeps no secret but its chain: lost with its page, the file is still the
    database its backup was copied from, which an encryption would have rebuilt. Where it is not,
    nothing shows it was plain, and the refusal's way on, the backup restored by hand, starts it."""
    outcomes = run_encryption_rows(ctx, False, False,
                                   CUTS + [("the HD chain's and minimum version's pages zeroed", plain_chain_and_version_zeroed),
                                           ("the HD chain's pages zeroed, the file's id changed", file_id_changed)])
    check(all(o.endswith("started") for o in outcomes[:-1]), "every plain row of its own file starts: %r" % outcomes)
    check(outcomes[-1].endswith("(shows whether the wallet was encrypted)"), "the rebuilt one is refused: %r" % outcomes)


def test_salvagewallet_of_a_file_that_no_longer_shows_its_encryption_is_refused(ctx):
    require_db_tools()
    node, state = hd_wallet(ctx, True)
    body = three_pages_zeroed(read_file(wallet_path(node)), state)
    write_file(wallet_path(node), body)
    why = started(node, POOLED + ["-salvagewallet"])
    check(why is not None, "-salvagewallet rebuilt a wallet that was encrypted")
    check_refusal(why, state, body, node, "-salvagewallet")


def test_lost_master_key_names_the_backup_from_before_the_encryption_as_the_wallets_own(ctx):
    require_db_tools()
    node, state = hd_wallet(ctx, True)
    body = master_key_pages_zeroed(read_file(wallet_path(node)), state)
    check(text(b"chdchain") in body, "the encrypted chain is left")
    write_file(wallet_path(node), body)
    why = started(node, POOLED)
    check(why is not None, "the start was not refused")
    check("lost its master key" in why and "of another wallet" not in why and
          ("The backup %s is this wallet's, from before its encryption" % state["backup"]) in why and
          "encrypt the wallet again" in why,
          "the refusal says what the backup is: %r" % why)
    check_refusal(why, state, body, node, "the master key lost")


def test_a_refusal_that_names_a_backup_from_before_the_encryption_says_so(ctx):
    """An encrypted wallet whose only backup is plain, every page but the first zeroed: nothing of
    the file is left to show its encryption; the refusal names that backup and says that, restored,
    it is a plain wallet to encrypt again."""
    require_db_tools()
    node, state = hd_wallet(ctx, True)
    body = read_file(wallet_path(node))
    page = int.from_bytes(body[20:24], "little")
    body = body[:page] + bytes(len(body) - page)
    write_file(wallet_path(node), body)
    why = started(node, POOLED)
    check(why is not None, "the start went on")
    check(("the newest automatic one is %s. It holds every key in the clear: if the wallet was encrypted, it was made "
           "before the encryption, and restored, the wallet is plain; encrypt it again" % state["backup"]) in why,
          "the refusal says what the backup it names is: %r" % why)
    check(read_file(wallet_path(node)) == body, "the wallet file is left as it was")


def killed_in_the_encryptions_rebuild(ctx, prepared, state):
    """A copy of the stopped plain wallet, encrypted and killed (-9) in the rebuild after the
    encryption's commit: once the file is complete without the log (the rebuild's folder is made
    after that), before the rebuilt one is renamed over it. The file holds the encryption's records
    and its mark, under the id it had before that rebuild; a rebuild before the commit (no mark in
    the file yet) is let run. The node, and whether the file is under its plain backup's id."""
    backup_id = read_file(state["backup"])[52:72]
    seen = []
    for attempt in range(10):
        node = copy_of(ctx, prepared, "killed in the rebuild %d" % attempt)
        # The start makes a backup of its own whatever the minute, which the refusal then names.
        age_backups(node)
        node.start(POOLED, wait=False)

        def encrypt():
            node.wait_ready()
            try:
                node.rpc_call("encryptwallet", [PASSPHRASE], timeout=300)
            except Exception:
                pass
        thread = threading.Thread(target=encrypt, daemon=True)
        thread.start()
        folder = os.path.join(node.chain_dir(), "wallet.dat.rebuild")
        id_before = backup_id
        caught = False
        while node.process.poll() is None:
            if not os.path.isdir(folder):
                time.sleep(0)
                continue
            # Held still while the file is looked at: a rename after the look would go unseen.
            node.process.send_signal(signal.SIGSTOP)
            body = read_file(wallet_path(node))
            if text(b"rebuilddue") in body:
                caught = body[52:72] == id_before and os.path.isdir(folder)
                break
            node.process.send_signal(signal.SIGCONT)
            while node.process.poll() is None and os.path.isdir(folder):
                time.sleep(0)
            id_before = read_file(wallet_path(node))[52:72]
        ended = node.process.poll() is not None
        node.kill()
        thread.join()
        if caught:
            types = {record_type(k) for k in records_of(wallet_path(node))}
            check({"rebuilddue", "mkey", "chdchain"} <= types, "the killed file holds the encryption and its mark: %r" % sorted(types))
            return node, id_before == backup_id
        seen.append("the run ended" if ended else "the rebuilt file in place")
        shutil.rmtree(node.datadir)
    check(False, "no kill fell between the encryption's commit and its rebuild's rename: %r" % seen)


# (kind, upgraded first, the records whose pages are zeroed, the reason of the refusal). Upgraded
# first, the minimum version does not show the encryption and only the mark of the rebuild due
# (which shares its page with the minimum version, next to it in order) does; not upgraded, the
# minimum version's page goes with the mark, and nothing left shows the encryption.
KILLED_BEFORE_THE_REBUILD = [
    ("upgraded, the master key's and chain's pages zeroed", True, (b"mkey", b"chdchain", b"ckey"), "lost its master key"),
    ("not upgraded, the master key's, chain's and minimum version's pages zeroed", False,
     (b"mkey", b"chdchain", b"minversion"), "shows whether the wallet was encrypted"),
]


def test_encryption_killed_before_its_rebuild_never_comes_back_plain(ctx):
    """Killed between the encryption's commit and the rebuild that follows it, with the pages of
    the records that show the encryption zeroed, the wallet is refused, the file left as it was."""
    require_db_tools()
    for kind, upgraded, zeroed, reason in KILLED_BEFORE_THE_REBUILD:
        kind = "encrypted, killed before the rebuild, " + kind
        prepared, state = hd_wallet(ctx, False, upgraded=upgraded)
        node, under_backup_id = killed_in_the_encryptions_rebuild(ctx, prepared, state)
        backups = sorted(os.listdir(backup_folder(node)))
        check_equal(len(backups), 2, "%s: the backups, the second made by the encryption's start: %r" % (kind, backups))
        state = dict(state, backup=os.path.join(backup_folder(node), backups[-1]))
        minversion = struct.unpack("<i", records_of(wallet_path(node))[text(b"minversion")][:4])[0]
        check((minversion == 40000) != upgraded, "%s: the minimum version shows the encryption only when not upgraded: %d" % (kind, minversion))
        body = records_zeroed(*zeroed)(read_file(wallet_path(node)), state)
        check((text(b"rebuilddue") in body) == upgraded, "%s: the mark is left only with the minimum version" % kind)
        write_file(wallet_path(node), body)
        why = started(node, POOLED)
        if why is None:
            info = node.rpc("getwalletinfo")
            _, refused = node.rpc_call("dumpprivkey", [state["address"]])
            check("unlocked_until" in info and refused is not None,
                  "%s (under its plain backup's id: %s): started as a plain wallet: %r, the HD key's secret answered: %s"
                  % (kind, under_backup_id, info, refused is None))
            check(False, "%s: started without its master key" % kind)
        check(reason in why, "%s: the refusal's reason: %r" % (kind, why))
        check_refusal(why, state, body, node, kind)
        print("%s (under its plain backup's id: %s): refused (%s)" % (kind, under_backup_id, reason))


def own_hd_secret(node, encrypted):
    """An address of the wallet's own HD chain and its secret."""
    node.start(QUIET)
    unlock(node, encrypted)
    address = node.rpc("getaddressesbyaccount", ["own 1"])[0]
    secret = node.rpc("dumpprivkey", [address])
    node.stop()
    age_backups(node)
    return address, secret


def records_zeroed(*types):
    def damage(body, state):
        for t in types:
            body = every_page_zeroed(body, text(t))
        return body
    return damage


def with_its_id_changed(damage):
    return lambda body, state: with_another_id(damage(body, state))


# (kind, damage, encrypted only, refused): what the wallet's own backup must give back. Without its
# chain and derived keys the file still names its keys' times, which only the wallet's own chain
# derived; without those too, its id is that of the file its own backups are copies of, and its
# pool entries and transactions are theirs alone; without those and its master key, nothing but
# the shared key is left to tell the backups apart.
SHARED_KEY_DAMAGE = [
    ("the HD chain's pages zeroed", every_chain_page_zeroed, False, False),
    ("the master key's pages zeroed", master_key_pages_zeroed, True, False),
    ("cut at 0.4", cut_at(0.4), False, False),
    ("the pages of the HD chain and its derived keys zeroed", records_zeroed(b"hdchain", b"chdchain", b"hdpubkey"), False, False),
    ("the pages of the HD chain, its derived keys and the keys' times zeroed",
     records_zeroed(b"hdchain", b"chdchain", b"hdpubkey", b"keymeta"), False, False),
    ("the pages of the HD chain, its derived keys, the keys' times, the pool, the transactions and the master key "
     "zeroed, the file's id changed",
     with_its_id_changed(records_zeroed(b"hdchain", b"chdchain", b"hdpubkey", b"keymeta", b"pool", b"tx", b"mkey")),
     False, True),
]


def test_backup_of_another_wallet_sharing_imported_keys_is_never_taken(ctx):
    """The other wallet imported the wallet's imported key, and with two the secret of one of its
    own HD keys; its file is the newest backup."""
    require_db_tools()
    for encrypted in (False, True):
        prepared, state = prepared_wallet(ctx, encrypted)
        own_address, own_secret = own_hd_secret(prepared, encrypted)
        good = read_file(wallet_path(prepared))
        for shared in (1, 2):
            other_body = another_wallet_file(ctx, encrypted, imports=[state["secret"], own_secret][:shared])
            for damage_kind, damage, encrypted_only, refused in SHARED_KEY_DAMAGE:
                if encrypted_only and not encrypted:
                    continue
                kind = "%s, %d shared, %s" % ("encrypted" if encrypted else "plain", shared, damage_kind)
                node = copy_of(ctx, prepared, kind)
                other, own = newest_backup(node, other_body)
                body = damage(good, state)
                check(body != good, "%s: damaged" % kind)
                write_file(wallet_path(node), body)
                why = started(node)
                check((why is not None) == refused, "%s: refused %s: %r" % (kind, refused, why))
                if why is not None:
                    check(all(b in why for b in own + [other]) and "show which of its backups is its own" in why and
                          "Restore by hand" in why, "%s: the refusal names every backup: %r" % (kind, why))
                    check(read_file(wallet_path(node)) == body, "%s: the wallet file is left as it was" % kind)
                    print("%s: refused" % kind)
                    shutil.rmtree(node.datadir)
                    continue
                check_whole(node, state, encrypted, kind)
                said = node.stderr_text()
                check(("taken from the backup %s" % other) not in said, "%s: the other wallet's backup taken: %r" % (kind, said))
                check_equal(node.rpc("dumpprivkey", [own_address]), own_secret, "%s: the own HD key's secret" % kind)
                past_the_chain_wait(node)
                check(node.rpc("sendtoaddress", [node.rpc("getnewaddress"), 1]), "%s: a send" % kind)
                starts_after(node, dict(state, txcount=state["txcount"] + 1), encrypted, kind, starts=10)
                print("%s: started, and ten starts after" % kind)
                shutil.rmtree(node.datadir)


if __name__ == "__main__":
    run_tests(globals())
