"""The chain state at start-up: the genesis block on an empty data directory, blocks imported
from a file with -loadblock, rebuilt by -reindex and -reindex-chainstate to the same tip and
unspent outputs, a missing block file refused, a fatal error during an import reported in the
exit status, kill -9 during an import survived, and a chain state stored above a block that
invalidateblock marked taken back to the block's parent."""

import os
import random
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import (TestFailure, chain_state, check, check_equal, run_tests, run_to_end,  # noqa: E402
                            strip_timestamp, testblocks)

REGTEST_MESSAGE_START = bytes([0x42, 0x49, 0x4E, 0xAA])



def block_file(ctx, blocks, spends):
    path = os.path.join(ctx.tmpdir, "blocks-%d-%d.dat" % (blocks, spends))
    if not os.path.exists(path):
        testblocks(ctx, "make", path, blocks, spends)
    return path




def test_empty_directory_stores_the_genesis_block(ctx):
    node = ctx.add_node()
    node.start()
    node.stop()
    lines = [strip_timestamp(l) for l in node.log_lines()]
    check("Initializing databases..." in lines, "no 'Initializing databases...'")
    with open(os.path.join(node.chain_dir(), "blocks", "blk00000.dat"), "rb") as f:
        head = f.read(8)
    check_equal(head[:4], REGTEST_MESSAGE_START, "message start of the first record")
    size = int.from_bytes(head[4:], "little")
    check(80 < size < 1000, "size of the genesis record: %d" % size)
    tips = [l for l in lines if l.startswith("UpdateTip: new best=") and " height=0 " in l]
    check_equal(len(tips), 1, "genesis tip lines")
    # The second start finds it and writes nothing new.
    node.start()
    node.stop()
    check("Initializing databases..." not in [strip_timestamp(l) for l in node.log_lines()[len(lines):]],
          "the second start initialised the databases again")


def test_reindex_rebuilds_the_same_chain(ctx):
    path = block_file(ctx, 400, 8)
    expected_tip = testblocks(ctx, "make", os.path.join(ctx.tmpdir, "again.dat"), 400, 8)[0]
    node = ctx.add_node()
    lines = run_to_end(node, ["-loadblock=" + path, "-debug=mempool"])
    check(any(l.startswith("Loaded 400 blocks from external file in ") for l in lines), "no import line")
    # Regtest checks the pool after every new tip by default; a failed check would stop the node.
    checks = sum(1 for l in lines if l.startswith("Checking mempool with "))
    check(checks >= 400, "pool checks after the tips: %d" % checks)
    reference = chain_state(ctx, node)
    check_equal(reference[0], expected_tip, "tip after the import")

    for option in ("-reindex", "-reindex-chainstate"):
        lines = run_to_end(node, [option])
        check_equal(chain_state(ctx, node), reference, "tip and unspent outputs after %s" % option)
        if option == "-reindex":
            check("Reindexing finished" in lines, "no 'Reindexing finished'")
    # A plain start verifies the rebuilt chain and keeps it.
    node.start()
    node.stop()
    check(any("No coin database inconsistencies in last 289 blocks" in l for l in node.log_lines()), "no verification line")
    check_equal(chain_state(ctx, node), reference, "tip and unspent outputs after a plain start")


def test_a_missing_block_file_refuses_the_start(ctx):
    node = ctx.add_node()
    run_to_end(node, ["-loadblock=" + block_file(ctx, 400, 8)])
    os.remove(os.path.join(node.chain_dir(), "blocks", "blk00000.dat"))
    offset = len(node.log_lines())
    node.start(wait=False)
    check(node.wait_exit() != 0, "a start without its block file succeeded")
    lines = [strip_timestamp(l) for l in node.log_lines()[offset:]]
    check("Checking all blk files are present..." in lines, "no presence check")
    after = lines[lines.index("Checking all blk files are present..."):]
    check("Error loading block database" in after, "the load error did not follow the check: %r" % after[:5])
    check(not any("Done loading" in l for l in lines), "start-up went on")


