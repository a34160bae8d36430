#!/usr/bin/env python3
"""The asset layer on the fork-era chain: the admin of the chain's asset adds to it twice and the
chain goes on after the second add issue; the admin puts up candy, and a claim of it is taken
into the pool, mined, and accepted by a second node connected to the first."""

import itertools
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size  # noqa: E402
from forkchain import ForkChain, Skipped, read_test_keys  # noqa: E402
from forkchain_import_test import submit_block, tx_bytes  # noqa: E402
from test_framework import check, check_equal, run_tests, testblocks, wait_synced, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0"]
FEE = 1000000
DEFAULT_RESERVE = b"vesk"
# A claim opens 576 blocks after its candy's block while blocks are 150 s apart.
CLAIM_WAIT = 576
CANDY_AMOUNT = 10**13
CANDY_MONTHS = 1
# The total of the chain's asset, whose first issue was its whole first amount.
ASSET_TOTAL = 21000000 * 10**8
# Each coinbase a different script signature, so no two blocks repeat a coinbase.
COINBASE_EXTRAS = itertools.count(1)



def output(value, script, reserve=DEFAULT_RESERVE):
    """A serialized output with the fork fields: value, script, unlock height 0, reserve."""
    return (struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<q", 0) +
            compact_size(len(reserve)) + reserve)


def payload(ctx, kind, asset_id, amount, months=None):
    args = ["reserve", kind, asset_id, amount] + ([months] if months is not None else [])
    return bytes.fromhex(testblocks(ctx, *args)[0])


def coin_value(node, txid, n):
    txout = node.rpc("gettxout", [txid, n])
    check(txout is not None, "output %s:%d is not unspent" % (txid, n))
    return round(txout["value"] * 10**8)


def signed(node, inputs, outputs, key, unsigned=()):
    """The hex of a version-102 transaction signed with key; inputs listed in unsigned (the
    candy output of a claim) keep an empty signature script."""
    raw = tx_bytes(102, [(txid, n, b"") for txid, n in inputs], outputs).hex()
    result = node.rpc("signrawtransaction", [raw, None, [key.wif]])
    failed = sorted((e["txid"], e["vout"]) for e in result.get("errors", []))
    check_equal(failed, sorted(unsigned), "inputs left unsigned")
    return result["hex"]


def mine(node, txs_hex=()):
    """Mines one block with the transactions on the node's tip; answers the new block count."""
    before = node.rpc("getblockcount")
    result = submit_block(node, list(txs_hex), next(COINBASE_EXTRAS))
    check(result is None, "submitblock answered %r" % (result,))
    count = node.rpc("getblockcount")
    check_equal(count, before + 1, "block count after a mined block")
    return count


def txid_of(node, tx_hex):
    return node.rpc("decoderawtransaction", [tx_hex])["txid"]


def held_in_chain(node, txid, height):
    tx = node.rpc("getrawtransaction", [txid, 1])
    check_equal(tx.get("height"), height, "height of %s" % txid)


def claim_answer(node, claim_hex):
    """The pool's answer to a claim once the candy tables have reached the candy height."""
    answer = []

    def settled():
        _, error = node.rpc_call("sendrawtransaction", [claim_hex])
        answer[:] = [error]
        return error is None or not re.search(r"cannot get vesk amount|get total vesk amount failed", error["message"])
    wait_until("the candy tables at the candy height", settled, timeout=120)
    return answer[0]


def share_claim(ctx, node, admin, asset_id, funds, candy, candy_height):
    """The hex of admin's claim of its whole share of the candy, the fee from funds. A claim
    spends the candy output last, unsigned: the candy address has no key. The node (started with
    -debug=asset) logs the share as its pool refuses a claim of any other amount."""
    value = coin_value(node, *funds)

    def claim(amount):
        return signed(node, [funds, candy], [output(amount, admin.script, payload(ctx, "getcandy", asset_id, amount)),
                                             output(value - FEE, admin.script)], admin, unsigned=[candy])

    since = len(node.log_lines())
    error = claim_answer(node, claim(1))
    check(error is not None and "get_candy: candy amount which can get is different from txout value" in error["message"],
          "pool answer to a claim of 1 unit: %r" % (error,))
    share = None
    for line in node.log_lines()[since:]:
        m = re.search(r"check-getcandy: candy-height: (\d+), address: (\S+), .* can_get_candy_amount: (\d+),", line)
        if m:
            check_equal((int(m.group(1)), m.group(2)), (candy_height, admin.address), "candy height and claimer")
            share = int(m.group(3))
    check(share is not None and 0 < share < CANDY_AMOUNT, "the claimer's share in the log: %r" % (share,))
    return claim(share)


