#!/usr/bin/env python3
"""Governance on a masternode network of the fork-era regtest chain (mnnetwork.py). Objects and
votes are made by vesk-mnfixture and offered to the hub by a test peer of our own (inv, then the
record once the hub asks for it).

A proposal whose collateral (a coin of a test key burning the fee to the object's hash) has six
confirmations, and a funding vote of each masternode, reach every node; a node started later takes
both in its governance stage, and its governance.dat gives the same summary after a restart.

With superblocks enabled, a trigger for the next superblock height with a yes vote makes every
node's block template list the trigger's payments; a block that leaves one payment out is refused
"bad-cb-amount", the block paying them all is taken by every node. A funded trigger for the next
superblock that pays more than the height's limit makes no superblock: the templates list no
payments and the chain goes on past that height."""

import json
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey, compact_size, dsha256  # noqa: E402
from forkchain import Skipped, read_test_keys  # noqa: E402
from forkchain_import_test import FEE, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from mnnetwork import (MINER, QUIET, coinbase_bytes, past_the_chain_wait, solve, start_network,  # noqa: E402
                       start_node, wait_until)
from p2p_relay_test import RawPeer  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

COIN = 100000000
PROPOSAL_FEE = 5 * COIN
COLLATERAL_CONFIRMATIONS = 6
MSG_GOVERNANCE_OBJECT = 17
MSG_GOVERNANCE_OBJECT_VOTE = 18
SYNC_GOVOBJ = 10
SYNC_GOVOBJ_VOTE = 11
ZERO_HASH = "00" * 32
GOVERNANCE_DEBUG = ["-debug=gobject"]
# The payees of the trigger; the fork-era regtest subsidy lets a superblock pay only a few zells.
PAYEES = [TestKey(0x7362010a), TestKey(0x7362010b)]
AMOUNTS = ["0.00000004", "0.00000006"]
# One zell above that limit.
OVER_LIMIT_AMOUNTS = ["0.00000005", "0.00000006"]


def fixture(ctx, *args):
    """vesk-mnfixture's printed records: {kind: text}."""
    path = os.path.join(ctx.bindir, "vesk-mnfixture")
    p = subprocess.run([path] + [str(a) for a in args], capture_output=True, text=True, timeout=60)
    check(p.returncode == 0, "vesk-mnfixture %s: %s" % (args[0], p.stderr))
    found = {}
    for line in p.stdout.splitlines():
        kind, _, text = line.partition(" ")
        found[kind] = text
    return found


def document(kind, fields):
    return json.dumps([[kind, fields]], separators=(",", ":"))


def inv_payload(inv_type, hash_hex):
    return compact_size(1) + struct.pack("<I", inv_type) + bytes.fromhex(hash_hex)[::-1]


def offer(node, command, inv_type, hash_hex, payload, timeout=60):
    """Announces the record to the node and sends it when the node asks for it."""
    peer = RawPeer(node)
    try:
        peer.handshake()
        peer.send("inv", inv_payload(inv_type, hash_hex))
        wanted = inv_payload(inv_type, hash_hex)[1:]
        deadline = time.monotonic() + timeout
        while True:
            check(time.monotonic() < deadline, "%s %s was not asked for within %d s" % (command, hash_hex, timeout))
            message = peer.receive(timeout=max(1, deadline - time.monotonic()))
            check(message is not None, "the node closed the connection before asking for %s" % command)
            name, body = message
            if name == "ping":
                peer.send("pong", body)
            elif name == "getdata" and wanted in body:
                peer.send(command, bytes.fromhex(payload))
                break
        # The node reads what was sent before it sees the close.
        time.sleep(0.5)
    finally:
        peer.close()


def lines_with(node, text):
    return [line for line in node.log_lines() if text in line]


def object_taken(node, hash_hex):
    return bool(lines_with(node, "AddGovernanceObject -- %s new, received form" % hash_hex))


def vote_taken(node, hash_hex):
    return bool(lines_with(node, "MNGOVERNANCEOBJECTVOTE -- %s new" % hash_hex))


def wait_everywhere(nodes, what, taken, hash_hex, timeout=60):
    for node in nodes:
        wait_until("node%d took %s %s" % (node.index, what, hash_hex), lambda n=node: taken(n, hash_hex), timeout)


def funding_votes(ctx, net, object_hash, outcome="yes"):
    """A funding vote of every masternode on the object: [(hash, payload hex)]."""
    now = int(time.time())
    votes = []
    for mn in net.entries:
        record = fixture(ctx, "govvote", mn.collateral["txid"], mn.collateral["vout"], mn.key.wif, object_hash,
                         "funding", outcome, now)
        votes.append((record["hash"], record["govobjvote"]))
    return votes


