#!/usr/bin/env python3
"""A damaged wallet whose own backups are gone and whose file keeps only its key pool (and its
transactions): the one backup left is another wallet's that shares a little with it, a pool key
it imported, or a payment between the two. What few records a backup shares with the file, while
it lacks most of the keys the file names, prove nothing: the start never takes the other wallet's
file, nor tells the user to put it in place as the wallet's own."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script, wait_synced, wait_until  # noqa: E402
from wallet_encrypt_kill_test import dump_secrets  # noqa: E402
from wallet_salvage_test import record_type, records_of, text  # noqa: E402
from wallet_salvage_used_test import LOAD, write_records  # noqa: E402
from wallet_salvage_backup_test import QUIET, backup_folder  # noqa: E402
from wallet_salvage_identity_test import newest_backup, read_file, started, wallet_path, write_file  # noqa: E402
from wallet_salvage_proof_test import NAMING, live_types, require_db_tools  # noqa: E402


def all_but_zeroed(kept):
    """Every page holding a record that names the wallet zeroed, or the bytes of one, but the
    leaf pages whose records are all of the kinds kept."""
    def damage(body):
        page = int.from_bytes(body[20:24], "little")
        out = bytearray(body)
        for at in range(page, len(body), page):
            chunk = body[at:at + page]
            live = live_types(chunk) if chunk[25] == 5 else set()
            if live and live <= kept:
                continue
            if live & set(NAMING) or any(text(n) in chunk for n in NAMING):
                out[at:at + page] = bytes(page)
        return bytes(out)
    return damage


def the_wallets_keys_are_not_taken(node, other_addresses, kind):
    """The start went on with none of the other wallet's keys, or was refused without naming its
    file as the wallet's own."""
    why = started(node)
    if why is None:
        said = node.stderr_text()
        check(not any(node.rpc("validateaddress", [a])["ismine"] for a in other_addresses),
              "%s: the other wallet's keys were taken: %r" % (kind, said))
        node.stop()
        return "started without them"
    check("Its backup" not in why, "%s: the refusal names the other wallet's file as the wallet's own: %r" % (kind, why))
    check("cannot show which of its backups is its own" in why, "%s: the refusal says the file cannot tell: %r" % (kind, why))
    return "refused: %s" % why


def other_wallet(node, args=()):
    """Starts the node on another wallet file of its data directory."""
    node.start(QUIET + ["-wallet=other.dat"] + list(args))
    return node


def only_backup_is(node, body):
    shutil.rmtree(backup_folder(node))
    os.mkdir(backup_folder(node))
    newest_backup(node, body)


def damaged_beside_a_wallet_that_imported(node, body, wif, kind):
    """Another wallet of the node imports wif; its file becomes the only backup, body the wallet's
    file: the start takes none of the other wallet's keys."""
    other_wallet(node)
    node.rpc("importprivkey", [wif, "shared", False])
    other_addresses = [node.rpc("getnewaddress") for _ in range(3)]
    node.stop()
    only_backup_is(node, read_file(os.path.join(node.chain_dir(), "other.dat")))
    os.remove(os.path.join(node.chain_dir(), "other.dat"))
    write_file(wallet_path(node), body)
    print(the_wallets_keys_are_not_taken(node, other_addresses, kind))


def stopped_with_its_pool(ctx):
    """A stopped node of a new wallet, and its pool's keys: WIF text -> public key."""
    node = ctx.add_node().start(QUIET)
    dump = os.path.join(ctx.tmpdir, "pool.dump")
    node.rpc("dumpwallet", [dump])
    pooled = {}
    for line in open(dump):
        if "reserve=1" in line:
            address = line.split("addr=")[1].split()[0]
            pooled[line.split()[0]] = bytes.fromhex(node.rpc("validateaddress", [address])["pubkey"])
    node.stop()
    check(len(pooled) >= 50 and set(pooled) <= set(dump_secrets(dump)), "the wallet's pool: %d keys" % len(pooled))
    os.remove(dump)
    return node, pooled


