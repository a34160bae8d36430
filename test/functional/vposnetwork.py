"""A masternode network in the VPOS era, on the VPOS-era chain (forkchain.vpos_chain).

start_vpos_network(ctx, n_masternodes, n_plain) starts the network of mnnetwork.py (the hub, the
plain nodes, -masternode nodes with wallets, the test masternodes announced) on copies of that
chain. Its tip is old and no node has a producer loop yet (the loop of the imported blocks is not
stored), so the harness makes the network's first blocks itself, signed by test masternode 0 as
its producer would sign them (a node without a loop takes a correctly signed block from anyone):
the first takes the nodes out of the initial download, and the one whose height is a multiple of
the loop length, connected once the masternode sync is done, selects the first loop on every
node. From then on the masternodes produce in their slots.

loops(node) gives the loops a node selected, from its log; producer(node, hash) the masternode
key id a VPOS block carries; Loop.slot_of(time) the slot and index the check gives a block time."""

import os
import re
import subprocess
import time

from blockbuilder import compact_size, header_bytes, push_int
from forkchain import PROTOCOL_V1_HEIGHT, VPOS_HEIGHT, VPOS_LOOP_LENGTH, link_datadir, vpos_chain
from forkchain_import_test import out_bytes, tx_bytes
from forkchain import read_test_keys
from p2p_relay_test import RawPeer
from mnnetwork import (ANNOUNCE_AGE, QUIET, REGTEST_SPORK_KEY, STARTED, Masternode, MasternodeNetwork, masternode_key,
                       new_lines, past_the_chain_wait)
from test_framework import TestFailure, check, check_equal, strip_timestamp, wait_until

SLOT_SECONDS = 30
# Fewest seconds between a VPOS block and its parent.
ADJACENT_SECONDS = 28
LOOP_LINE = re.compile(r"VPOS_Message:start new loop,local info:.*?,currHeight:(\d+),startNewLoopTime:(\d+)\(")
PRODUCER_LINE = re.compile(r"VPOS_Message:General masterNodeIP\[(\d+)\]:\S+\(vpos_select\),keyid:(\w+),")
# The loop-start block lies this far behind the tip once the era is that deep, and the slot grid
# then moves on by the same number of slots.
FORWARD_LAG = 18
PUSH_FORWARD = FORWARD_LAG * 30
SELF_LINE = re.compile(r"VPOS_Info:Self mastnodeIP\[(\d+)\]:\S+ generate pos block:(\d+)\.")


def zells(coins):
    return int(round(coins * 100000000))


def linked_datadir(ctx, chain):
    """A node's copy of the imported data directory, its immutable files hard links."""
    target = os.path.join(ctx.tmpdir, "vposchain.%d" % len(os.listdir(ctx.tmpdir)))
    link_datadir(os.path.join(chain.datadir, "regtest"), os.path.join(target, "regtest"))
    with open(os.path.join(target, "vesk.conf"), "w") as f:
        f.write("checkblockindex=0\n")
    return target


def vpos_sign(ctx, height, key, block):
    """The block with its coinbase signed by the masternode key, as its producer signs it."""
    tool = os.path.join(ctx.bindir, "vesk-chaingen")
    p = subprocess.run([tool, "vpossign", str(height), "%064x" % key.secret, block.hex()], capture_output=True,
                       text=True, timeout=60)
    check(p.returncode == 0, "vesk-chaingen vpossign: %s" % p.stderr.strip())
    return bytes.fromhex(p.stdout.strip())


# The node takes no blocks through submitblock once the chain is in the VPOS era: a test peer
# delivers them. A refused block bans its sender's address, so each refusal comes from a loopback
# address of its own.
_sources = iter("127.0.1.%d" % i for i in range(1, 255))


def deliver_block(node, block, timeout=15):
    """Sends the raw block from a test peer; answers the reason of the node's reject message, or
    None when none came (taken, or refused without a reason for the sender)."""
    # A masternode listens on its own loopback address, every other node on 127.0.0.1.
    mn = getattr(node, "mn", None)
    peer = RawPeer(node, source=next(_sources), host=mn.host if mn is not None else "127.0.0.1")
    try:
        peer.handshake()
        peer.send("block", block)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                message = peer.receive(timeout=max(0.5, deadline - time.monotonic()))
            except AssertionError:
                break
            if message is None:
                break
            command, payload = message
            if command != "reject":
                continue
            n, at = read_compact(payload, 0)
            at += n + 1
            n, at = read_compact(payload, at)
            return payload[at:at + n].decode()
        return None
    finally:
        peer.close()


