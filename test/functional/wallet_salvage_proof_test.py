#!/usr/bin/env python3
"""A salvage takes a backup for the wallet's own only by a proof the damaged file gives: its HD
chain, the id of the very file the backup is a copy of, or keys, pool entries or transactions the
backups of one wallet alone hold too; never by its date. The newest backup is another wallet's:
made from the wallet's 24 words under another mnemonic passphrase (plain and encrypted) where the
file keeps only key pool entries, another wallet gone on without its HD chain that imported the
same key, or a file of the same words encrypted under another passphrase, whose master key is
taken only from a backup shown to be of the same encryption: the start takes the wallet's own
backup, and ten starts after keep the wallet. Where the file lost its id too and nothing else
shows the encryption, the start is refused naming the backups it cannot tell. The wallet's own
older backup, made before an imported key, is taken by the file's id, never called another
wallet's."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402
from wallet_encrypt_kill_test import holders  # noqa: E402
from walletutil import files_under  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, text  # noqa: E402
from wallet_salvage_backup_test import (PASSPHRASE, QUIET, UNREAD_RECORDS, age_backups, another_wallet_file, at_tip,  # noqa: E402
                                        backup_folder, check_whole, every_page_zeroed, page_of, prepared_wallet,
                                        starts_after)
from wallet_salvage_identity_test import (copy_of, newest_backup, read_file, started, wallet_path,  # noqa: E402
                                          with_another_id, write_file)

OTHER_PASSPHRASE = "another horse"
# What names a wallet in its records, its key pool's entries aside.
NAMING = (b"hdchain", b"chdchain", b"hdpubkey", b"keymeta", b"key", b"ckey", b"tx", b"mkey")


def require_db_tools():
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")


def zeroed(*needles):
    def damage(body):
        for needle in needles:
            body = every_page_zeroed(body, text(needle))
        return body
    return damage


def live_types(chunk):
    """The record types of the keys a leaf page holds (its items alternate key and value)."""
    entries = int.from_bytes(chunk[20:22], "little")
    types = set()
    for i in range(0, entries, 2):
        at = int.from_bytes(chunk[26 + 2 * i:28 + 2 * i], "little")
        length, kind = int.from_bytes(chunk[at:at + 2], "little"), chunk[at + 2]
        key = chunk[at + 3:at + 3 + length]
        if kind == 1 and key:
            types.add(key[1:1 + key[0]])
    return types


def all_but_the_pool_zeroed(body):
    """Every page holding a record that names the wallet zeroed, or the bytes of one unless it is
    a page of key pool entries alone: those are left."""
    page = int.from_bytes(body[20:24], "little")
    out = bytearray(body)
    for at in range(page, len(body), page):
        chunk = body[at:at + page]
        live = live_types(chunk) if chunk[25] == 5 else set()
        if live & set(NAMING) or (live != {b"pool"} and any(text(n) in chunk for n in NAMING)):
            out[at:at + page] = bytes(page)
    return bytes(out)


def id_changed(damage):
    return lambda body: with_another_id(damage(body))


def refused_as_it_was(node, body, kind):
    """After the refusal's own checks: the file is left as it was, nothing set aside."""
    check(read_file(wallet_path(node)) == body, "%s: the wallet file is left as it was" % kind)
    check(not [n for n in os.listdir(node.chain_dir()) if n.endswith(".bak")], "%s: no copy set aside" % kind)
    print("%s: refused" % kind)
    shutil.rmtree(node.datadir)


def went_on(node, kind):
    """The start's warning; the box of records that could not be read is not among what it said."""
    said = node.stderr_text()
    check(UNREAD_RECORDS not in said, "%s: records of the rebuilt file could not be read: %r" % (kind, said))
    return said


# (kind, the other wallet encrypted, damage, refused): the file's id, and the key pool's entries,
# which only the wallet's own backups hold too, tell whose backups are the wallet's. Without its id
# nothing shows the file was plain, and its own backup holds its keys in the clear: refused.
NAMES_NOTHING = [
    ("the other wallet plain", False, all_but_the_pool_zeroed, False),
    ("the other wallet encrypted", True, all_but_the_pool_zeroed, False),
    ("the other wallet plain, the file's id changed", False, id_changed(all_but_the_pool_zeroed), True),
    ("the other wallet encrypted, the file's id changed", True, id_changed(all_but_the_pool_zeroed), True),
]


