#!/usr/bin/env python3
"""The asset layer on a node in prune mode: on the fork-era chain an archive node and a pruned
node take the same blocks; once pruning has deleted the blocks of an add issue and of a candy,
the asset's next add issue and a claim of that candy still connect on the pruned node, and both
end on one tip with one set of unspent outputs, the pruned node again after a restart. Its candy
tables are reset while it keeps every block they are rebuilt from, and the reset is refused, with
the height it could rebuild from, once it no longer does."""

import itertools
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from appchain_candy_test import (CANDY_AMOUNT, CANDY_MONTHS, CLAIM_WAIT, FEE, coin_value, fork_chain, output,  # noqa: E402
                                 payload, share_claim, signed, txid_of)
from forkchain import FORK_HEIGHT, PRUNE_ARGS, ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import submit_block  # noqa: E402
from test_framework import check, check_equal, run_tests, testblocks, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
PRUNED_ERROR = "Block not available (pruned data)"
# Blocks of about 970,000 bytes (vesk-testblocks pad): past the fork-era chain's 180 MiB of block
# and undo files, 1,150 of them take the store far enough over the 945 MiB target that its first
# two files go, the second holding the add issue and the candy.
PAD_BLOCKS = 1150
# Blocks may be at most two hours ahead of the node's clock.
MAX_FUTURE = 7200
EXTRAS = itertools.count(1)


def mine_and_hand_on(archive, follower, what, txs_hex=()):
    """One block on the archive node, then handed to the follower; its height."""
    result = submit_block(archive, list(txs_hex), next(EXTRAS))
    check(result is None, "the archive node's answer to the block of %s: %r" % (what, result))
    best = archive.rpc("getbestblockhash")
    answer = follower.rpc("submitblock", [archive.rpc("getblock", [best, False])])
    check_equal((follower.rpc("getbestblockhash"), answer), (best, None),
                "the second node's tip and answer after the block of %s" % what)
    return archive.rpc("getblockcount")


def fork_chain_and_pruned(ctx):
    """The fork-era chain and its data directory of prune mode (which keeps no transaction index);
    None where the build cannot prepare them."""
    chain = fork_chain(ctx)
    # A build that can prepare the chain can prepare its pruned data directory too.
    return None if chain is None else (chain, ForkChain(ctx, pruned=True))


def check_same_chain(archive, follower, when):
    """The follower has the archive node's tip and set of unspent outputs."""
    check_equal(follower.rpc("getbestblockhash"), archive.rpc("getbestblockhash"), "the second node's tip %s" % when)
    check_equal(follower.rpc("gettxoutsetinfo")["hash_serialized"], archive.rpc("gettxoutsetinfo")["hash_serialized"],
                "hash of the unspent outputs %s" % when)