def read_compact(data, at):
    first = data[at]
    if first < 253:
        return first, at + 1
    size = {253: 2, 254: 4, 255: 8}[first]
    return int.from_bytes(data[at + 1:at + 1 + size], "little"), at + 1 + size


def reserve_record(node, block):
    out = node.rpc("gettxout", [block["tx"][0], 0])
    check(out is not None, "the coinbase of block %d has no unspent output 0" % block["height"])
    return bytes.fromhex(out["reserve"])


def producer(node, block_hash):
    """The key id (hex, as the logs print it) the VPOS block's producer record names."""
    block = node.rpc("getblock", [block_hash])
    record = reserve_record(node, block)
    check(record[4:8] == b"vpos", "block %d carries no producer record" % block["height"])
    return record[10:30][::-1].hex()


class Loop:
    """One producer loop as a node's selection logged it: its producers by the key ids of their
    collateral keys (as the payee records name them)."""

    def __init__(self, height, start_ms, push):
        self.height = height
        self.start = start_ms // 1000
        self.push = push
        self.producers = []

    def key(self):
        return (self.height, self.start, self.push, tuple(self.producers))

    def slot_of(self, block_time):
        """The check's slot and index of a block time in this loop."""
        slot = (block_time - self.start - self.push) // SLOT_SECONDS - 1
        return slot, slot % len(self.producers)


def loops(node, since=0):
    """The loops the node selected, in order, from its log."""
    found = []
    for line in node.log_lines()[since:]:
        line = strip_timestamp(line)
        m = LOOP_LINE.search(line)
        if m:
            height = int(m.group(1))
            # The line gives the shift the grid had before this selection; the selection sets it
            # once the loop-start block lies behind the tip, and it stays from then on.
            push = PUSH_FORWARD if height - FORWARD_LAG > VPOS_HEIGHT else 0
            found.append(Loop(height, int(m.group(2)), push))
            continue
        m = PRODUCER_LINE.search(line)
        if m and found:
            check_equal(int(m.group(1)), len(found[-1].producers), "place of a logged producer")
            found[-1].producers.append(m.group(2))
    return found


def loop_at(node, height):
    """The loop the node used for a block at the height: the last selected below it."""
    chosen = [loop for loop in loops(node) if loop.height < height]
    check(chosen, "node%d selected no loop below height %d" % (node.index, height))
    return chosen[-1]


def vpos_block(ctx, node, key, collateral_script, payee_script, bits="00000000"):
    """The block on the node's tip made and signed as the producer of the masternode key would:
    at the clock's time, or as soon after its parent as a VPOS block may come (a little ahead of
    the clock is allowed); the coinbase pays the reward less the masternode share to the
    collateral script, the share to the payee script."""
    parent = node.rpc("getblock", [node.rpc("getbestblockhash")])
    height = parent["height"] + 1
    reward, share = coinbase_split(node, parent)
    when = max(int(time.time()), parent["time"] + ADJACENT_SECONDS)
    # A block more than a minute ahead of the clock is refused; wait until it no longer is.
    while when > time.time() + 50:
        time.sleep(1)
    outputs = [out_bytes(reward - share, collateral_script)] + ([out_bytes(share, payee_script)] if share else [])
    coinbase = tx_bytes(103, [("00" * 32, 0xFFFFFFFF, push_int(height) + b"\x00")], outputs)
    # The activation time of the producer's collateral, locked in the first protocol-v1 block.
    nonce = (height - PROTOCOL_V1_HEIGHT) * SLOT_SECONDS
    block = header_bytes(0x20000000, parent["hash"], b"\0" * 32, when, bits, nonce) + compact_size(1) + coinbase
    return height, vpos_sign(ctx, height, key, block)


def coinbase_split(node, block):
    """The reward of the block's coinbase and the masternode share in it (0 when it paid none:
    a producer pays a masternode payee only when the payment votes name one); the next block's
    reward is the same."""
    outs = [node.rpc("gettxout", [block["tx"][0], n]) for n in (0, 1)]
    values = [zells(o["value"]) for o in outs if o is not None]
    check(values, "the coinbase of block %d has no unspent output" % block["height"])
    return sum(values), (values[1] if len(values) > 1 else 0)