def test_a_fatal_error_during_the_import_ends_with_a_failure_status(ctx):
    node = ctx.add_node()
    # A folder where the first undo file belongs: the genesis block has no undo data, so the
    # start passes, and connecting the first imported block cannot write its undo data.
    os.makedirs(os.path.join(node.chain_dir(), "blocks", "rev00000.dat"))
    node.start(["-loadblock=" + block_file(ctx, 400, 8), "-stopafterblockimport"], wait=False)
    code = node.wait_exit(timeout=120)
    lines = [strip_timestamp(l) for l in node.log_lines()]
    check(any(l.startswith("*** ") for l in lines), "no fatal error: %r" % lines[-8:])
    check(code != 0, "exit code %d after a fatal error" % code)


def test_kill_during_import_recovers(ctx):
    path = block_file(ctx, 2000, 10)
    # Twenty-one imports of 2,000 blocks: the index walk after every block (regtest's default)
    # would make them quadratic, and what is tested here is the recovery, not the index.
    load = ["-loadblock=" + path, "-checkblockindex=0"]
    reference_node = ctx.add_node()
    run_to_end(reference_node, load)
    reference = chain_state(ctx, reference_node)

    node = ctx.add_node()
    rng = random.Random(20)
    for round_number in range(20):
        node.start(load, wait=False)
        time.sleep(rng.uniform(0.1, 2.5))
        node.process.kill()
        node.process.wait()
        node.kill()
        # Every restart must load what the killed run left; the import goes on from there.
        lines = run_to_end(node, load)
        state = chain_state(ctx, node)
        if state != reference:
            raise TestFailure("round %d: %r after the restart, expected %r; last lines %r" %
                              (round_number, state, reference, lines[-8:]))


def stop_after_invalidation(node, hashes):
    node.rpc("invalidateblock", [hashes[11]])
    node.kill()


def stop_between_the_index_and_the_coins(node, hashes):
    # The index is written before the coins: a stop between the two leaves the marks on disk and
    # the coins still at the old tip. The coins written at the tip stand in for the unwritten ones.
    chainstate = os.path.join(node.chain_dir(), "chainstate")
    node.stop()
    shutil.copytree(chainstate, chainstate + ".tip")
    node.start()
    node.rpc("invalidateblock", [hashes[11]])
    node.stop()
    shutil.rmtree(chainstate)
    os.rename(chainstate + ".tip", chainstate)


def test_a_chain_state_stored_above_an_invalidated_block_goes_back_to_its_parent(ctx):
    cases = [("a kill right after invalidateblock", stop_after_invalidation),
             ("a stop between the marks and the coins", stop_between_the_index_and_the_coins)]
    for what, stop in cases:
        node = ctx.add_node()
        node.start()
        node.rpc("generate", [20])
        hashes = [node.rpc("getblockhash", [h]) for h in range(21)]
        # gettxoutsetinfo writes the coins: the chain state on disk now lies above block 11.
        tip_coins = node.rpc("gettxoutsetinfo")["hash_serialized"]
        node.rpc("invalidateblock", [hashes[11]])
        parent_coins = node.rpc("gettxoutsetinfo")["hash_serialized"]
        node.rpc("reconsiderblock", [hashes[11]])
        check_equal(node.rpc("getbestblockhash"), hashes[20], "%s: tip after reconsiderblock" % what)
        node.rpc("gettxoutsetinfo")

        stop(node, hashes)
        node.start()
        check_equal(node.rpc("getbestblockhash"), hashes[10], "%s: tip after the restart" % what)
        check_equal(node.rpc("gettxoutsetinfo")["hash_serialized"], parent_coins, "%s: coins after the restart" % what)
        check_equal(node.rpc("getblock", [hashes[20]])["confirmations"], -1, "%s: the marked branch" % what)
        # The mark's way back, cut off the same way, keeps the reconsidered chain.
        node.rpc("reconsiderblock", [hashes[11]])
        node.kill()
        node.start()
        check_equal(node.rpc("getbestblockhash"), hashes[20], "%s: tip after reconsiderblock and a kill" % what)
        check_equal(node.rpc("gettxoutsetinfo")["hash_serialized"], tip_coins, "%s: coins after reconsiderblock" % what)
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
