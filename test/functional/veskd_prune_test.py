"""Prune mode on real nodes: -prune's checks at start-up; old block and undo files deleted once
the files pass the target, both by the start-up step and while blocks arrive, only files wholly
below the last 288 blocks; the tip still served over RPC and to a peer while a pruned block is
refused; and what a restart of a pruned data directory does."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from p2p_relay_test import RawPeer  # noqa: E402
from rpc_chain_commands_test import check_error, rest  # noqa: E402
from test_framework import check, check_equal, run_tests, strip_timestamp, wait_until  # noqa: E402
from veskd_chainstate_test import REGTEST_MESSAGE_START, chain_state, testblocks  # noqa: E402

TARGET_MIB = 945
MIB = 1 << 20
# Coinbase padding that keeps a block just under the 1,000,000-byte limit: about 135 blocks
# fill a 128 MiB block file, so 1200 blocks cross the smallest target.
PAD_BYTES = 990000
FIRST_PART = 1100
ALL_BLOCKS = 1200
PRUNE = ["-prune=%d" % TARGET_MIB, "-txindex=0"]
PRUNED_ERROR = "Block not available (pruned data)"
MSG_BLOCK = 2
PROTOCOL_VERSION = 70210


def split_block_file(path, count):
    """Moves the records after the first count of path into a second file; answers its path."""
    offset = 0
    with open(path, "rb") as f:
        for _ in range(count):
            f.seek(offset)
            head = f.read(8)
            check_equal(head[:4], REGTEST_MESSAGE_START, "message start of record at %d" % offset)
            offset += 8 + int.from_bytes(head[4:], "little")
        f.seek(offset)
        rest = f.read()
    second = path + ".rest"
    with open(second, "wb") as out:
        out.write(rest)
    os.truncate(path, offset)
    return second


def records_in(path):
    """Blocks stored in a block file; the zeroed room reserved after the last one ends the walk."""
    count = 0
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8 or head[:4] != REGTEST_MESSAGE_START:
                return count
            f.seek(int.from_bytes(head[4:], "little"), os.SEEK_CUR)
            count += 1


def store(node):
    """{file name: size} of the node's block and undo files."""
    folder = os.path.join(node.chain_dir(), "blocks")
    return {name: os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)
            if name.endswith(".dat") and name[:3] in ("blk", "rev")}


def run_lines(node, since):
    return [strip_timestamp(line) for line in node.log_lines()[since:]]


def wait_height(node, height, timeout=240):
    wait_until("height %d" % height, lambda: node.rpc("getblockcount") >= height, timeout=timeout)


def answers_before_the_tip(peer, hashes, tip_hash, tip_block_hex):
    """Asks for each hash in a getdata of its own, then for the tip; answers the commands of the
    block and notfound messages that came before the tip's block."""
    for h in hashes + [tip_hash]:
        peer.send("getdata", b"\x01" + MSG_BLOCK.to_bytes(4, "little") + bytes.fromhex(h)[::-1])
    before = []
    while True:
        message = peer.receive()
        check(message is not None, "the node closed the connection")
        command, payload = message
        if command == "block" and payload == bytes.fromhex(tip_block_hex):
            return before
        if command in ("block", "notfound"):
            before.append(command)


def announced_blocks(peer, locator_hashes, count):
    """The block hashes announced in answer to one getblocks from each locator hash in turn, read
    until count have come or a quiet second passes."""
    for h in locator_hashes:
        peer.send("getblocks", PROTOCOL_VERSION.to_bytes(4, "little") + b"\x01" + bytes.fromhex(h)[::-1] + b"\0" * 32)
    hashes = []
    while len(hashes) < count:
        try:
            message = peer.receive(timeout=1 if hashes else 30)
        except AssertionError:
            break
        check(message is not None, "the node closed the connection")
        command, payload = message
        if command != "inv":
            continue
        n, offset = payload[0], 1
        if n == 253:
            n, offset = int.from_bytes(payload[1:3], "little"), 3
        for i in range(n):
            item = payload[offset + 36 * i:offset + 36 * (i + 1)]
            if int.from_bytes(item[:4], "little") == MSG_BLOCK:
                hashes.append(item[4:][::-1].hex())
    return hashes