def harness_block(net):
    """The next block as test masternode 0's producer makes it, paying masternode 1 the share."""
    mn = net.entries[0]
    return vpos_block(net.ctx, net.hub, mn.key, mn.collateral_key.script, net.entries[1].collateral_key.script)


def submit_harness_block(net):
    height, block = harness_block(net)
    reason = deliver_block(net.hub, block, timeout=3)
    check(reason is None, "the harness's block at height %d was refused: %s" % (height, reason))
    wait_until("the hub takes the harness's block %d" % height, lambda: net.hub.rpc("getblockcount") >= height, 30)
    net.sync_all()
    return height


def start_vpos_network(ctx, n_masternodes=6, n_plain=2, extra_args=()):
    """The network described at the top; raises forkchain.Skipped when the chain cannot be prepared."""
    chain = vpos_chain(ctx)
    collaterals = chain.outputs("collateral")
    collateral_keys = read_test_keys()["masternode"]
    check(n_masternodes <= len(collaterals), "the chain has %d collaterals" % len(collaterals))
    net = MasternodeNetwork(ctx, chain)
    extra = list(extra_args)

    def add(args):
        node = ctx.add_node(datadir=linked_datadir(ctx, chain))
        node.start(QUIET + args + extra, wait=False)
        return node

    net.hub = add(["-bind=127.0.0.1", "-sporkkey=" + REGTEST_SPORK_KEY])
    net.plain.append(net.hub)
    hub = "-connect=127.0.0.1:%d" % net.hub.port
    for _ in range(n_plain - 1):
        # Listening, so that a test peer can hand it a block as well.
        net.plain.append(add([hub, "-listen=1", "-bind=127.0.0.1"]))
    for i in range(n_masternodes):
        host = "127.0.0.%d" % (i + 2)
        node = ctx.add_node(datadir=linked_datadir(ctx, chain))
        node.start(QUIET + [hub, "-listen=1", "-bind=" + host, "-externalip=%s:%d" % (host, node.port), "-masternode",
                            "-masternodeprivkey=" + masternode_key(i).wif] + extra, wait=False)
        node.mn = Masternode(node, i, collaterals[i], collateral_keys[i], host)
        net.entries.append(node.mn)
    for node in net.all:
        node.wait_rpc_ready(timeout=180)
    wait_until("%d peers on the hub" % (len(net.all) - 1), lambda: len(net.hub.rpc("getpeerinfo")) >= len(net.all) - 1, 60)
    net.sync_all()

    # The imported tip is old: the nodes are in the initial download, where masternodes neither
    # relay announcements nor start. The harness's first block takes them out of it.
    height = submit_harness_block(net)
    since = {node.index: len(node.log_lines()) for node in net.masternodes}
    check(sync_masternode_data(net, 120), "the masternode sync did not finish")
    announce(net)
    for node in net.masternodes:
        node.wait_for_log(STARTED, since=since[node.index], timeout=120)
    # Blocks of the harness up to the next height that selects (a node without a loop takes
    # them); its connection gives every node the first loop.
    unsynced = height
    while height % VPOS_LOOP_LENGTH != 0 or height == unsynced:
        height = submit_harness_block(net)
    net.first_height = height
    for node in net.all:
        wait_until("node%d selected a loop at %d" % (node.index, height),
                   lambda n=node: any(loop.height == height for loop in loops(n)), 30)
    return net


def sync_masternode_data(net, timeout):
    """Steps every node's masternode sync to its end; false when a node did not get there."""
    for node in net.all:
        past_the_chain_wait(node)
    try:
        for node in net.all:
            wait_until("node%d's sync finished" % node.index, lambda n=node: n.rpc("mnsync", ["status"])["AssetID"] == 999,
                       timeout)
    except TestFailure as e:
        print("masternode sync: %s" % e)
        return False
    return True


def announce(net):
    """Every masternode's announcement to the hub; waits until every node lists them all."""
    net.send_to_hub("mnb", net.announcements(int(time.time()) - ANNOUNCE_AGE))
    for node in net.all:
        for mn in net.entries:
            wait_until("node%d lists %s" % (node.index, mn.outpoint), lambda n=node, o=mn.outpoint: new_lines(n, o) >= 1, 60)
    net.last_pings = int(time.time())
