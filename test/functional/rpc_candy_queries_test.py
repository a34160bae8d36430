"""The candy queries and the candy and application commands as a running node answers them, with
and without a wallet: the wallet's addresses start the all-candy scanner, and the queries that
need no wallet still answer without one."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped  # noqa: E402
from test_framework import check, check_equal, check_threads_ended, run_tests, strip_timestamp, wait_until  # noqa: E402

NOTHING_LISTED = (-528, "Collecting available candy list, please wait... (waiting for the masternode sync to come "
                        "halfway: see mnsync status)")
ZERO_ID = "0" * 64


def error_of(node, method, params=()):
    result, error = node.rpc_call(method, list(params))
    check(error is not None, "%s %r answered %r" % (method, params, result))
    return error["code"], error["message"]


def scanner_started(node):
    return "get-allcandy thread start" in [strip_timestamp(l) for l in node.log_lines()]


def check_wallet_free_queries(node, wallet):
    # With a wallet the list waits for the scan, which waits for the sync (a fresh chain's never
    # comes halfway); without one no scan runs and the list is empty at once.
    if wallet:
        check_equal(error_of(node, "getavailablecandylist"), NOTHING_LISTED, "getavailablecandylist")
    else:
        check_equal(node.rpc("getavailablecandylist"), {"candyList": []}, "getavailablecandylist without a wallet")
    heights = node.rpc("getallcandyheight")["heightList"]
    check_equal(heights, sorted(heights), "candy heights in order")
    address = "yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7"
    check_equal(error_of(node, "getaddressamountbyheight", [0, address]), (-8, "Invalid height"), "height 0")
    check_equal(error_of(node, "getaddresscandylist", [ZERO_ID]), (-616, "Non-existent asset id"), "zero asset id")
    return heights


def test_with_a_wallet_the_scanner_starts(ctx):
    node = ctx.add_node()
    node.start()
    node.wait_for_log(r"get-allcandy thread start$")
    check_wallet_free_queries(node, True)
    # The wallet's commands answer their help text; the candy list stays empty with nothing to claim.
    for method in ("putcandy", "getcandy", "registerapp", "setappauth", "createextenddatatx"):
        code, message = error_of(node, method)
        check(code == -1 and message.startswith(method + " "), "%s without arguments: %r" % (method, (code, message)))
    node.stop()
    check_threads_ended(node)


def test_a_node_without_peers_lists_once_its_sync_is_taken_on_by_hand(ctx):
    node = ctx.add_node()
    node.start(["-listen=0", "-dnsseed=0", "-listenonion=0"])
    node.wait_for_log(r"get-allcandy thread start$")
    node.rpc("generate", [1])
    # Without peers nothing else moves the sync on; the scan waits for it to come halfway.
    while node.rpc("mnsync", ["status"])["AssetID"] != 999:
        node.rpc("mnsync", ["next"])
    # A chain without candies: the scan's first pass finds none, and the list is empty from then on.
    wait_until("the candy list answered", lambda: node.rpc_call("getavailablecandylist", [])[1] is None)
    check_equal(node.rpc("getavailablecandylist"), {"candyList": []}, "the list of a wallet with nothing to claim")
    node.stop()
    check_threads_ended(node)


def test_without_a_wallet_the_queries_still_answer(ctx):
    node = ctx.add_node()
    node.start(["-disablewallet"])
    check_wallet_free_queries(node, False)
    for method in ("putcandy", "getcandy", "registerapp", "setappauth", "createextenddatatx"):
        check_equal(error_of(node, method, ["x"]), (-32601, "Method not found (disabled)"), method)
    node.stop()
    check(not scanner_started(node), "the all-candy scanner started without a wallet")
    check_threads_ended(node)


def test_on_the_fork_era_chain(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    node = chain.add_node(ctx)
    node.start(["-disablewallet"])
    heights = check_wallet_free_queries(node, False)
    print("candy heights of the fork-era chain: %r" % heights)
    node.stop()
    check_threads_ended(node)


if __name__ == "__main__":
    run_tests(dict(globals()))
