"""The VPOS-era chain imported: a node reaches its tip, and the first VPOS block carries no proof
of work (bits 0) but a coinbase signed by the masternode the
selection named, which the VPOS check verifies: the same block with its bits set or its signature
damaged is refused with that check's reason. The payee records and their start height are on disk."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import hash160  # noqa: E402
from forkchain import PAYEE_START_HEIGHT, VPOS_HEIGHT, VPOS_TIP_HEIGHT, Skipped, directory_size, vpos_chain  # noqa: E402
from mnnetwork import masternode_key  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from test_framework import check, check_equal, run_tests, skip_script, testblocks, wait_until  # noqa: E402
from vposnetwork import deliver_block, vpos_block  # noqa: E402

# The activation time a producer writes must exceed three days.
SELECTABLE_AGE = 259200
# Default reserve, tag, version, key id, signature.
RECORD_SIZE = 4 + 4 + 2 + 20 + 65


def producer_record(node, block):
    """The reserve of the block's coinbase output 0, as the node's coins hold it."""
    out = node.rpc("gettxout", [block["tx"][0], 0])
    check(out is not None, "the coinbase of block %d has no unspent output 0" % block["height"])
    return bytes.fromhex(out["reserve"])


def test_imported_node_stands_on_the_vpos_era(ctx):
    started = time.monotonic()
    try:
        chain = vpos_chain(ctx)
    except Skipped as e:
        skip_script(str(e))
    print("vpos chain: %.0f s to prepare (%s), data directory %.0f MB, block file %.0f MB"
          % (time.monotonic() - started, ", ".join("%s %.0f s" % kv for kv in chain.timings.items()) or "cached",
             directory_size(chain.datadir) / 1e6, os.path.getsize(chain.block_file) / 1e6))
    vpos = chain.manifest["vpos"]
    first = vpos["blocks"][0]
    check_equal(first["height"], VPOS_HEIGHT, "height of the first produced block")

    node = chain.add_node(ctx)
    node.start()
    check_equal(node.rpc("getblockcount"), VPOS_TIP_HEIGHT, "height after the import")
    check_equal(node.rpc("getbestblockhash"), chain.manifest["tip"]["hash"], "tip after the import")

    last_pow = node.rpc("getblock", [node.rpc("getblockhash", [VPOS_HEIGHT - 1])])
    check_equal(last_pow["bits"], "207fffff", "bits of the last proof-of-work block")
    for produced in vpos["blocks"]:
        block = node.rpc("getblock", [produced["hash"]])
        check_equal(block["height"], produced["height"], "height of produced block %s" % produced["hash"])
        check_equal(block["bits"], "00000000", "bits of VPOS block %d" % produced["height"])
        check(block["nonce"] > SELECTABLE_AGE, "activation time %d of block %d" % (block["nonce"], produced["height"]))
        record = producer_record(node, block)
        check_equal(len(record), RECORD_SIZE, "size of the producer record of block %d" % produced["height"])
        check_equal((record[:4], record[4:8], record[8:10]), (b"vesk", b"vpos", b"\x01\x00"),
                    "head of the producer record of block %d" % produced["height"])
        # The key id is the test network's masternode key of the producer the loop named.
        check_equal(record[10:30], hash160(masternode_key(produced["masternode"]).pubkey),
                    "producer key of block %d" % produced["height"])
        check_equal(record[10:30][::-1].hex(), produced["keyid"], "key id of block %d" % produced["height"])
    # Two loops: the first from the block before the VPOS start, the next from the ninth after it.
    check(len({b["keyid"] for b in vpos["blocks"]}) >= 3, "fewer than three producers in the era's first blocks")

    # The VPOS check, not a proof of work, decides on these heights: the next block with
    # proof-of-work bits is refused for them, with a damaged signature for that, and signed as
    # test masternode 0's producer signs it the node takes it (no loop is known yet).
    keys = read_test_keys()["masternode"]
    height, block = vpos_block(ctx, node, masternode_key(0), keys[0].script, keys[1].script)
    check_equal(height, VPOS_TIP_HEIGHT + 1, "height of the next block")
    with_bits = bytearray(block)
    with_bits[72:76] = bytes.fromhex("207fffff")[::-1]
    check_equal(deliver_block(node, bytes(with_bits)), "bad-nBits", "the next block with proof-of-work bits")
    damaged = bytearray(block)
    at = bytes(block).find(b"vpos")
    check(at > 80, "no producer record in the signed block")
    # Past the tag, the version and the key id: the signature.
    damaged[at + 26 + 10] ^= 0x01
    check_equal(deliver_block(node, bytes(damaged)), "bad-signature", "the next block with a damaged signature")
    check_equal(node.rpc("getblockcount"), VPOS_TIP_HEIGHT, "height after the refused blocks")
    check_equal(node.rpc_call("submitblock", [block.hex()])[1]["message"], "VPOS does not support mining",
                "submitblock in the VPOS era")
    check_equal(deliver_block(node, block, timeout=3), None, "the next block, signed")
    wait_until("the node takes the signed block", lambda: node.rpc("getblockcount") == height, 30)
    node.stop()

    # Block connection kept a payee record per test masternode, from the recording height on.
    check_equal(testblocks(ctx, "vposstate", node.chain_dir()), [str(PAYEE_START_HEIGHT), str(len(vpos["payees"]))],
                "payee state after the import")
    check_equal(len(vpos["payees"]), 6, "payee records of the generated chain")


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="it imports 1,092,842 blocks")
