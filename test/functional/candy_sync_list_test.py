#!/usr/bin/env python3
"""A candy that a node takes from its peer in one sync, together with a claim of it, enters the
node's list of candies to claim without a restart. On the asset chain of assetchain.py B, whose
wallet lists A's first candy, goes off the network; A puts a second candy, mines the blocks of
its claim wait and claims it. B comes back and takes the blocks in one go: its block check of the
claim computes the candy height's total before B's candy-amount thread comes to it, and B's list
must show the candy all the same."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetchain import pooled_then_mined, prepared_chain, start_pair  # noqa: E402
from forkchain import BURN_START_HEIGHT  # noqa: E402
from mnnetwork import finish_sync  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_synced, wait_until  # noqa: E402

DECIMALS = 4
TOTAL = 1000000
CANDY = TOTAL // 10
MONTHS = 1
# A claim opens 576 blocks after its candy's block while blocks are 150 s apart.
CLAIM_WAIT = 576
# The candy tables take a block once 20 more are queued behind it.
TABLES_LAG = 20


def tables_hold(node, height, address):
    return node.rpc_call("getaddressamountbyheight", [height, address])[1] is None


def listed(node):
    """The node's candy list as (put time, asset id, amount, months), or None while it is being made."""
    result, error = node.rpc_call("getavailablecandylist", [])
    if error is not None:
        check_equal(error["code"], -528, "getavailablecandylist's error %r" % (error,))
        return None
    return [(c["putTime"], c["assetId"], c["assetCandyAmount"], c["candyExpired"]) for c in result["candyList"]]


def test_a_candy_taken_in_one_sync_is_listed(ctx):
    chain = prepared_chain(ctx)
    if chain is None:
        return
    a, b, collaterals = start_pair(ctx, chain)
    first = b.rpc("generate", [1])[0]
    wait_until("B's first block at A", lambda: a.rpc("getbestblockhash") == first)
    check_equal(a.rpc("getblockcount"), BURN_START_HEIGHT, "A's height at the burn start")
    # B's coins at both candy heights. Its scan waits for the masternode sync to
    # come halfway, which only peers move on: stepped to its end by hand.
    finish_sync(b)
    b_address = b.rpc("getnewaddress")
    pooled_then_mined(a, b, a.rpc("sendtoaddress", [b_address, 20]))
    issued = a.rpc("issueasset", ["sweet", "SweetToken", "An asset with two candies.", "sw", TOTAL, TOTAL, DECIMALS,
                                  False, False])
    asset_id = issued["assetId"]
    pooled_then_mined(a, b, issued["txId"])
    amount = "%d.%s" % (CANDY, "0" * DECIMALS)

    def put_time(height):
        return a.rpc("getblock", [a.rpc("getblockhash", [height])])["time"]

    # The first candy comes block by block: B's scan lists it.
    first_height = pooled_then_mined(a, b, a.rpc("putcandy", [asset_id, CANDY, MONTHS])["txId"])
    b.rpc("generate", [TABLES_LAG + 1])
    wait_synced(b, a)
    wait_until("B's tables at the first candy", lambda: tables_hold(b, first_height, b_address), timeout=120)
    one = [(put_time(first_height), asset_id, amount, MONTHS)]
    wait_until("the first candy in B's list", lambda: listed(b) == one, timeout=120)

    b.rpc("setnetworkactive", [False])
    wait_until("A without B", lambda: a.rpc("getpeerinfo") == [])
    # Alone, A's sync is moved on by hand again before its wallet sends.
    finish_sync(a)
    a.rpc("putcandy", [asset_id, CANDY, MONTHS])
    a.rpc("generate", [1])
    second_height = a.rpc("getblockcount")
    a.rpc("generate", [CLAIM_WAIT], timeout=600)
    wait_until("A's tables at the second candy",
               lambda: tables_hold(a, second_height, collaterals[0].address), timeout=120)
    claims = a.rpc("getcandy", [asset_id])
    check(claims and all("txId" in c for c in claims), "A's claims of the second candy: %r" % (claims,))
    claim_block = a.rpc("getblock", [a.rpc("generate", [1])[0]])
    check(all(c["txId"].rsplit("-", 1)[0] in claim_block["tx"] for c in claims), "A's block holds its claims")
    check_equal(claim_block["height"], second_height + CLAIM_WAIT + 1, "the claims' height")

    # B takes the put, the wait and the claim in one sync.
    b.rpc("setnetworkactive", [True])
    wait_synced(a, b)
    both = [(put_time(second_height), asset_id, amount, MONTHS)] + one
    seen = []

    def both_listed():
        seen[:] = [listed(b)]
        return seen[0] == both
    try:
        wait_until("the second candy in B's list", both_listed, timeout=120)
    except Exception:
        print("B's list: %r" % seen)
        raise


if __name__ == "__main__":
    run_tests(globals())
