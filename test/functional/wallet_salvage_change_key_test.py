#!/usr/bin/env python3
"""A used change key of a wallet of plain keys, plain and encrypted, whose key page and key-date
page are both lost, without a backup: its record in use is gone and only an older copy on unused
page space holds it. Nothing but the transaction that paid it names it: no label, no pool entry.
The salvage takes that copy, and the change comes back (after the unlock, for the encrypted one)."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402
from wallet_salvage_hdunlock_test import wait_rescanned  # noqa: E402
from wallet_salvage_proof_test import without_its_chain  # noqa: E402
from wallet_salvage_identity_test import read_file, wallet_path, write_file  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, salvage_warning, text  # noqa: E402

PASSPHRASE = "tidal orchard"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=100", "-createwalletbackups=0"]


def leaf_items(chunk):
    """A leaf page's items in order: (offset, its whole bytes, its data)."""
    entries = int.from_bytes(chunk[20:22], "little")
    items = []
    for i in range(entries):
        at = int.from_bytes(chunk[26 + 2 * i:28 + 2 * i], "little")
        length = int.from_bytes(chunk[at:at + 2], "little")
        items.append((at, chunk[at:at + 3 + length], chunk[at + 3:at + 3 + length]))
    return items


def live_pages(body, record_key):
    """The leaf pages holding record_key as a live key, with the bytes of that key's item and of its value's."""
    page = int.from_bytes(body[20:24], "little")
    found = []
    for at in range(page, len(body) - page + 1, page):
        chunk = body[at:at + page]
        if chunk[25] != 5 or record_key not in chunk:
            continue
        items = leaf_items(chunk)
        for i in range(0, len(items) - 1, 2):
            if items[i][2] == record_key:
                found.append((at, (items[i][1], items[i + 1][1])))
    return found, page


def with_stale_copy(body, page, items, avoid):
    """body with a key and value item pair (their bytes) left in the unused space of a leaf page
    not in avoid, its index slots past the page's count, as a record that moved away leaves them."""
    key, value = items
    for at in range(page, len(body) - page + 1, page):
        chunk = body[at:at + page]
        if at in avoid or chunk[25] != 5:
            continue
        entries = int.from_bytes(chunk[20:22], "little")
        slots, items_from = 26 + 2 * entries, int.from_bytes(chunk[22:24], "little")
        # Items lie at offsets of four.
        value_at = (items_from - len(value)) & ~3
        key_at = (value_at - len(key)) & ~3
        # Two slots and a zero one after them, which ends the search.
        if key_at < slots + 6 + 16 or any(chunk[slots:items_from]):
            continue
        chunk = (chunk[:slots] + key_at.to_bytes(2, "little") + value_at.to_bytes(2, "little") +
                 chunk[slots + 4:key_at] + key + chunk[key_at + len(key):value_at] + value +
                 chunk[value_at + len(value):])
        return body[:at] + chunk + body[at + page:]
    check(False, "no leaf page has room for an older copy of the record")


def paid_change(node):
    """Pays another's address; the change output's address and amount."""
    txid = node.rpc("sendtoaddress", [TestKey(0xc4a9e).address, 7])
    node.rpc("generate", [1])
    tx = node.rpc("getrawtransaction", [txid, 1])
    change = [(out["scriptPubKey"]["addresses"][0], out["value"], out["n"]) for out in tx["vout"]
              if node.rpc("validateaddress", [out["scriptPubKey"]["addresses"][0]])["ismine"]]
    check_equal(len(change), 1, "the payment's change outputs")
    address, value, _ = change[0]
    check(node.rpc("getaddressesbyaccount", [""]).count(address) == 0 and
          node.rpc("validateaddress", [address]).get("account", "") == "", "the change address has no label")
    return address, value


def test_a_used_change_key_named_only_by_its_transaction_comes_back_from_unused_space(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    for encrypted in (False, True):
        kind = "encrypted" if encrypted else "plain"
        # Backups at first: the start that goes on without the HD chain empties their folder.
        node = ctx.add_node().start(QUIET[:-1])
        # A key of its own beside the HD chain, which the salvage without the chain keeps.
        node.rpc("importprivkey", [TestKey(0x1a7e + encrypted).wif, "imported", False])
        without_its_chain(node)
        node.stop()
        # No backup to complete the file from.
        shutil.rmtree(os.path.join(node.chain_dir(), "backups"))
        node.start(QUIET)
        # Coinbases on its plain keys, old enough to spend.
        node.rpc("generate", [110])
        if encrypted:
            node.rpc("encryptwallet", [PASSPHRASE])
            node.wait_exit()
            node.start(QUIET)
            node.rpc("walletpassphrase", [PASSPHRASE, 600])
            # A start's tip is old until a block comes: sends wait for one.
            node.rpc("generate", [1])
        # Three change keys: one whose pages hold no master key is the one lost.
        paid = [paid_change(node) for _ in range(3)]
        pubkeys = [bytes.fromhex(node.rpc("validateaddress", [address])["pubkey"]) for address, _ in paid]
        node.stop()

        body = read_file(wallet_path(node))
        for (address, value), pubkey in zip(paid, pubkeys):
            key_record = text(b"ckey" if encrypted else b"key") + bytes([len(pubkey)]) + pubkey
            live, page = live_pages(body, key_record)
            check_equal(len(live), 1, "%s: the pages holding the key's record" % kind)
            meta, _ = live_pages(body, text(b"keymeta") + bytes([len(pubkey)]) + pubkey)
            lost = {at for at, _ in live + meta}
            if not any(text(b"mkey") in body[at:at + page] for at in lost):
                break
        else:
            check(False, "%s: each change key shares a page with the master key" % kind)
        # The record as a page held it before it moved on.
        body = with_stale_copy(body, page, live[0][1], lost)
        for at in lost:
            body = body[:at] + bytes(page) + body[at + page:]
        write_file(wallet_path(node), body)

        offset = len(node.log_lines())
        node.start(QUIET)
        salvage_warning(node, offset)
        if encrypted:
            node.rpc("walletpassphrase", [PASSPHRASE, 600])
            wait_rescanned(node)
        check(node.rpc("validateaddress", [address])["ismine"], "%s: the change key is the wallet's again" % kind)
        # The payment waits in the pool (this short chain's blocks take none): what the wallet
        # holds of it, not its trust, is what the salvage brings back.
        check_equal(node.rpc("getreceivedbyaddress", [address, 0]), value, "%s: the change the wallet holds" % kind)
        node.rpc("dumpprivkey", [address])
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