def test_a_file_that_names_nothing_of_itself_takes_only_its_own_backup(ctx):
    """The pages of the wallet's chain, keys, transactions and master key zeroed: only key pool
    entries are left; the newest backup is of the same 24 words under another mnemonic
    passphrase: another HD chain."""
    require_db_tools()
    prepared, state = prepared_wallet(ctx, False)
    prepared.start(QUIET)
    mnemonic = prepared.rpc("dumphdinfo")["mnemonic"]
    prepared.stop()
    age_backups(prepared)
    good = read_file(wallet_path(prepared))
    others = {encrypted: another_wallet_file(ctx, encrypted, mnemonic, mnemonic_passphrase="another")
              for encrypted in (False, True)}
    for kind, other_encrypted, damage, refused in NAMES_NOTHING:
        node = copy_of(ctx, prepared, kind)
        other, own = newest_backup(node, others[other_encrypted])
        body = damage(good)
        check(body != good and text(b"pool") in body, "%s: damaged, key pool entries left" % kind)
        write_file(wallet_path(node), body)
        why = started(node)
        if refused:
            check(why is not None, "%s: the start went on" % kind)
            check("shows whether the wallet was encrypted" in why and ("Its backup %s holds" % own[-1]) in why and
                  ("These backups are of another wallet and were passed over: %s." % other) in why,
                  "%s: the refusal names the wallet's own backup, and the other passed over: %r" % (kind, why))
            refused_as_it_was(node, body, kind)
            continue
        check(why is None, "%s: refused: %r" % (kind, why))
        check("unlocked_until" not in node.rpc("getwalletinfo"), "%s: started encrypted" % kind)
        check_whole(node, state, False, kind)
        said = went_on(node, kind)
        check(("taken from the backup %s" % own[-1]) in said and
              ("these backups are of another wallet and were passed over: %s" % other) in said,
              "%s: the warning names the wallet's own backup and the other passed over: %r" % (kind, said))
        starts_after(node, state, False, kind, starts=10)
        print("%s: started, and ten starts after" % kind)
        shutil.rmtree(node.datadir)


def without_its_chain(node, args=QUIET):
    """The node's wallet gone on without its HD chain: its chain's pages zeroed, no backup, -salvagewallet."""
    node.stop()
    write_file(wallet_path(node), every_page_zeroed(read_file(wallet_path(node)), text(b"hdchain")))
    shutil.rmtree(backup_folder(node))
    os.mkdir(backup_folder(node))
    node.start(args + ["-salvagewallet"])
    check(node.rpc("getwalletinfo").get("hdchainid") in (None, ""), "the wallet went on without its HD chain")


def chainless_wallet_sharing_a_key(ctx):
    """A stopped node whose wallet went on without its HD chain, with the imported key, new plain
    keys of its own and a backup of them; and the file of another such wallet that imported that key."""
    node, state = prepared_wallet(ctx, False)
    node.start(QUIET)
    without_its_chain(node)
    own = {}
    for _ in range(20):
        address = node.rpc("getnewaddress", ["plain"])
        own[address] = node.rpc("dumpprivkey", [address])
    node.stop()
    age_backups(node)
    node.start(QUIET)
    state = dict(state, balance=node.rpc("getbalance"), txcount=node.rpc("getwalletinfo")["txcount"],
                 accounts=sorted(node.rpc("listaccounts")), chain=node.rpc("getwalletinfo").get("hdchainid"))
    node.stop()
    age_backups(node)
    check_equal(len(os.listdir(backup_folder(node))), 1, "one backup of the wallet without its chain")

    other = ctx.add_node().start(QUIET)
    other.rpc("importprivkey", [state["secret"], "shared", False])
    without_its_chain(other)
    foreign = [other.rpc("getnewaddress") for _ in range(3)]
    other.stop()
    other_body = read_file(wallet_path(other))
    shutil.rmtree(other.datadir)
    return node, state, own, foreign, other_body


