#!/usr/bin/env python3
"""A node of the fork-era chain whose wallet made payments after the fork, each mined in the block
after it was made (so final only one block below its own), restarted with -reindex, one payment
still unmined, then likewise with -reindex-chainstate. While the blocks are connected the wallet
offers nothing to the pool: no payment is refused there, none of the mined ones goes through the
pool (announced to -walletnotify once as its block connects, not a second time as a pool entry),
and the offer is made once, after the rebuild at the tip it ended on, taking the unmined payment
back into the pool."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests, run_to_end, strip_timestamp, wait_until  # noqa: E402
from walletutil import ZELLS  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
PAYMENTS = 6
FUNDING = 50 * ZELLS
REINDEX_TIMEOUT = 600
OFFER = re.compile(r"^ResubmitUnconfirmedToMempool: offering (\d+) unconfirmed transactions at height (\d+)$")


def notified(path):
    try:
        with open(path) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def fund(chain, node):
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    script = bytes.fromhex(node.rpc("validateaddress", [node.rpc("getnewaddress")])["scriptPubKey"])
    outs = [out_bytes(FUNDING, script), out_bytes(change["value"] - FUNDING - FEE, key.script)]
    signed = node.rpc("signrawtransaction", [tx_bytes(102, [(change["txid"], change["vout"], b"")], outs).hex(), None, [key.wif]])
    check(signed["complete"], "signing the funding: %r" % signed.get("errors"))
    node.rpc("sendrawtransaction", [signed["hex"]])
    node.rpc("generate", [1])


def pay(node, address):
    return node.rpc("sendtoaddress", [address, "0.10000000"])


def test_a_reindex_offers_the_wallets_payments_once_it_is_through(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    node = chain.add_node(ctx)
    notify = os.path.join(node.datadir, "notified")
    args = QUIET + ["-paytxfee=0.0001", "-walletnotify=echo %%s >> %s" % notify]
    node.start(args)
    fund(chain, node)
    past_the_chain_wait(node)
    own = node.rpc("getnewaddress")
    mined = []
    for _ in range(PAYMENTS):
        mined.append(pay(node, own))
        node.rpc("generate", [1])

    # The chain state alone rebuilt connects the blocks again the same way.
    for option, finished in (("-reindex", "Reindexing finished"), ("-reindex-chainstate", "Stopping after block import")):
        waiting = pay(node, own)
        height = node.rpc("getblockcount")
        node.stop()
        if os.path.exists(notify):
            os.remove(notify)
        if option == "-reindex":
            node.start(args + [option])
            wait_until("the reindex back at height %d" % height, lambda: node.rpc("getblockcount") == height,
                       timeout=REINDEX_TIMEOUT)
            wait_until("the unmined payment back in the pool", lambda: waiting in node.rpc("getrawmempool"),
                       timeout=REINDEX_TIMEOUT)
            lines = [strip_timestamp(line) for line in node.log_lines()[node.log_offset:]]
        else:
            # The wallet's offer is made as the import ends, before the stop it asks for.
            lines = run_to_end(node, args + [option], timeout=REINDEX_TIMEOUT)
            node.start(args)
            check_equal(node.rpc("getblockcount"), height, "height after %s" % option)
            wait_until("the unmined payment back in the pool", lambda: waiting in node.rpc("getrawmempool"))
        refused = [line for line in lines if " not accepted: " in line]
        check(not refused, "%s: %d refused offers of the wallet, the first %r" % (option, len(refused), refused[:3]))
        offers = [(i, m.groups()) for i, m in enumerate(map(OFFER.match, lines)) if m]
        check_equal([groups for _, groups in offers], [("1", str(height))], "the wallet's offers (count, height) with %s" % option)
        check(lines.index(finished) < offers[0][0] if option == "-reindex" else offers[0][0] < lines.index(finished),
              "the offer comes after the blocks of %s" % option)

        # Mined, the unmined payment is announced once more; the queue runs its commands in order, so
        # every announcement of the rebuild has run by then.
        node.rpc("generate", [1])
        wait_until("the waiting payment announced as mined", lambda: waiting in notified(notify))
        twice = [t for t in mined if notified(notify).count(t) > 1]
        check_equal(twice, [], "mined payments announced more than once with %s" % option)
        mined.append(waiting)
    node.stop()


if __name__ == "__main__":
    # A reindex of the 825,000-block chain.
    run_tests(globals(), skip_under_sanitizer="a reindex of the fork-era chain is too slow under a sanitizer")
