"""Masternodes producing the VPOS era's blocks on real nodes (six -masternode nodes with wallets and
two plain nodes, on the VPOS-era chain):

- over two loops every block comes from the producer the selection of every node named for its
  slot (the block's producer record against the logged loop), every node holds the same chain,
  and each selected masternode produced in its loop;
- a block signed by a masternode outside the loop is refused by every node with the VPOS check's
  reason;
- a plain node and a producing masternode restarted in the middle of a loop read the payee
  records and their start height from disk, select the next loop as the others do, and the
  masternode produces in its next slot;
- a selected masternode that is stopped misses its slot: the next producer fills the next one and
  the next loop goes on without it.

The times from each slot's start until every node has its block are printed."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size, header_bytes, push_int  # noqa: E402
from forkchain import PAYEE_START_HEIGHT, PROTOCOL_V1_HEIGHT, VPOS_LOOP_LENGTH, Skipped  # noqa: E402
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from mnnetwork import SANITIZER_SKIP, STARTED, TestKey, past_the_chain_wait  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, skip_script, strip_timestamp, wait_until  # noqa: E402
from vposnetwork import (ADJACENT_SECONDS, SLOT_SECONDS, SELF_LINE, coinbase_split, deliver_block, loop_at,  # noqa: E402
                         producer, start_vpos_network, vpos_sign)

# Four slots a block may be late or missing before a wait gives up (a bound on a hang).
SLOT_GRACE = 4 * SLOT_SECONDS
OUTSIDER = TestKey(0x6d6e01 + 50)
OUTSIDER_REASON = "the keyID in out.vReserve is not equal to the keyid of the index master node"


class Watch:
    """Follows the chain tip of every node and notes when each height was on all of them."""

    def __init__(self, net):
        self.net = net
        self.on_all = {}

    def until(self, height, nodes=None, timeout=None):
        nodes = nodes or [n for n in self.net.all if n.is_running()]
        start = self.net.hub.rpc("getblockcount")
        deadline = time.monotonic() + (timeout or (height - start + 2) * SLOT_SECONDS + SLOT_GRACE)
        while True:
            counts = [n.rpc("getblockcount") for n in nodes]
            low = min(counts)
            now = time.time()
            for h in range(max(self.on_all, default=start) + 1, low + 1):
                self.on_all.setdefault(h, now)
            if low >= height:
                return
            if time.monotonic() > deadline:
                raise TestFailure("the nodes stand at %r, not yet at height %d" % (counts, height))
            time.sleep(0.1)


def block_at(node, height):
    return node.rpc("getblock", [node.rpc("getblockhash", [height])])


def check_same_chain(net, low, high, nodes=None):
    nodes = nodes or [n for n in net.all if n.is_running()]
    for h in range(low, high + 1):
        hashes = {n.rpc("getblockhash", [h]) for n in nodes}
        check_equal(len(hashes), 1, "blocks the nodes hold at height %d" % h)


def check_blocks_follow_the_loops(net, low, high, nodes=None):
    """Each block in low..high from the producer its slot names in the loop every node selected;
    answers {height: (loop, slot, keyid)}."""
    nodes = nodes or [n for n in net.all if n.is_running()]
    found = {}
    for h in range(low, high + 1):
        block = block_at(net.hub, h)
        loop = loop_at(net.hub, h)
        for node in nodes:
            check_equal(loop_at(node, h).key(), loop.key(), "node%d's loop for height %d" % (node.index, h))
        slot, index = loop.slot_of(block["time"])
        keyid = producer(net.hub, block["hash"])
        named = by_collateral(net, loop.producers[index])
        check_equal(keyid, key_id(named.key), "producer of block %d (slot %d, index %d)" % (h, slot, index))
        found[h] = (loop, slot, named)
    return found


def key_id(key):
    """The key id as the node prints it."""
    return key.keyhash[::-1].hex()


def by_collateral(net, collateral_id):
    for mn in net.entries:
        if key_id(mn.collateral_key) == collateral_id:
            return mn
    raise TestFailure("no test masternode has the collateral key id %s" % collateral_id)


def masternode_of(net, keyid):
    for mn in net.entries:
        if key_id(mn.key) == keyid:
            return mn
    raise TestFailure("no test masternode has key id %s" % keyid)


def produced_lines(node, height):
    return [l for l in node.log_lines() if SELF_LINE.search(strip_timestamp(l)) and
            int(SELF_LINE.search(strip_timestamp(l)).group(2)) == height]


def outsider_block(net):
    """A block on the hub's tip in the current slot, signed by a key no masternode of the list has."""
    hub = net.hub
    parent = block_at(hub, hub.rpc("getblockcount"))
    height = parent["height"] + 1
    reward, _ = coinbase_split(hub, parent)
    coinbase = tx_bytes(103, [("00" * 32, 0xFFFFFFFF, push_int(height) + b"\x00")], [out_bytes(reward, OUTSIDER.script)])
    # As soon after its parent as a VPOS block may come: within the minute a block may lie ahead.
    when = parent["time"] + ADJACENT_SECONDS + 2
    nonce = (height - PROTOCOL_V1_HEIGHT) * SLOT_SECONDS
    block = header_bytes(0x20000000, parent["hash"], b"\0" * 32, when, "00000000", nonce) + compact_size(1) + coinbase
    return vpos_sign(net.ctx, height, OUTSIDER, block)