def mine_with(net, tx_hex):
    """A block on the hub's template with the transaction in it; waits until every node has it."""
    tmpl = net.hub.rpc("getblocktemplate")
    others = [bytes.fromhex(t["data"]) for t in tmpl["transactions"]]
    tx = bytes.fromhex(tx_hex)
    if tx not in others:
        others.append(tx)
    payee = tmpl.get("masternode") or {}
    total = tmpl["coinbasevalue"]
    outputs = [out_bytes(total, MINER.script)]
    if payee.get("script"):
        outputs = [out_bytes(total - payee["amount"], MINER.script),
                   out_bytes(payee["amount"], bytes.fromhex(payee["script"]))]
    coinbase = coinbase_bytes(tmpl["height"], outputs)
    body = compact_size(1 + len(others)) + coinbase + b"".join(others)
    check_equal(solve(net.hub, tmpl["version"], tmpl["previousblockhash"], tmpl["curtime"], body, coinbase, others),
                None, "the block with the collateral")
    net.sync_all()


def summary_after(node, marker, since):
    """The store's summary line that follows the first marker line from since on. It is logged
    just after the marker, so it is waited for, and another thread's line may come between."""
    def summary():
        lines = node.log_lines()[since:]
        at = next((i for i, line in enumerate(lines) if marker in line), None)
        if at is None:
            return None
        for line in lines[at + 1:]:
            parts = line.split("     ", 1)
            if len(parts) == 2 and parts[1].strip().startswith("Governance Objects: "):
                return parts[1].strip()
        return None
    return wait_until("node%d's summary after %r" % (node.index, marker), summary, 30, 0.05)


def test_proposal_and_votes_reach_every_node_a_late_one_and_the_cache(ctx):
    try:
        net = start_network(ctx, 2, 2, GOVERNANCE_DEBUG)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    try:
        now = int(time.time())
        holder = read_test_keys()["lockholder"][0]
        coin = net.chain.outputs("change")[0]
        proposal = document("proposal", {"type": 1, "name": "fixture-proposal", "start_epoch": now,
                                         "end_epoch": now + 30 * 86400, "payment_amount": 10,
                                         "payment_address": PAYEES[0].address, "url": "https://fixture.example/p"})
        object_hash = fixture(ctx, "govobj", ZERO_HASH, 1, now, ZERO_HASH, proposal)["hash"]

        # The collateral burns the fee to the object's hash; the rest goes back to the key.
        burn = b"\x6a\x20" + bytes.fromhex(object_hash)[::-1]
        raw = tx_bytes(102, [(coin["txid"], coin["vout"], b"")],
                       [out_bytes(PROPOSAL_FEE, burn), out_bytes(coin["value"] - PROPOSAL_FEE - FEE, holder.script)])
        signed = net.hub.rpc("signrawtransaction", [raw.hex(), None, [holder.wif]])
        check(signed["complete"], "signing the collateral: %r" % signed.get("errors"))
        collateral_txid = dsha256(bytes.fromhex(signed["hex"]))[::-1].hex()
        mine_with(net, signed["hex"])
        for _ in range(COLLATERAL_CONFIRMATIONS - 1):
            net.mine_block()
        check_equal(net.hub.rpc("getrawtransaction", [collateral_txid, 1])["confirmations"], COLLATERAL_CONFIRMATIONS,
                    "the collateral's confirmations")

        record = fixture(ctx, "govobj", ZERO_HASH, 1, now, collateral_txid, proposal)
        check_equal(record["hash"], object_hash, "the object's hash with its collateral named")
        offer(net.hub, "govobj", MSG_GOVERNANCE_OBJECT, object_hash, record["govobj"])
        wait_everywhere(net.all, "the proposal", object_taken, object_hash)
        votes = funding_votes(ctx, net, object_hash)
        for vote_hash, payload in votes:
            offer(net.hub, "govobjvote", MSG_GOVERNANCE_OBJECT_VOTE, vote_hash, payload)
        for vote_hash, _ in votes:
            wait_everywhere(net.all, "the vote", vote_taken, vote_hash)
        for node in net.all:
            check(not lines_with(node, "Misbehaving"), "node%d punished a peer" % node.index)

        # A node started now takes the proposal and both votes from the hub in its governance stage.
        late_args = ["-connect=127.0.0.1:%d" % net.hub.port, "-listen=0"] + GOVERNANCE_DEBUG
        late = start_node(ctx, net.chain, late_args)
        net.plain.append(late)
        net.sync_all()
        past_the_chain_wait(late)
        wait_until("the late node's sync finished", lambda: late.rpc("mnsync", ["status"])["AssetID"] == 999, 120)
        wait_until("the late node took the proposal", lambda: object_taken(late, object_hash), 30)
        for vote_hash, _ in votes:
            wait_until("the late node took vote %s" % vote_hash, lambda h=vote_hash: vote_taken(late, h), 30)
        # The whole-list answer counts the object and no votes: the votes follow the request for
        # the object's own votes, once the sync has ended (when counts are no longer logged).
        for item, count in ((SYNC_GOVOBJ, 1), (SYNC_GOVOBJ_VOTE, 0)):
            counted = "SYNCSTATUSCOUNT -- got inventory count: nItemID=%d  nCount=%d  peer=" % (item, count)
            check(lines_with(late, counted), "the late node's log has no %r" % counted)

        # The cache file brings the same store back, with no peer to refill it.
        expected = ("Governance Objects: 1 (Proposals: 1, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), "
                    "Votes: %d" % len(votes))
        since = len(late.log_lines())
        late.stop()
        check_equal(summary_after(late, "Written info to governance.dat  ", since), expected, "the summary written")
        late.start(QUIET + ["-listen=0", "-connect=127.0.0.1:1"] + GOVERNANCE_DEBUG)
        late.wait_rpc_ready()
        late.wait_for_log(r"Masternode indexes and governance triggers prepared  \d+ms")
        check_equal(summary_after(late, "Masternode indexes and governance triggers prepared  ", late.log_offset),
                    expected, "the summary after the restart")
    finally:
        net.stop()