def fork_chain(ctx):
    try:
        return ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None


def test_second_add_issue_connects_and_the_chain_goes_on(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    admin = read_test_keys()["appadmin"][0]
    asset = chain.manifest["asset"]
    node = chain.add_node(ctx)
    node.start(QUIET)

    def add_issue(funds, amount):
        value = coin_value(node, *funds)
        return signed(node, [funds], [output(amount, admin.script, payload(ctx, "add", asset["assetId"], amount)),
                                      output(value - FEE, admin.script)], admin)

    # Each add issue is paid from the change of the one before; the second one's limit counts
    # the first one, read from its transaction.
    funds = (asset["txid"], 2)
    added = [5 * 10**12, 7 * 10**12]
    for amount in added:
        add_hex = add_issue(funds, amount)
        height = mine(node, [add_hex])
        funds = (txid_of(node, add_hex), 1)
        held_in_chain(node, funds[0], height)
    for _ in range(2):
        mine(node)
    check_equal(node.rpc("getblockcount"), height + 2, "block count after the add issues")

    # Both mined add issues count against the total: one unit beyond what is left is refused,
    # exactly what is left is taken.
    left = ASSET_TOTAL - asset["amount"] - sum(added)
    _, error = node.rpc_call("sendrawtransaction", [add_issue(funds, left + 1)])
    check(error is not None and "add_asset: added amount exceed total amount" in error["message"],
          "pool answer to an add issue beyond the total: %r" % (error,))
    last = node.rpc("sendrawtransaction", [add_issue(funds, left)])
    check_equal(node.rpc("getrawmempool"), [last], "pool after the add issue up to the total")
    node.stop()


def test_candy_claim_is_pooled_mined_and_accepted_by_a_peer(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    admin = read_test_keys()["appadmin"][0]
    asset = chain.manifest["asset"]
    asset_id = asset["assetId"]
    candy_script = bytes.fromhex(testblocks(ctx, "candyaddress")[1])

    a = chain.add_node(ctx)
    # The chain's tip is old, so the first node counts as still downloading: it serves headers
    # only to a whitelisted peer, and announces no blocks.
    a.start(QUIET + ["-debug=asset", "-whitelist=127.0.0.1"])

    # Candy from the issue's output, the fee from its change; the rest of the asset comes back
    # as asset change.
    issued = asset["amount"]
    funds = (asset["txid"], 2)
    value = coin_value(a, *funds)
    put_hex = signed(a, [(asset["txid"], asset["vout"]), funds],
                     [output(CANDY_AMOUNT, candy_script, payload(ctx, "putcandy", asset_id, CANDY_AMOUNT, CANDY_MONTHS)),
                      output(issued - CANDY_AMOUNT, admin.script, payload(ctx, "change", asset_id, issued - CANDY_AMOUNT)),
                      output(value - FEE, admin.script)], admin)
    candy_height = mine(a, [put_hex])
    put_txid = txid_of(a, put_hex)
    held_in_chain(a, put_txid, candy_height)
    # Up to the last block before the claim window opens for the next one.
    while a.rpc("getblockcount") < candy_height + CLAIM_WAIT - 1:
        mine(a)

    claim_hex = share_claim(ctx, a, admin, asset_id, (put_txid, 2), (put_txid, 0), candy_height)
    claim_txid = a.rpc("sendrawtransaction", [claim_hex])
    check_equal(a.rpc("getrawmempool"), [claim_txid], "pool after the claim")
    claim_height = mine(a, [claim_hex])
    check_equal(a.rpc("getrawmempool"), [], "pool after the claim's block")
    held_in_chain(a, claim_txid, claim_height)
    # A claim leaves the candy output in place for the other claimers.
    check(a.rpc("gettxout", [put_txid, 0]) is not None, "the candy output is gone after the claim")

    # A second node asks for the headers as it connects, then for the blocks, the claim's too.
    b = chain.add_node(ctx)
    b.start(QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port])
    wait_synced(a, b)
    check_equal(b.rpc("getblockcount"), claim_height, "the second node's block count")
    held_in_chain(b, claim_txid, claim_height)
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(dict(globals()))