def test_prune_options_are_checked(ctx):
    datadir = ctx.make_datadir()
    txindex = "Error: Prune mode cannot keep a transaction index: start with -txindex=0."
    for args, message in (
            (["-prune=-1"], "Error: Prune cannot be configured with a negative value."),
            (["-prune=944", "-txindex=0"],
             "Error: Prune configured below the minimum of 945 MiB.  Please use a higher number."),
            (["-prune=945", "-txindex=1"], txindex)):
        code, _, err = ctx.run_veskd(["-datadir=" + datadir, "-regtest"] + args)
        check(code != 0, "veskd %s exited with 0" % " ".join(args))
        check(message in err, "veskd %s: %r not in the error stream %r" % (" ".join(args), message, err))

    # -prune alone turns the transaction index off on a new data directory.
    alone = ctx.add_node().start(["-prune=945"])
    check_equal(alone.rpc("getblockchaininfo")["pruned"], True, "pruned with -prune alone")
    check(any("-prune is set: the transaction index is off" in line for line in alone.log_lines()),
          "no log line for the index turned off")
    alone.stop()

    plain = ctx.add_node().start()
    info = plain.rpc("getblockchaininfo")
    check(info["pruned"] is False and "pruneheight" not in info, "an unpruned node's fields: %r" % info)
    plain.stop()
    # A database made with the transaction index keeps it whatever -txindex says now.
    plain.start(PRUNE, wait=False)
    check(plain.wait_exit() != 0, "prune mode started on a database with a transaction index")
    check("The block database keeps a transaction index, which prune mode cannot keep: restart once with -reindex "
          "and -txindex=0." in plain.stderr_text(), "error stream: %r" % plain.stderr_text())
    plain.start(PRUNE + ["-reindex"])
    check_equal(plain.rpc("getblockchaininfo")["pruned"], True, "pruned after the rebuild")
    plain.stop()

    node = ctx.add_node().start(PRUNE)
    check("Prune configured to target 945MiB on disk for block and undo files." in run_lines(node, 0),
          "no target line")
    info = node.rpc("getblockchaininfo")
    check_equal((info["pruned"], info["pruneheight"]), (True, 0), "pruned and pruneheight of a new pruning node")
    node.stop()


