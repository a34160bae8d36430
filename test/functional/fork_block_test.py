"""The fork's first block on a node whose chain ends just below it: the block with any version
but the one its parent calls for is refused ("high-hash") and the tip stays; the generated block,
with that version, is taken and the node stands on it."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import FORK_HEIGHT, IMPORT_TIMEOUT, ForkChain, Skipped  # noqa: E402
from test_framework import check, check_equal, run_tests, run_to_end  # noqa: E402


def read_records(path, count):
    """The first count framed records of a block file (magic, length, block), as raw blocks."""
    blocks = []
    with open(path, "rb") as f:
        while len(blocks) < count:
            head = f.read(8)
            check(len(head) == 8, "the chain file ends after %d blocks" % len(blocks))
            (size,) = struct.unpack("<I", head[4:])
            blocks.append(head + f.read(size))
    return blocks


def test_fork_block_only_with_the_version_its_parent_calls_for(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    fork = chain.manifest["fork"]
    records = read_records(chain.block_file, FORK_HEIGHT)
    # The chain file cut below the fork height, imported on its own: the fork block is new to the node.
    cut = os.path.join(ctx.tmpdir, "cut.dat")
    with open(cut, "wb") as f:
        f.writelines(records[:-1])
    raw = records[-1][8:]
    del records
    node = ctx.add_node()
    run_to_end(node, ["-loadblock=" + cut, "-checkblockindex=0"], timeout=IMPORT_TIMEOUT)
    os.remove(cut)
    node.start(["-checkblockindex=0"])
    parent = node.rpc("getbestblockhash")
    check_equal(node.rpc("getblockcount"), FORK_HEIGHT - 1, "height of the cut chain")

    # On the parent "testdummy" (bit 28) and "csv" (bit 0) are started; "zom0001" (bit 1) is
    # started too but waits for an upgraded payee, which no node has for this height.
    states = {d["id"]: d["status"] for d in node.rpc("getblockchaininfo")["bip9_softforks"]}
    check_equal(states, {"csv": "started", "zom0001": "started"}, "deployments on the parent")
    version = struct.unpack("<i", raw[:4])[0]
    check_equal(version, 0x30000001, "version of the generated fork block")

    for other in (0x20000000, 0x30000003, 0x30000000, version + 0x100):
        block = struct.pack("<i", other) + raw[4:]
        check_equal(node.rpc("submitblock", [block.hex()]), "high-hash", "fork block with version %#x" % other)
        check_equal(node.rpc("getbestblockhash"), parent, "tip after the fork block with version %#x" % other)
    check_equal(node.rpc("submitblock", [raw.hex()]), None, "the generated fork block")
    check_equal(node.rpc("getbestblockhash"), fork["hash"], "tip after the generated fork block")
    node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="it imports 807,084 blocks itself")
