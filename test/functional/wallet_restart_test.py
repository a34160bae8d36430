#!/usr/bin/env python3
"""A node of the fork-era chain, whose tip is far older than the tip age limit (as on any start
after hours off), pays itself, stops and starts again. Its pending payment is back in the pool
and its balance is what it was before the stop, before any block; the next block takes the
payment in."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402
from wallet_reindex_test import QUIET  # noqa: E402

# The regtest chain's, as main's: six hours.
TIP_AGE_LIMIT = 6 * 3600
RESCAN_TIMEOUT = 600
OFFER = "ResubmitUnconfirmedToMempool: offering 1 unconfirmed transactions"


def test_a_restart_offers_the_pending_payment_at_once(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    node = chain.add_node(ctx)
    args = QUIET + ["-paytxfee=0.0001"]
    node.start(args)
    # The chain's own coins, so that no block is mined here to fund the wallet: the tip stays old.
    node.rpc("importprivkey", [read_test_keys()["lockholder"][0].wif, "", True], timeout=RESCAN_TIMEOUT)
    past_the_chain_wait(node)
    tip = node.rpc("getblock", [node.rpc("getbestblockhash")])
    check(time.time() - tip["time"] > TIP_AGE_LIMIT, "the chain's tip is older than the tip age limit: %d" % tip["time"])
    txid = node.rpc("sendtoaddress", [node.rpc("getnewaddress"), "7"])
    check_equal(node.rpc("getrawmempool"), [txid], "the pool before the stop")
    balance = node.rpc("getbalance")
    height = node.rpc("getblockcount")
    node.stop()

    node.start(args)
    try:
        wait_until("the pending payment back in the pool", lambda: txid in node.rpc("getrawmempool"))
    except TestFailure as e:
        raise TestFailure("%s: the pool %r, the balance %s (%s before the stop)" %
                          (e, node.rpc("getrawmempool"), node.rpc("getbalance"), balance))
    check_equal(node.rpc("getrawmempool"), [txid], "the pool after the start")
    offers = [line for line in node.log_lines()[node.log_offset:] if OFFER in line]
    check_equal(len(offers), 1, "the wallet's offers after the start")
    check_equal(node.rpc("getbalance"), balance, "the balance after the start")
    check_equal(node.rpc("getblockcount"), height, "no block yet")
    block = node.rpc("getblock", [node.rpc("generate", [1])[0]])
    check(txid in block["tx"], "the next block takes the pending payment in: %r" % block["tx"])
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