def test_a_pruned_node_follows_add_issues_and_claims_of_pruned_blocks(ctx):
    chains = fork_chain_and_pruned(ctx)
    if chains is None:
        return
    chain, pruned_chain = chains
    admin = read_test_keys()["appadmin"][0]
    asset = chain.manifest["asset"]
    asset_id = asset["assetId"]
    candy_script = bytes.fromhex(testblocks(ctx, "candyaddress")[1])
    archive = chain.add_node(ctx).start(QUIET + ["-debug=asset"])
    pruned = pruned_chain.add_node(ctx).start(QUIET + PRUNE_ARGS)
    check_equal(pruned.rpc("getblockchaininfo")["pruned"], True, "the second node prunes")
    check_equal(pruned.rpc("getbestblockhash"), archive.rpc("getbestblockhash"), "the two nodes' first tip")
    # Nothing is pruned yet: the carried candy tables are rebuilt up to the tip from the kept blocks.
    check_equal(pruned.rpc("resetcandyheight"), True, "resetcandyheight before pruning")

    def mine(what, txs_hex=()):
        return mine_and_hand_on(archive, pruned, what, txs_hex)

    def add_issue(funds, amount):
        value = coin_value(archive, *funds)
        return signed(archive, [funds], [output(amount, admin.script, payload(ctx, "add", asset_id, amount)),
                                         output(value - FEE, admin.script)], admin)

    # The first add issue, then the candy from the issue's output; the rest of the asset comes
    # back as change, the fee from the coin change of the add issue.
    first_add = add_issue((asset["txid"], 2), 5 * 10**12)
    add_height = mine("the first add issue", [first_add])
    funds = (txid_of(archive, first_add), 1)
    value = coin_value(archive, *funds)
    put_hex = signed(archive, [(asset["txid"], asset["vout"]), funds],
                     [output(CANDY_AMOUNT, candy_script, payload(ctx, "putcandy", asset_id, CANDY_AMOUNT, CANDY_MONTHS)),
                      output(asset["amount"] - CANDY_AMOUNT, admin.script,
                             payload(ctx, "change", asset_id, asset["amount"] - CANDY_AMOUNT)),
                      output(value - FEE, admin.script)], admin)
    candy_height = mine("the candy", [put_hex])
    put_txid = txid_of(archive, put_hex)
    # A coin anyone can spend starts the padding's chain of spends.
    funds = (put_txid, 2)
    value = coin_value(archive, *funds)
    pad_hex = signed(archive, [funds], [output(0, b"\x51"), output(value - FEE, admin.script)], admin)
    pad_height = mine("the padding's first coin", [pad_hex])
    pad_txid = txid_of(archive, pad_hex)
    funds = (pad_txid, 1)

    tip = archive.rpc("getblock", [archive.rpc("getbestblockhash")])
    check(tip["time"] + 150 * PAD_BLOCKS < time.time() + MAX_FUTURE, "the padding's last block time lies too far ahead")
    path = os.path.join(ctx.tmpdir, "padding.dat")
    pad_tip = testblocks(ctx, "pad", path, tip["hash"], tip["height"], tip["time"], PAD_BLOCKS, pad_txid)[0]
    for node, args in ((archive, QUIET + ["-debug=asset"]), (pruned, QUIET + PRUNE_ARGS)):
        node.stop()
        node.start(args + ["-loadblock=" + path])
    for node in (archive, pruned):
        wait_until("the padding imported", lambda: node.rpc("getblockcount") >= tip["height"] + PAD_BLOCKS, timeout=600)
        check_equal(node.rpc("getbestblockhash"), pad_tip, "tip after the padding")
    os.remove(path)

    # The blocks of the first add issue, of the candy and of the padding's first coin are gone
    # from the pruned node.
    prune_height = pruned.rpc("getblockchaininfo")["pruneheight"]
    check(prune_height > pad_height, "prune height %d, padding's first coin at %d" % (prune_height, pad_height))
    for height in (add_height, candy_height, pad_height):
        _, error = pruned.rpc_call("getblock", [pruned.rpc("getblockhash", [height])])
        check(error is not None and error["message"] == PRUNED_ERROR, "block %d on the pruned node: %r" % (height, error))

    # The second add issue's limit counts the first; the pruned node cannot read that one's block.
    second_add = add_issue(funds, 7 * 10**12)
    mine("the second add issue", [second_add])
    funds = (txid_of(archive, second_add), 1)

    # The claim, of the share the archive node's pool tells.
    check(archive.rpc("getblockcount") >= candy_height + CLAIM_WAIT, "the claim window is open")
    claim_hex = share_claim(ctx, archive, admin, asset_id, funds, (put_txid, 0), candy_height)
    mine("the claim", [claim_hex])

    check_same_chain(archive, pruned, "after the claim")
    claimed = archive.rpc("getrawtransaction", [txid_of(archive, claim_hex), 1])
    check_equal(claimed.get("height"), archive.rpc("getblockcount"), "the claim's height on the archive node")

    # The blocks to rebuild the carried candy tables from are gone: the reset is refused with the
    # height the node could rebuild from, and its tables stay as they were.
    result, error = pruned.rpc_call("resetcandyheight", [])
    prune_height = pruned.rpc("getblockchaininfo")["pruneheight"]
    check_equal((result, error and error["code"], error and error["message"]),
                (None, -32603, "Cannot reset the candy tables on this pruned node: rebuilding them from height %d needs "
                 "blocks and undo data that it keeps only from height %d" % (FORK_HEIGHT, prune_height)),
                "resetcandyheight after pruning")
    check_same_chain(archive, pruned, "after the refused reset")

    # The candy tables had not yet written the second add issue and the claim: a restart reads
    # their blocks again, and the padding's first coin, which the second add issue spent in full,
    # lay in a deleted block.
    pruned.stop()
    pruned.start(QUIET + PRUNE_ARGS)
    check_same_chain(archive, pruned, "after the restart")
    pruned.stop()
    archive.stop()


if __name__ == "__main__":
    run_tests(dict(globals()))
