#!/usr/bin/env python3
"""What proves a passphrase at an unlock: the HD chain decrypting to its own id, or most of the
wallet's keys decrypting to their own public keys. An encrypted HD wallet whose one imported key
has a changed byte opens with its own passphrase, that key set aside and named, its HD coins
spendable; a used HD wallet whose encrypted chain record has two changed bytes opens with its
imported keys, the chain named as not decrypting and no key derived from it. A used wallet of
plain keys, and an HD wallet of no imported key, given a second master-key record and one key
under it refuse that other passphrase, saying the file holds keys under another master key, and
open with their own, the foreign key set aside, also after a restart; every address handed out
afterwards is the wallet's own. A wrong passphrase is refused on every shape, each start."""

import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402
from walletutil import expect_error, make_used_wallet, rpc_error  # noqa: E402
from wallet_address_test import past_the_chain_wait  # noqa: E402
from wallet_salvage_test import DUMP, record_type, records_of, text  # noqa: E402
from wallet_salvage_used_test import LOAD, write_records  # noqa: E402

PASSPHRASE = "copper meadow nine"
OTHER_PASSPHRASE = "someone else's words"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
WRONG = "Error: The wallet passphrase entered was incorrect."
FOREIGN = ("Error: The wallet passphrase entered was incorrect: it opens a master key under which only a few of "
           "the wallet's keys decrypt (the file holds keys under another master key).")
CHAIN_WARNING = "HD chain %s does not decrypt with its master key"


def require_db_tools():
    if not (DUMP and LOAD):
        skip_script("db5.3-util is not installed")


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def rewrite(node, change):
    """The stopped node's wallet file made again of its records after change(records)."""
    path = wallet_path(node)
    records = records_of(path)
    change(records)
    os.remove(path)
    shutil.rmtree(os.path.join(node.chain_dir(), "database"), ignore_errors=True)
    write_records(path, records)


def flipped(value, *offsets):
    out = bytearray(value)
    for at in offsets:
        out[at] ^= 0x01
    return bytes(out)


def new_key(ctx):
    """An address and its secret from a wallet of its own."""
    other = ctx.add_node().start(QUIET + ["-keypool=1"])
    address = other.rpc("getnewaddress")
    secret = other.rpc("dumpprivkey", [address])
    other.stop()
    shutil.rmtree(other.datadir)
    return address, secret


def dumped_addresses(ctx, node):
    """Of every key a dump of the unlocked wallet lists: its address, its WIF text and whether it is derived."""
    path = os.path.join(ctx.tmpdir, "addresses.dump")
    node.rpc("dumpwallet", [path])
    keys = {}
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#") and " # addr=" in line:
                comment = line.split(" # ", 1)[1].split()
                keys[comment[0][len("addr="):]] = (line.split()[0], any(c.startswith("hdkeypath=") for c in comment))
    os.remove(path)
    return keys


def unlock(node, kind):
    expect_error(node, "walletpassphrase", ["not " + PASSPHRASE, 600], -14, WRONG)
    result, error = node.rpc_call("walletpassphrase", [PASSPHRASE, 600])
    check(error is None, "%s: the own passphrase is refused: %r" % (kind, error))
    return node.rpc("getinfo")["errors"]


def check_set_aside(node, errors, address, kind):
    check(address in errors and "set aside" in errors, "%s: the warning names the key set aside: %r" % (kind, errors))
    check(rpc_error(node, "dumpprivkey", [address])[0] != 0, "%s: a private key for the key set aside" % kind)


def test_an_hd_wallet_opens_beside_its_one_damaged_imported_key(ctx):
    require_db_tools()
    broken, secret = new_key(ctx)
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [110])
    node.rpc("importprivkey", [secret, "", False])
    balance = node.rpc("getbalance")
    mined = [u["address"] for u in node.rpc("listunspent")]
    check(mined and all(node.rpc("validateaddress", [a]).get("hdkeypath") for a in mined), "coins on derived keys")
    pubkey = bytes.fromhex(node.rpc("validateaddress", [broken])["pubkey"])
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    ckey = text(b"ckey") + text(pubkey)

    def damage(records):
        check(ckey in records and len(records[ckey]) == 49, "the imported key's encrypted record is in the file")
        # A byte of the first block: the secret decrypts, padding and all, to another one.
        records[ckey] = flipped(records[ckey], 10)
    rewrite(node, damage)

    for start in range(2):
        kind = "start %d" % start
        node.start(QUIET)
        errors = unlock(node, kind)
        check_set_aside(node, errors, broken, kind)
        check_equal(node.rpc("getbalance"), balance, "%s: the HD coins" % kind)
        check(node.rpc("dumpprivkey", [mined[0]]), "%s: a mined-to key signs" % kind)
        address = node.rpc("getnewaddress")
        check(node.rpc("dumpprivkey", [address]), "%s: a new address has its key" % kind)
        past_the_chain_wait(node)
        check(node.rpc("sendtoaddress", [address, 1]), "%s: a payment from the HD coins" % kind)
        # Paid to itself: only the fee is gone.
        balance = node.rpc("getbalance")
        node.stop()


