#!/usr/bin/env python3
"""The candy tables' start-up catch-up on a node without the transaction index: on the fork-era
chain a node started with -txindex=0 takes the blocks of an archive node, among them payments
that spend a transaction fully over two blocks, one that leaves an output of its transaction
unspent, and a candy; it stops before its tables have written those blocks and starts again. The
balances and the total at the candy height are then the same on both nodes, as are the tip and
the unspent outputs."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from appchain_candy_test import (CANDY_AMOUNT, CANDY_MONTHS, FEE, coin_value, output, payload, signed,  # noqa: E402
                                 txid_of)
from appchain_prune_test import QUIET, check_same_chain, fork_chain_and_pruned, mine_and_hand_on  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from test_framework import check, check_equal, run_tests, testblocks, wait_until  # noqa: E402

COIN = 10**8
# The writer leaves the newest 19 blocks queued: this many more take the candy block into its tables.
BLOCKS_AFTER = 21


def amount_at(node, height, address):
    """getaddressamountbyheight's answer, None while the tables have no total of the height."""
    result, error = node.rpc_call("getaddressamountbyheight", [height, address])
    return None if error is not None else result


def test_a_node_without_the_transaction_index_starts_again_after_full_spends(ctx):
    chains = fork_chain_and_pruned(ctx)
    if chains is None:
        return
    # Nothing of the pruned data directory is pruned yet: a node takes it without prune mode.
    chain, unindexed_chain = chains
    admin = read_test_keys()["appadmin"][0]
    # An address the chain never paid before.
    other = TestKey(0x5eed)
    asset = chain.manifest["asset"]
    asset_id = asset["assetId"]
    archive = chain.add_node(ctx).start(QUIET)
    unindexed = unindexed_chain.add_node(ctx).start(QUIET + ["-txindex=0"])
    check_equal(unindexed.rpc("getbestblockhash"), archive.rpc("getbestblockhash"), "the two nodes' first tip")

    def mine(what, txs_hex=()):
        return mine_and_hand_on(archive, unindexed, what, txs_hex)

    # The first payment: three outputs of the admin's.
    funds = (asset["txid"], 2)
    value = coin_value(archive, *funds)
    first_hex = signed(archive, [funds], [output(10 * COIN, admin.script), output(20 * COIN, admin.script),
                                          output(value - 30 * COIN - FEE, admin.script)], admin)
    mine("the first payment", [first_hex])
    first = txid_of(archive, first_hex)
    # Its first output pays another address; the first payment keeps two unspent outputs.
    second_hex = signed(archive, [(first, 0)], [output(1 * COIN, other.script),
                                                output(9 * COIN - FEE, admin.script)], admin)
    mine("the second payment", [second_hex])
    second = txid_of(archive, second_hex)
    # The rest of the first payment, so that it is spent in full, and the second's change, which
    # leaves that one's first output unspent; then the candy, paid for from the third payment.
    rest = coin_value(archive, first, 1) + coin_value(archive, first, 2) + coin_value(archive, second, 1) - FEE
    third_hex = signed(archive, [(first, 1), (first, 2), (second, 1)], [output(rest, admin.script)], admin)
    mine("the third payment", [third_hex])
    third = txid_of(archive, third_hex)
    candy_script = bytes.fromhex(testblocks(ctx, "candyaddress")[1])
    put_hex = signed(archive, [(asset["txid"], asset["vout"]), (third, 0)],
                     [output(CANDY_AMOUNT, candy_script, payload(ctx, "putcandy", asset_id, CANDY_AMOUNT, CANDY_MONTHS)),
                      output(asset["amount"] - CANDY_AMOUNT, admin.script,
                             payload(ctx, "change", asset_id, asset["amount"] - CANDY_AMOUNT)),
                      output(rest - FEE, admin.script)], admin)
    candy_height = mine("the candy", [put_hex])
    check(archive.rpc("gettxout", [first, 1]) is None and archive.rpc("gettxout", [first, 2]) is None,
          "the first payment is spent in full")

    # The tables trail the tip: the payments are still queued at the stop, and read again at the start.
    unindexed.stop()
    unindexed.start(QUIET + ["-txindex=0"])
    check_same_chain(archive, unindexed, "after the restart")
    for _ in range(BLOCKS_AFTER):
        mine("an empty block")
    for node in (archive, unindexed):
        wait_until("the candy height's total", lambda: amount_at(node, candy_height, admin.address) is not None,
                   timeout=120)
    for address in (admin.address, other.address):
        answers = [amount_at(node, candy_height, address) for node in (archive, unindexed)]
        check_equal(answers[1], answers[0], "amount and total of %s at the candy height" % address)
    check_equal(amount_at(unindexed, candy_height, other.address)["amount"], 1, "the other address's coin")
    check_same_chain(archive, unindexed, "after the blocks that follow")
    unindexed.stop()
    archive.stop()


if __name__ == "__main__":
    run_tests(dict(globals()))