def test_one_pool_key_imported_into_another_wallet_proves_nothing(ctx):
    require_db_tools()
    node, pooled = stopped_with_its_pool(ctx)
    body = all_but_zeroed({b"pool"})(read_file(wallet_path(node)))
    check(text(b"pool") in body and text(b"hdchain") not in body, "only the pool left")
    # A key whose pool entry the damaged file still holds.
    shared = [wif for wif, pubkey in sorted(pooled.items()) if pubkey in body]
    check(len(shared) * 2 > len(pooled), "the damaged file keeps most of the pool: %d of %d" % (len(shared), len(pooled)))
    damaged_beside_a_wallet_that_imported(node, body, shared[0], "a pool key imported")


def test_a_pool_key_shared_by_a_file_that_names_two_keys_proves_nothing(ctx):
    """The file keeps two pool entries (half of them is one key): the other wallet imported one of
    them. So few shared keys prove nothing, however large their share."""
    require_db_tools()
    if not LOAD:
        skip_script("db5.3-util is not installed")
    node, pooled = stopped_with_its_pool(ctx)
    records = records_of(wallet_path(node))
    kept, shared = {}, []
    for k, v in sorted(records.items()):
        if record_type(k) in ("version", "minversion"):
            kept[k] = v
        elif record_type(k) == "pool" and len(shared) < 2:
            wif = [w for w, pubkey in pooled.items() if pubkey in v]
            check_equal(len(wif), 1, "the pool entry's key among the dump's")
            kept[k] = v
            shared += wif
    check_equal(len(shared), 2, "pool entries kept")
    # Address-book entries of no key fill the pages before the pool's; the first leaf page is lost.
    for i in range(400):
        kept[text(b"name") + text(b"filler-%04d" % i)] = text(b"")
    os.remove(wallet_path(node))
    write_records(wallet_path(node), kept)
    body = bytearray(read_file(wallet_path(node)))
    page = int.from_bytes(body[20:24], "little")
    first = next(at for at in range(page, len(body), page) if body[at + 25] == 5 and text(b"filler-0000") in body[at:at + page])
    body[first:first + page] = bytes(page)
    check(all(pooled[w] in body for w in shared), "the damaged file keeps both pool entries")
    body = bytes(body)
    damaged_beside_a_wallet_that_imported(node, body, shared[0], "one of two pool keys imported")


def test_a_payment_between_two_wallets_proves_nothing(ctx):
    require_db_tools()
    other = ctx.add_node().start([a for a in QUIET if a != "-listen=0"] + ["-listen=1"])
    other_addresses = [other.rpc("getnewaddress") for _ in range(3)]
    node = ctx.add_node().start(QUIET + ["-connect=127.0.0.1:%d" % other.port])
    node.rpc("generate", [110])
    # The other node must hold the coin the payment spends before it can take the payment.
    wait_synced(node, other)
    txid = node.rpc("sendtoaddress", [other_addresses[0], 5])
    # Handed over directly: the relay's announcement may come late or not before the wait ends.
    answer, error = other.rpc_call("sendrawtransaction", [node.rpc("getrawtransaction", [txid])])
    check(error is None, "the other node takes the payment: %r" % (error,))
    # Relayed to the other node's pool before any block holds it: its wallet takes it from there.
    wait_until("the other wallet holds the payment", lambda: any(t["txid"] == txid for t in other.rpc("listtransactions")))
    node.rpc("generate", [1])
    wait_synced(node, other)
    node.stop()
    other.stop()
    only_backup_is(node, read_file(wallet_path(other)))
    body = all_but_zeroed({b"pool", b"tx"})(read_file(wallet_path(node)))
    check(text(b"tx") + bytes.fromhex(txid)[::-1] in body, "the payment's record is left in the damaged file")
    write_file(wallet_path(node), body)
    print(the_wallets_keys_are_not_taken(node, other_addresses, "a payment"))


if __name__ == "__main__":
    run_tests(globals())