def test_a_wallet_without_its_chain_takes_only_its_own_backup_beside_another_sharing_its_key(ctx):
    """Another wallet without an HD chain that imported the same key is the newest backup; a page
    of the wallet's own plain keys is zeroed."""
    require_db_tools()
    prepared, state, own, foreign, other_body = chainless_wallet_sharing_a_key(ctx)
    pubkeys = {}
    prepared.start(QUIET)
    for address in own:
        pubkeys[address] = bytes.fromhex(prepared.rpc("validateaddress", [address])["pubkey"])
    prepared.stop()
    age_backups(prepared)
    good = read_file(wallet_path(prepared))
    page = int.from_bytes(good[20:24], "little")
    # The leaf page, without the shared key, that holds the most of the wallet's own keys.
    at = max((at for at in range(page, len(good), page) if good[at + 25] == 5 and state["pubkey"] not in good[at:at + page]),
             key=lambda at: sum(text(b"key") + text(p) in good[at:at + page] for p in pubkeys.values()))
    lost = [a for a, p in pubkeys.items() if text(b"key") + text(p) in good[at:at + page]]
    check(lost, "a page holds keys of the wallet's own")
    body = good[:at] + bytes(page) + good[at + page:]
    for kind, damage in (("a page of its own keys zeroed", lambda b: b),
                         ("a page of its own keys zeroed, the file's id changed", with_another_id)):
        node = copy_of(ctx, prepared, kind)
        other, backups = newest_backup(node, other_body)
        damaged = damage(body)
        write_file(wallet_path(node), damaged)
        why = started(node)
        check(why is None, "%s: refused: %r" % (kind, why))
        said = went_on(node, kind)
        kept = [a for a in lost if node.rpc("validateaddress", [a])["ismine"]]
        check_equal(len(kept), len(lost), "%s: of the %d keys of the zeroed page, kept" % (kind, len(lost)))
        check_equal([node.rpc("dumpprivkey", [a]) for a in lost], [own[a] for a in lost], "%s: their secrets" % kind)
        check(not any(node.rpc("validateaddress", [a])["ismine"] for a in foreign), "%s: the other wallet's keys taken" % kind)
        check(("taken from the backup %s" % backups[-1]) in said and
              ("cannot show whether these backups are this wallet's, and they were passed over: %s" % other) in said,
              "%s: the warning names the wallet's own backup and says the file cannot tell the other: %r" % (kind, said))
        check_whole(node, state, False, kind)
        starts_after(node, state, False, kind, starts=10)
        print("%s: %d of %d keys kept, and ten starts after" % (kind, len(kept), len(lost)))
        shutil.rmtree(node.datadir)


def encrypted_hd_wallet(ctx):
    """A stopped node with an encrypted HD wallet of its own coinbases, a backup from before its
    encryption and one after; its 24 words and what it answered."""
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [110])
    mnemonic = node.rpc("dumphdinfo")["mnemonic"]
    address = [t["address"] for t in node.rpc("listtransactions", ["*", 1, 0])][0]
    state = {"address": address, "secret": node.rpc("dumpprivkey", [address]), "balance": node.rpc("getbalance"),
             "chain": node.rpc("getwalletinfo")["hdchainid"], "seed": bytes.fromhex(node.rpc("dumphdinfo")["hdseed"])}
    node.stop()
    age_backups(node)
    node.start(QUIET)
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    age_backups(node)
    node.start(QUIET)
    state["height"] = node.rpc("getblockcount")
    node.stop()
    age_backups(node)
    check_equal(len(os.listdir(backup_folder(node))), 2, "a backup before the encryption and one after")
    return node, state, mnemonic


def check_opens_with_its_own_passphrase(node, state, kind):
    info = node.rpc("getwalletinfo")
    check("unlocked_until" in info, "%s: not encrypted: %r" % (kind, info))
    check_equal(info["hdchainid"], state["chain"], "%s: the HD chain" % kind)
    _, refused = node.rpc_call("walletpassphrase", [OTHER_PASSPHRASE, 600])
    check(refused is not None, "%s: the other file's passphrase opens the wallet" % kind)
    _, error = node.rpc_call("walletpassphrase", [PASSPHRASE, 600])
    check(error is None, "%s: the wallet's own passphrase: %r" % (kind, error))
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the HD key's secret" % kind)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % kind)
    node.rpc("walletlock")


def no_plain_secret(node, state, clear_backup, kind):
    """No file of the chain folder but the wallet's backup from before the encryption (the salvage's
    kept copy too) holds the seed or the HD key's secret in the clear."""
    from wallet_encrypt_kill_test import secret_needles
    paths = [p for p in files_under(node.chain_dir()) if os.path.basename(p) != clear_backup]
    found = holders(paths, [state["seed"]] + secret_needles([state["secret"]]))
    check_equal(found, {}, "%s: files holding secrets in the clear" % kind)


def test_a_master_key_is_taken_only_from_a_backup_of_the_same_encryption(ctx):
    """The pages of the master key and the encrypted chain zeroed; the newest backup is a file of
    the same 24 words encrypted under another passphrase: the same HD chain, another master key."""
    require_db_tools()
    prepared, state, mnemonic = encrypted_hd_wallet(ctx)
    backups = sorted(os.listdir(backup_folder(prepared)))
    clear_backup = backups[0]
    good = read_file(wallet_path(prepared))
    other_body = another_wallet_file(ctx, True, mnemonic, passphrase=OTHER_PASSPHRASE)
    for kind, damage, refused in (("the master key's and chain's pages zeroed", zeroed(b"mkey", b"chdchain"), False),
                                  ("the master key's and chain's pages zeroed, the file's id changed",
                                   id_changed(zeroed(b"mkey", b"chdchain")), True)):
        node = copy_of(ctx, prepared, kind)
        other, own = newest_backup(node, other_body)
        body = damage(good)
        check(text(b"mkey") not in body and text(b"chdchain") not in body, "%s: damaged" % kind)
        write_file(wallet_path(node), body)
        why = started(node)
        if refused:
            check(why is not None, "%s: the start went on" % kind)
            check("lost its master key" in why and other in why and own[-1] in why and "cannot show whether" in why,
                  "%s: the refusal names the backups the file cannot tell: %r" % (kind, why))
            refused_as_it_was(node, body, kind)
            continue
        check(why is None, "%s: refused: %r" % (kind, why))
        check_opens_with_its_own_passphrase(node, state, kind)
        said = went_on(node, kind)
        check(("taken from the backup %s" % own[-1]) in said and other in said,
              "%s: the warning names the wallet's own backup and the other passed over: %r" % (kind, said))
        node.stop()
        for start in range(10):
            age_backups(node)
            node.start(QUIET)
            check_opens_with_its_own_passphrase(node, state, "%s, start %d after" % (kind, start + 1))
            node.stop()
        no_plain_secret(node, state, clear_backup, kind)
        print("%s: started, and ten starts after" % kind)
        shutil.rmtree(node.datadir)