def test_a_used_wallet_opens_with_its_keys_beside_a_chain_that_does_not_decrypt(ctx):
    require_db_tools()
    node, imported = make_used_wallet(ctx, PASSPHRASE, pool=300)
    node.start(QUIET)
    info = node.rpc("getwalletinfo")
    chain, pool = info["hdchainid"], info["keypoolsize"]
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    keys = dumped_addresses(ctx, node)
    derived = [a for a, (_, hd) in keys.items() if hd]
    plain = [a for a, (_, hd) in keys.items() if not hd]
    check_equal(len(plain), len(imported), "the imported keys in the dump")
    node.stop()

    def damage(records):
        at = text(b"chdchain")
        check(at in records, "the encrypted HD chain's record is in the file")
        records[at] = flipped(records[at], 40, 60)
    rewrite(node, damage)

    for start in range(2):
        kind = "start %d" % start
        node.start(QUIET)
        errors = unlock(node, kind)
        check(CHAIN_WARNING % chain in errors and "recovery words or a backup" in errors,
              "%s: the warning names the chain and how to restore it: %r" % (kind, errors))
        for address in plain[:10]:
            check_equal(node.rpc("dumpprivkey", [address]), keys[address][0], "%s: the imported key of %s" % (kind, address))
        check(rpc_error(node, "dumpprivkey", [derived[0]])[0] != 0, "%s: a derived key from a chain that does not decrypt" % kind)
        # The coins of the derived keys cannot be signed for: refused, the node goes on.
        past_the_chain_wait(node)
        check_equal(rpc_error(node, "sendtoaddress", [plain[0], 1]), (-4, "Signing transaction failed"),
                    "%s: a payment from the derived keys' coins" % kind)
        check_equal(node.rpc("getblockcount"), 110, "%s: the node after the refused payment" % kind)
        # Nothing is derived from it: the pool is not topped up.
        node.rpc_call("keypoolrefill", [pool + 10])
        check_equal(node.rpc("getwalletinfo")["keypoolsize"], pool, "%s: the pool after a refill" % kind)
        node.stop()


def foreign_records(ctx):
    """The master-key record and one encrypted key of another wallet under another passphrase, and
    that key's address."""
    address, secret = new_key(ctx)
    other = ctx.add_node().start(QUIET + ["-keypool=1"])
    other.rpc("importprivkey", [secret, "", False])
    pubkey = bytes.fromhex(other.rpc("validateaddress", [address])["pubkey"])
    other.rpc("encryptwallet", [OTHER_PASSPHRASE])
    other.wait_exit()
    records = records_of(wallet_path(other))
    shutil.rmtree(other.datadir)
    ckey = text(b"ckey") + text(pubkey)
    mkeys = [k for k in records if record_type(k) == "mkey"]
    check_equal(len(mkeys), 1, "the other wallet's master-key records")
    return records[mkeys[0]], ckey, records[ckey], address


def plain_key_wallet(ctx):
    """A stopped used wallet without an HD chain (its chain and derived keys' records taken out,
    its pool refilled with plain keys), encrypted; an address of a plain key it handed out before
    the encryption; and the WIF texts of its imported keys. The derived keys' addresses stay in its
    address book, their keys gone."""
    node, imported = make_used_wallet(ctx, None, pool=100)

    def chainless(records):
        derived = {k[len(text(b"hdpubkey")):] for k in records if record_type(k) == "hdpubkey"}
        for k in list(records):
            kind = record_type(k)
            if kind in ("hdchain", "hdpubkey", "pool", "defaultkey") or (
                    kind == "keymeta" and k[len(text(b"keymeta")):] in derived):
                del records[k]
    rewrite(node, chainless)
    node.start(QUIET)
    check(not node.rpc("getwalletinfo").get("hdchainid"), "the wallet has no HD chain")
    node.rpc("keypoolrefill", [100])
    older = node.rpc("getnewaddress")
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    return (node, older), imported


def hd_wallet(ctx):
    """A stopped encrypted HD wallet with coins and no imported key (the chain is its only proof),
    and an address its coins were mined to."""
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [110])
    older = node.rpc("listunspent")[0]["address"]
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    return node, older


def test_another_master_key_opens_neither_a_wallet_of_plain_keys_nor_an_hd_wallet(ctx):
    require_db_tools()
    for shape, make in (("plain keys", lambda: plain_key_wallet(ctx)[0]), ("HD", lambda: hd_wallet(ctx))):
        another_master_key_refused(ctx, *make(), shape)


def another_master_key_refused(ctx, node, older, shape):
    mkey, ckey, crypted, foreign = foreign_records(ctx)

    def added(records):
        ids = [struct.unpack("<I", k[len(text(b"mkey")):])[0] for k in records if record_type(k) == "mkey"]
        check_equal(ids, [1], "the wallet's own master-key records")
        records[text(b"mkey") + struct.pack("<I", 2)] = mkey
        records[ckey] = crypted
    rewrite(node, added)

    for start in range(2):
        kind = "%s, start %d" % (shape, start)
        node.start(QUIET)
        expect_error(node, "walletpassphrase", [OTHER_PASSPHRASE, 600], -14, FOREIGN)
        check(node.rpc("getwalletinfo")["unlocked_until"] == 0, "%s: locked after the other passphrase" % kind)
        errors = unlock(node, kind)
        check_set_aside(node, errors, foreign, kind)
        node.rpc("keypoolrefill", [110])
        handed = [node.rpc("getnewaddress") for _ in range(5)] + [node.rpc("getrawchangeaddress") for _ in range(3)]
        for address in handed:
            check(address != foreign, "%s: the foreign key handed out" % kind)
            check(node.rpc("dumpprivkey", [address]), "%s: %s has its key" % (kind, address))
        check(node.rpc("dumpprivkey", [older]), "%s: %s, a key from before the encryption, signs" % (kind, older))
        node.rpc("walletlock")
        # Locked, the pool hands out only keys of the wallet's own master key.
        locked = [node.rpc("getnewaddress") for _ in range(3)]
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
        for address in locked:
            check(address != foreign and node.rpc("dumpprivkey", [address]), "%s: %s, handed out locked" % (kind, address))
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
