#!/usr/bin/env python3
"""A lost wallet restored on the node that keeps the chain, on the fork-era chain. W1, made by
the node, imports the lock holder's key and pays 25 VESK to one of its own addresses; three days
later (-mocktime) a copy of its data directory without the wallet's files, given W1's words
(-mnemonic) or its seed (-hdseed), shows what W1's derived keys hold after its first start, and
after a -rescan start. A wallet of fresh randomness still leaves the blocks before its birth out
of its first scan; a -rescan start reads them all, also for a wallet whose keys are dated after
their payments. A key the wallet derived, dated after a payment its scan then skipped, shows
that payment once imported again with a rescan, and keeps its label."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import TIP_HEIGHT, WALLET_FILES, link_datadir, read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from mnnetwork import finish_sync  # noqa: E402
from test_framework import check, check_equal, run_tests, strip_timestamp  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
IMPORT_TIMEOUT = 600
THREE_DAYS = 3 * 24 * 60 * 60
LEFT_OUT = "Rescan: %d blocks made before the wallet's first key are left out"


def derived_coins(node, skip_address):
    """The wallet's unspent outputs but those of the imported key, and their sum."""
    coins = sorted((c["txid"], c["vout"], c["amount"]) for c in node.rpc("listunspent", [0])
                   if c["address"] != skip_address)
    return coins, round(sum(c[2] for c in coins), 8)


def run_lines(node):
    return node.log_lines()[node.log_offset:]


def left_out_lines(node):
    return [l for l in run_lines(node) if "blocks made before the wallet's first key are left out" in l]


def paid_wallet(ctx):
    """W1 on the chain, paid 25 VESK to one of its own addresses, and stopped: (node, its coins,
    the payment, its HD info, the lock holder's key, the options of a start three days later);
    None when the chain cannot be had."""
    chain = fork_chain(ctx)
    if chain is None:
        return None
    holder = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx)
    node.start(QUIET)
    node.rpc("importprivkey", [holder.wif, "lockholder", True], timeout=IMPORT_TIMEOUT)
    finish_sync(node)
    own = node.rpc("getnewaddress")
    payment = node.rpc("sendtoaddress", [own, 25])
    node.rpc("generate", [1])
    coins = derived_coins(node, holder.address)
    info = node.rpc("dumphdinfo")
    node.stop()
    check(any(c[0] == payment and c[2] == 25 for c in coins[0]), "W1 holds the payment: %r" % (coins,))
    later = ["-mocktime=%d" % (int(time.time()) + THREE_DAYS)]
    return node, coins, payment, info, holder, later


def restored_node(ctx, source, name, conf):
    """A copy of source's chain without its wallet, the given lines added to its configuration."""
    datadir = os.path.join(ctx.tmpdir, name)
    link_datadir(os.path.join(source.datadir, "regtest"), os.path.join(datadir, "regtest"),
                 skip=WALLET_FILES + ("backups",))
    shutil.copy(os.path.join(source.datadir, "vesk.conf"), os.path.join(datadir, "vesk.conf"))
    with open(os.path.join(datadir, "vesk.conf"), "a") as f:
        f.write("".join("%s\n" % line for line in conf))
    return ctx.add_node(datadir=datadir, start_timeout=source.start_timeout)