def test_a_pruned_node_deletes_old_files_and_serves_its_tip(ctx):
    path = os.path.join(ctx.tmpdir, "large.dat")
    tip_hash = testblocks(ctx, "make", path, ALL_BLOCKS, 0, PAD_BYTES)[0]
    second_part = split_block_file(path, FIRST_PART)

    # Past the target without prune mode: every file stays.
    node = ctx.add_node()
    node.start(["-loadblock=" + path, "-txindex=0", "-stopafterblockimport"], wait=False)
    check_equal(node.wait_exit(timeout=240), 0, "exit code of the first import")
    os.remove(path)
    files = store(node)
    check("blk00000.dat" in files and "blk00007.dat" in files, "block files after the import: %r" % sorted(files))
    check(sum(files.values()) > (TARGET_MIB + 17) * MIB, "the import did not pass the target: %d bytes" % sum(files.values()))

    # Prune mode: the start-up step deletes the oldest pair, the import a second one.
    node.start(PRUNE + ["-loadblock=" + second_part, "-debug=prune"])
    wait_height(node, ALL_BLOCKS)
    check_equal(node.rpc("getbestblockhash"), tip_hash, "tip after the second import")
    lines = run_lines(node, node.log_offset)
    deleted = [i for i, line in enumerate(lines) if line.startswith("Prune: UnlinkPrunedFiles deleted blk/rev (")]
    check_equal([lines[i][-7:] for i in deleted], ["(00000)", "(00001)"], "deleted pairs")
    import_start = lines.index("import thread start")
    check(deleted[0] < import_start < deleted[1], "file 0 went before the import, file 1 during it")
    check(any(line.startswith("Prune: target=945MiB actual=") for line in lines), "no selection line")

    files = store(node)
    for name in ("blk00000.dat", "rev00000.dat", "blk00001.dat", "rev00001.dat"):
        check(name not in files, "%s is still there" % name)
    check(sum(files.values()) < (TARGET_MIB + 17) * MIB, "%d bytes kept against the target" % sum(files.values()))
    info = node.rpc("getblockchaininfo")
    check_equal(info["pruned"], True, "pruned")
    prune_height = info["pruneheight"]
    # The deleted files held exactly the blocks below the prune height, none of the last 288.
    kept = sum(records_in(os.path.join(node.chain_dir(), "blocks", name)) for name in files if name.startswith("blk"))
    check_equal(kept, ALL_BLOCKS - prune_height + 1, "blocks in the kept files (prune height %d)" % prune_height)
    check(0 < prune_height <= ALL_BLOCKS - 288, "prune height %d" % prune_height)

    pruned = [node.rpc("getblockhash", [h]) for h in (1, prune_height - 1)]
    for h in pruned:
        check_error(node, "getblock", [h], -32603, PRUNED_ERROR)
    check_equal(node.rpc("getblock", [node.rpc("getblockhash", [prune_height])])["height"], prune_height,
                "the lowest kept block")
    tip_hex = node.rpc("getblock", [tip_hash, False])
    check_equal(node.rpc("getblock", [tip_hash])["height"], ALL_BLOCKS, "the tip")

    # A peer asking for pruned blocks gets no answer for them, and the tip's block after them.
    peer = RawPeer(node)
    peer.handshake()
    check_equal(answers_before_the_tip(peer, pruned, tip_hash, tip_hex), [], "answers to the pruned blocks")
    # Listing stops at a block without data: nothing from the genesis block, then the last 100
    # blocks from 100 below the tip.
    recent = [node.rpc("getblockhash", [h]) for h in range(ALL_BLOCKS - 99, ALL_BLOCKS + 1)]
    locators = [node.rpc("getblockhash", [0]), node.rpc("getblockhash", [ALL_BLOCKS - 100])]
    check_equal(announced_blocks(peer, locators, 100), recent, "blocks listed from the genesis block, then near the tip")
    peer.close()
    node.stop()

    # A restart remembers the pruning and deletes nothing more.
    since = len(node.log_lines())
    node.start(PRUNE + ["-checkblocks=300", "-rest"])
    lines = run_lines(node, since)
    check("LoadBlockIndexDB(): Block files have previously been pruned" in lines, "no pruned line at the restart")
    check("Prune: pruned datadir may not have more than 288 blocks; -checkblocks=300 may fail" in lines,
          "no -checkblocks warning")
    check(not any("deleted blk/rev" in line for line in lines), "the restart deleted more files")
    check_error(node, "getblock", [pruned[0]], -32603, PRUNED_ERROR)
    check_equal(node.rpc("getblockchaininfo")["pruneheight"], prune_height, "prune height after the restart")
    status, _, body = rest(node, "/rest/block/%s.json" % pruned[0])
    check_equal((status, body.decode().strip()), (404, pruned[0] + " not available (pruned data)"), "REST pruned block")
    check_equal(rest(node, "/rest/block/%s.hex" % tip_hash)[2].decode().strip(), tip_hex, "REST tip block")
    node.stop()

    # Without prune mode the node would offer blocks it no longer has; a chain state rebuilt from
    # the remaining files would start at the genesis block. Both are refused, the chain state kept.
    for args, message in (
            (["-txindex=0"], "The block files of this data directory have been pruned: start with -prune, or with "
                             "-reindex to fetch the whole chain again."),
            (PRUNE + ["-reindex-chainstate"], "The block files of this data directory have been pruned, so "
                                              "-reindex-chainstate cannot rebuild the chain state from them: use -reindex."),
            (["-txindex=0", "-reindex-chainstate"], "-reindex-chainstate cannot rebuild")):
        node.start(args + ["-stopafterblockimport"], wait=False)
        check(node.wait_exit() != 0, "a pruned data directory started with %s" % " ".join(args))
        check(message in node.stderr_text(), "%s: error stream %r" % (" ".join(args), node.stderr_text()))
        check_equal(chain_state(ctx, node)[0], tip_hash, "best block after the start with %s" % " ".join(args))


if __name__ == "__main__":
    run_tests(globals())