def test_keys_of_another_wallets_chain_are_no_proof(ctx):
    """The wallet imported 80 keys of another wallet's HD chain, whose file is the newest backup; its
    own file keeps only a page of those keys and lost its id: they are the wallet's own imported
    keys as much as the other's derived ones, and nothing else tells. Refused, every backup named."""
    require_db_tools()
    other = ctx.add_node().start(QUIET)
    shared = [other.rpc("dumpprivkey", [other.rpc("getnewaddress")]) for _ in range(80)]
    other.stop()
    other_body = read_file(wallet_path(other))
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [110])
    node.stop()
    age_backups(node)
    node.start(QUIET)
    for secret in shared:
        node.rpc("importprivkey", [secret, "shared", False])
    node.stop()
    age_backups(node)
    # This start's backup holds the imported keys, the one before it does not.
    node.start(QUIET)
    node.stop()
    age_backups(node)
    check_equal(len(os.listdir(backup_folder(node))), 2, "a backup before the import and one after")
    good = read_file(wallet_path(node))
    others = [text(n) for n in NAMING if n != b"key"] + [text(b"pool"), text(b"name"), text(b"purpose")]
    page = int.from_bytes(good[20:24], "little")
    keys_only = [at for at in range(page, len(good), page)
                 if good[at + 25] == 5 and text(b"key") in good[at:at + page] and not any(o in good[at:at + page] for o in others)]
    check(keys_only, "a page of the imported keys alone")
    at = keys_only[0]
    body = bytearray(len(good))
    body[:page] = good[:page]
    body[at:at + page] = good[at:at + page]
    body = with_another_id(bytes(body))
    other_path, own = newest_backup(node, other_body)
    write_file(wallet_path(node), body)
    why = started(node)
    if why is None:
        check(False, "the start went on, as %r" % node.rpc("getwalletinfo"))
    check("cannot show which of its backups is its own" in why and all(b in why for b in own + [other_path]) and
          "Restore by hand" in why, "the refusal names every backup and says the file cannot tell: %r" % why)
    refused_as_it_was(node, body, "keys of another wallet's chain")


def check_from_the_older_backup(node, state, kind):
    at_tip(node, state)
    check_equal(node.rpc("getwalletinfo").get("hdchainid"), state["chain"], "%s: the HD chain" % kind)
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["secret"], "%s: the imported key's secret" % kind)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % kind)


def test_own_backup_older_than_an_imported_key_is_taken_by_the_files_id(ctx):
    """Only the backup from before the imported key is left, and the file keeps that key and what
    shares its page: nothing it names is in the backup, and its id shows the backup is a copy of it."""
    require_db_tools()
    node, state = prepared_wallet(ctx, False)
    folder = backup_folder(node)
    os.remove(os.path.join(folder, sorted(os.listdir(folder))[-1]))
    older = os.path.join(folder, os.listdir(folder)[0])
    good = read_file(wallet_path(node))
    at, page = page_of(good, text(b"key") + text(state["pubkey"]))
    body = zeroed(*NAMING)(good[:at] + bytes(page) + good[at + page:])
    body = body[:at] + good[at:at + page] + body[at + page:]
    write_file(wallet_path(node), body)
    why = started(node)
    check(why is None, "refused: %r" % why)
    said = went_on(node, "the own older backup")
    check("another wallet" not in said and ("taken from the backup %s" % older) in said,
          "the wallet's own backup is taken, not called another wallet's: %r" % said)
    check_from_the_older_backup(node, state, "the own older backup")
    node.stop()
    for start in range(10):
        age_backups(node)
        node.start(QUIET)
        check_from_the_older_backup(node, state, "the own older backup, start %d after" % (start + 1))
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