def superblock_block(node, tmpl, payments):
    """submitblock's answer to a block on the template whose coinbase pays the miner what the
    superblock payments leave and then the given payments."""
    total = tmpl["coinbasevalue"]
    miner = total - sum(p["amount"] for p in tmpl["superblock"])
    outputs = [out_bytes(miner, MINER.script)] + [out_bytes(p["amount"], bytes.fromhex(p["script"])) for p in payments]
    coinbase = coinbase_bytes(tmpl["height"], outputs)
    others = [bytes.fromhex(t["data"]) for t in tmpl["transactions"]]
    body = compact_size(1 + len(others)) + coinbase + b"".join(others)
    return solve(node, tmpl["version"], tmpl["previousblockhash"], tmpl["curtime"], body, coinbase, others)


def test_triggered_superblock_is_templated_paid_and_enforced(ctx):
    try:
        net = start_network(ctx, 2, 2, GOVERNANCE_DEBUG)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    try:
        net.set_spork("SPORK_9_SUPERBLOCKS_ENABLED", 1)
        tip = net.hub.rpc("getblockcount")
        cycle = 10
        # Room for the trigger and its vote to spread before the height comes.
        height = (tip + 3 + cycle - 1) // cycle * cycle

        def funded_trigger(mn, height, amounts):
            trigger = document("trigger", {"type": 2, "event_block_height": height,
                                           "payment_addresses": "|".join(k.address for k in PAYEES),
                                           "payment_amounts": "|".join(amounts)})
            record = fixture(ctx, "govobj", ZERO_HASH, 1, int(time.time()), ZERO_HASH, trigger, mn.collateral["txid"],
                             mn.collateral["vout"], mn.key.wif)
            trigger_hash = record["hash"]
            offer(net.hub, "govobj", MSG_GOVERNANCE_OBJECT, trigger_hash, record["govobj"])
            wait_everywhere(net.all, "the trigger", object_taken, trigger_hash)
            vote_hash, payload = funding_votes(ctx, net, trigger_hash)[0]
            offer(net.hub, "govobjvote", MSG_GOVERNANCE_OBJECT_VOTE, vote_hash, payload)
            wait_everywhere(net.all, "the yes vote", vote_taken, vote_hash)

        funded_trigger(net.entries[0], height, AMOUNTS)
        while net.hub.rpc("getblockcount") < height - 1:
            net.mine_block()
        expected = [{"payee": k.address, "script": k.script.hex(), "amount": round(float(a) * COIN)}
                    for k, a in zip(PAYEES, AMOUNTS)]
        for node in net.all:
            tmpl = node.rpc("getblocktemplate")
            check_equal(tmpl["height"], height, "node%d's template height" % node.index)
            check_equal(tmpl["superblock"], expected, "node%d's superblock payments" % node.index)
            check(tmpl["superblocks_enabled"], "node%d: superblocks not enabled" % node.index)

        tmpl = net.hub.rpc("getblocktemplate")
        check_equal(superblock_block(net.hub, tmpl, expected[:1]), "bad-cb-amount", "a superblock missing a payment")
        check_equal(net.hub.rpc("getblockcount"), height - 1, "height after the refused block")
        check_equal(superblock_block(net.hub, tmpl, expected), None, "the superblock paying every payee")
        best = net.sync_all()
        for node in net.all:
            check_equal(node.rpc("getblockcount"), height, "node%d's height" % node.index)
            check_equal(node.rpc("getbestblockhash"), best, "node%d's tip" % node.index)

        # From the other masternode: a masternode's triggers are rate limited.
        over_height = height + cycle
        funded_trigger(net.entries[1], over_height, OVER_LIMIT_AMOUNTS)
        while net.hub.rpc("getblockcount") < over_height - 1:
            net.mine_block()
        for node in net.all:
            tmpl = node.rpc("getblocktemplate")
            check_equal(tmpl["height"], over_height, "node%d's template height" % node.index)
            check_equal(tmpl["superblock"], [], "node%d's payments of the trigger above the limit" % node.index)
        check_equal(net.mine_block(), over_height, "the block at the height of the trigger above the limit")
        check_equal(net.mine_block(), over_height + 1, "the block after it")
    finally:
        net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