def restart(net, node):
    since = len(node.log_lines())
    args = node.extra
    node.stop()
    node.start(args, wait=False)
    node.wait_rpc_ready(timeout=180)
    return since


def test_masternodes_produce_the_vpos_era(ctx):
    try:
        net = start_vpos_network(ctx, 6, 2)
    except Skipped as e:
        skip_script(str(e))
    watch = Watch(net)
    first = net.first_height
    pools = {mn.node.index: mn.node.rpc("getinfo")["keypoolsize"] for mn in net.entries}
    print("network of %d masternodes and %d plain nodes; first loop at %d" % (len(net.entries), len(net.plain), first))

    # Two loops after the network's first block.
    watch.until(first + 2 * VPOS_LOOP_LENGTH)
    check_same_chain(net, first, first + 2 * VPOS_LOOP_LENGTH)
    found = check_blocks_follow_the_loops(net, first + 1, first + 2 * VPOS_LOOP_LENGTH)
    for start in (first, first + VPOS_LOOP_LENGTH):
        loop = loop_at(net.hub, start + 1)
        made = {key_id(found[h][2].collateral_key) for h in range(start + 1, start + VPOS_LOOP_LENGTH + 1)}
        check_equal(made, set(loop.producers), "producers of the loop selected at %d" % start)
        print("loop at %d: %d producers, %d blocks" % (start, len(loop.producers), VPOS_LOOP_LENGTH))
    for h in range(first + 1, first + 2 * VPOS_LOOP_LENGTH + 1):
        made_by = found[h][2].node
        check(produced_lines(made_by, h), "node%d did not log producing block %d" % (made_by.index, h))
    delays = []
    for h in range(first + 1, first + 2 * VPOS_LOOP_LENGTH + 1):
        loop, slot = found[h][0], found[h][1]
        if h in watch.on_all:
            delays.append(watch.on_all[h] - (loop.start + loop.push + (slot + 1) * SLOT_SECONDS))
    print("slot start to the block on every node, %d blocks: min %.2f s, median %.2f s, max %.2f s"
          % (len(delays), min(delays), statistics.median(delays), max(delays)))

    # What a produced block pays the producer's own wallet: its coinbase pays the collateral key,
    # which the masternode's wallet does not hold; the key pool is shown beside it.
    for h in (first + 1, first + 2):
        block = block_at(net.hub, h)
        made_by = found[h][2]
        paid = net.hub.rpc("gettxout", [block["tx"][0], 0])["scriptPubKey"]["addresses"][0]
        check_equal(paid, made_by.collateral_key.address, "the address block %d pays its producer at" % h)
        mine = made_by.node.rpc("validateaddress", [paid]).get("ismine")
        print("block %d: node%d's coinbase pays %s (ismine %s); its key pool %d before the era's blocks, %d now"
              % (h, made_by.node.index, paid, mine, pools[made_by.node.index], made_by.node.rpc("getinfo")["keypoolsize"]))

    # A block signed outside the loop: every node refuses it with the check's reason.
    block = outsider_block(net)
    for node in net.all:
        since = len(node.log_lines())
        check_equal(deliver_block(node, block), "bad-blockaddress", "node%d, a block of an outsider" % node.index)
        check(any(OUTSIDER_REASON in l for l in node.log_lines()[since:]), "node%d logged no refusal" % node.index)

    # Restarts in the middle of a loop: the plain node that is not the hub, and the masternode
    # that produced the last block.
    height = net.hub.rpc("getblockcount")
    plain = net.plain[1]
    mn = masternode_of(net, producer(net.hub, net.hub.rpc("getbestblockhash")))
    since = {plain.index: restart(net, plain), mn.node.index: restart(net, mn.node)}
    for node in (plain, mn.node):
        lines = [strip_timestamp(l) for l in node.log_lines()[since[node.index]:]]
        check("VPOS_Message:loaded masternode payees:6,local start save payee height:%d" % PAYEE_START_HEIGHT in lines,
              "node%d did not load the payee state from disk" % node.index)
        past_the_chain_wait(node)
        wait_until("node%d's sync finished" % node.index, lambda n=node: n.rpc("mnsync", ["status"])["AssetID"] == 999, 120)
    mn.node.wait_for_log(STARTED, since=since[mn.node.index], timeout=120)
    # The first loop selected after both are back.
    next_loop = (net.hub.rpc("getblockcount") // VPOS_LOOP_LENGTH + 1) * VPOS_LOOP_LENGTH
    watch.until(next_loop + VPOS_LOOP_LENGTH)
    check_same_chain(net, height, next_loop + VPOS_LOOP_LENGTH)
    again = check_blocks_follow_the_loops(net, next_loop + 1, next_loop + VPOS_LOOP_LENGTH)
    mine = [h for h, (_, _, made) in again.items() if made is mn]
    loop = loop_at(net.hub, next_loop + 1)
    if key_id(mn.collateral_key) in loop.producers:
        check(mine, "the restarted masternode produced nothing in the loop at %d" % next_loop)
        check(produced_lines(mn.node, mine[0]), "the restarted masternode did not log producing block %d" % mine[0])
        print("the restarted masternode node%d produced block %d in the loop at %d" % (mn.node.index, mine[0], next_loop))
    else:
        print("the restarted masternode node%d was not selected in the loop at %d" % (mn.node.index, next_loop))

    # A selected masternode stopped: its slot stays empty, the next producer fills the next one.
    height = net.hub.rpc("getblockcount")
    loop = loop_at(net.hub, height + 1)
    stopped = by_collateral(net, loop.producers[0])
    stopped.node.stop()
    running = [n for n in net.all if n.is_running()]
    next_loop = (height // VPOS_LOOP_LENGTH + 1) * VPOS_LOOP_LENGTH
    watch.until(next_loop + VPOS_LOOP_LENGTH, nodes=running, timeout=3 * VPOS_LOOP_LENGTH * SLOT_SECONDS)
    check_same_chain(net, height, next_loop + VPOS_LOOP_LENGTH, nodes=running)
    after = check_blocks_follow_the_loops(net, height + 1, next_loop + VPOS_LOOP_LENGTH, nodes=running)
    gone = key_id(stopped.collateral_key)
    check(all(made is not stopped for (_, _, made) in after.values()), "a block of the stopped masternode")
    # Its slots passed without a block: the slots of consecutive blocks skip them.
    skipped = 0
    for h in range(height + 2, next_loop + VPOS_LOOP_LENGTH + 1):
        loop_h, slot_h, _ = after[h]
        prev_loop, prev_slot, _ = after[h - 1]
        if loop_h.key() == prev_loop.key():
            for s in range(prev_slot + 1, slot_h):
                check_equal(loop_h.producers[s % len(loop_h.producers)], gone, "the producer of empty slot %d" % s)
                skipped += 1
    check(skipped >= 1, "no slot was left empty")
    print("the stopped masternode left %d slots empty" % skipped)
    net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