def test_a_fresh_wallet_leaves_out_the_blocks_before_it(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    node = chain.add_node(ctx)
    node.start(QUIET)
    # Its keys are newer than every block: its first scan reads none of them, and says no more.
    check_equal([strip_timestamp(l) for l in left_out_lines(node)], [LEFT_OUT % (TIP_HEIGHT + 1)],
                "the log of the first start of a fresh wallet")
    check_equal([l for l in run_lines(node) if "Rescanning" in l], [], "a rescan of nothing in the log")
    node.stop()


def test_a_wallet_restored_from_its_words_or_seed_shows_its_coins(ctx):
    paid = paid_wallet(ctx)
    if paid is None:
        return
    w1, coins, payment, info, holder, later = paid
    words = ["mnemonic=" + info["mnemonic"]]
    if info["mnemonicpassphrase"]:
        words.append("mnemonicpassphrase=" + info["mnemonicpassphrase"])
    # Each restore rescans the whole chain twice, minutes under a sanitizer: there each sanitizer
    # restores one way, the release build both.
    ways = [("words", words), ("seed", ["hdseed=" + info["hdseed"]])]
    for name, conf in {"address": ways[:1], "thread": ways[1:]}.get(ctx.sanitizer, ways):
        node = restored_node(ctx, w1, name, conf)
        node.start(QUIET + later)
        check_equal(left_out_lines(node), [], "from its %s: blocks left out of the first scan" % name)
        check_equal(derived_coins(node, holder.address), coins, "from its %s: the coins after the first start" % name)
        check_equal(node.rpc("gettransaction", [payment])["txid"], payment, "from its %s: the payment" % name)
        node.stop()
        node.start(QUIET + later + ["-rescan"])
        check_equal(derived_coins(node, holder.address), coins, "from its %s: the coins after a -rescan start" % name)
        node.stop()


def test_a_held_derived_key_imported_with_a_rescan_shows_what_its_scan_skipped(ctx):
    if ctx.sanitizer == "thread":
        # Four rescans of the whole chain: the release and address-sanitizer builds run them.
        print("not under the thread sanitizer: the other builds rescan the fork-era chain")
        return
    paid = paid_wallet(ctx)
    if paid is None:
        return
    w1, later = paid[0], paid[-1]
    # W2 and W3, in the same data directory, made three days ahead: their keys are dated then, as
    # an older program dated the keys of a wallet it restored.
    w1.start(QUIET + later + ["-wallet=w2.dat"])
    address = w1.rpc("getnewaddress", ["mine"])
    secret = w1.rpc("dumpprivkey", [address])
    w1.stop()
    w1.start(QUIET + later + ["-wallet=w3.dat"])
    w3_address = w1.rpc("getnewaddress")
    w1.stop()
    # Paid today, from W1: the next scans of W2 and W3 leave out that block, older than their keys.
    w1.start(QUIET)
    finish_sync(w1)
    w1.rpc("sendtoaddress", [address, 5])
    w1.rpc("sendtoaddress", [w3_address, 3])
    w1.rpc("generate", [1])
    tip = w1.rpc("getblockcount")
    w1.stop()
    w1.start(QUIET + later + ["-wallet=w3.dat"])
    check_equal(w1.rpc("getreceivedbyaddress", [w3_address, 0]), 0, "W3 after a plain start")
    w1.stop()
    # The user's -rescan reads every block, whatever the keys' dates say.
    w1.start(QUIET + later + ["-wallet=w3.dat", "-rescan"])
    check_equal(w1.rpc("getreceivedbyaddress", [w3_address, 0]), 3, "W3 after a -rescan start")
    check_equal([strip_timestamp(l) for l in run_lines(w1) if "Rescan" in l and "blocks" in l],
                ["Rescanning last %d blocks (from block 0)..." % (tip + 1)], "the log of W3's -rescan start")
    w1.stop()
    w1.start(QUIET + later + ["-wallet=w2.dat"])
    check_equal(w1.rpc("getreceivedbyaddress", [address, 0]), 0, "W2 before the import (its scan skipped the block)")
    check_equal(w1.rpc("importprivkey", [secret, "other", True], timeout=IMPORT_TIMEOUT), None, "importprivkey")
    check_equal(w1.rpc("getreceivedbyaddress", [address, 0]), 5, "W2 after importing its own key with a rescan")
    check_equal(w1.rpc("getaccount", [address]), "mine", "the held key's label")
    w1.stop()
    # The key's time stays moved: a start that drops the transactions and rescans finds it again.
    w1.start(QUIET + later + ["-wallet=w2.dat", "-zapwallettxes=2"])
    check_equal(w1.rpc("getreceivedbyaddress", [address, 0]), 5, "W2 after a -zapwallettxes=2 start")
    w1.stop()


if __name__ == "__main__":
    run_tests(globals())
