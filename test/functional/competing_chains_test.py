#!/usr/bin/env python3
"""Competing chains on regtest: nodes mine their own blocks apart, then are joined while they
keep mining, so blocks of the other chain arrive between locally mined ones and the nodes
reorganise back and forth. The block-index consistency check runs after every block; every
node must survive it and end on the same tip, the one with the most work.

VESK_ROUNDS (default 12) sets the rounds; VESK_SEED repeats a run (the seed is printed)."""

import os
import random
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey, coinbase_tx, compact_size, dsha256, fresh_chain_builder, header_bytes, merkle_root  # noqa: E402
from test_framework import TestFailure, check, check_equal, wait_until  # noqa: E402
from test_framework import run_tests  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1", "-checkblockindex=1"]
KEY = TestKey(0x7e57)


def chainwork(node):
    return int(node.rpc("getblockchaininfo")["chainwork"], 16)


def check_alive(nodes, what):
    for node in nodes:
        if not node.is_running():
            node.fail("%s: node%d ended\n%s" % (what, node.index, node.stderr_text()))
        check("Assertion" not in node.stderr_text(), "%s: node%d: %s" % (what, node.index, node.stderr_text()))


def join(hub, others):
    for node in others:
        node.rpc("addnode", ["127.0.0.1:%d" % hub.port, "onetry"])
    wait_until("all joined to node%d" % hub.index, lambda: len(hub.rpc("getpeerinfo")) == len(others))


def split(hub, others):
    for node in others:
        node.rpc("disconnectnode", ["127.0.0.1:%d" % hub.port])
    wait_until("node%d alone" % hub.index, lambda: len(hub.rpc("getpeerinfo")) == 0)


def mine(node, total, chunk, rng, errors):
    """Mines total blocks in runs of up to chunk; a thread's errors end up in errors."""
    try:
        left = total
        while left > 0:
            n = min(left, rng.randint(1, chunk))
            node.rpc("generate", [n], timeout=300)
            left -= n
    except Exception as e:  # noqa: BLE001 - reported by the main thread
        errors.append("node%d mining: %r" % (node.index, e))


def competing_round(nodes, rng, round_no):
    hub, others = nodes[0], nodes[1:]
    apart = [rng.randint(0, 8) for _ in nodes]
    for node, n in zip(nodes, apart):
        if n:
            node.rpc("generate", [n])
    join(hub, others)
    # One side mines a long run at once while the others mine short runs, so each keeps
    # building on its own tip while the other chain's blocks arrive.
    together = [rng.choice([101, rng.randint(10, 60)])] + [rng.randint(1, 30) for _ in others]
    rng.shuffle(together)
    chunks = [t if rng.random() < 0.5 else rng.randint(1, 5) for t in together]
    print("  round %d: apart %s, together %s in runs up to %s" % (round_no, apart, together, chunks))
    sys.stdout.flush()
    errors = []
    threads = [threading.Thread(target=mine, args=(node, n, c, random.Random(rng.random()), errors))
               for node, n, c in zip(nodes, together, chunks)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check_alive(nodes, "round %d" % round_no)
    check(not errors, "round %d: %s" % (round_no, errors))

    best = max(chainwork(node) for node in nodes)

    def rejoined():
        # A block pushed before its parent costs its sender the connection; join again.
        if len(hub.rpc("getpeerinfo")) < len(others):
            for node in others:
                if not node.rpc("getpeerinfo"):
                    node.rpc("addnode", ["127.0.0.1:%d" % hub.port, "onetry"])
        return True

    wait_until("round %d: every node on the most work" % round_no,
               lambda: rejoined() and all(chainwork(node) == best for node in nodes))
    if len({node.rpc("getbestblockhash") for node in nodes}) > 1:
        # Tips of equal work: each node keeps the one it had first, until a block tips the scale.
        hub.rpc("generate", [1])
        best = chainwork(hub)
    wait_until("round %d: one tip on every node" % round_no,
               lambda: rejoined() and len({node.rpc("getbestblockhash") for node in nodes}) == 1)
    check_alive(nodes, "round %d after sync" % round_no)
    for node in nodes:
        check_equal(chainwork(node), best, "round %d: node%d's tip has the most work" % (round_no, node.index))
    split(hub, others)


def test_competing_mining_keeps_index_consistent(ctx):
    seed = int(os.environ.get("VESK_SEED", random.randrange(1 << 32)))
    rounds = int(os.environ.get("VESK_ROUNDS", "12"))
    print("  seed %d, %d rounds" % (seed, rounds))
    rng = random.Random(seed)
    try:
        # Fresh chains from the genesis first, then rounds that fork from the shared tip.
        for fresh in range(2):
            nodes = [ctx.add_node().start(QUIET) for _ in range(2 if fresh == 0 else 3)]
            for r in range(rounds // 2):
                competing_round(nodes, rng, fresh * 100 + r)
            for node in nodes:
                node.stop()
    except TestFailure as e:
        raise TestFailure("seed %d: %s" % (seed, e))


def solve_on(node, version, prev, height, ntime, bits, value, extra):
    """(hash, hex) of a block on prev whose header meets the target, found by submitting it to
    node; its coinbase pays value zells."""
    cb = coinbase_tx(height, value, KEY.script, extra)
    root, body = merkle_root([dsha256(cb)]), compact_size(1) + cb
    for nonce in range(200):
        block_hex = (header_bytes(version, prev, root, ntime, bits, nonce) + body).hex()
        if node.rpc("submitblock", [block_hex]) != "high-hash":
            return block_hash(node, dsha256(cb)[::-1].hex()), block_hex
    raise TestFailure("no nonce under 200 met the regtest target")


def block_hash(node, coinbase_txid):
    """The hash of the chain tip whose coinbase is coinbase_txid (the harness computes no block hashes)."""
    for tip in node.rpc("getchaintips"):
        if node.rpc("getblock", [tip["hash"]])["tx"][0] == coinbase_txid:
            return tip["hash"]
    raise TestFailure("no tip with the coinbase %s" % coinbase_txid)


def test_reorganisation_onto_branches_with_an_invalid_block(ctx):
    # Node n moves again and again to a branch of more work whose second block pays its coinbase
    # too much, which only connecting it shows, and goes back each time; meanwhile a second
    # caller keeps the consistency check running, which sees the chain between the steps.
    n = ctx.add_node().start(QUIET)
    builder = fresh_chain_builder(n, KEY, lambda m, p: call(n, m, p))
    tmpl = builder.template()
    builder.close()
    genesis = tmpl["previousblockhash"]
    version, bits, start, reward = tmpl["version"], tmpl["bits"], tmpl["curtime"], tmpl["coinbasevalue"]
    n.rpc("generate", [3])
    old_tip = n.rpc("getbestblockhash")

    # A block n stores and never connects: submitting it again runs the whole check each time.
    _, side_hex = solve_on(n, version, genesis, 1, start, bits, reward, 1000)
    stop = threading.Event()
    answers = set()

    def check_repeatedly():
        while not stop.is_set():
            answers.add(n.rpc("submitblock", [side_hex]))
    checker = threading.Thread(target=check_repeatedly)
    checker.start()
    tips = []
    try:
        for branch in range(20):
            prev = genesis
            for height in range(1, 5):
                value = reward * 2 if height == 2 else reward
                prev, _ = solve_on(n, version, prev, height, start + height, bits, value, branch * 10 + height)
            tips.append(prev)
            check_alive([n], "branch %d" % branch)
    finally:
        stop.set()
        checker.join()
    check_alive([n], "after the invalid branches")
    check(answers and answers <= {"duplicate", "duplicate-inconclusive"}, "the repeated side block: %r" % answers)
    check_equal(n.rpc("getbestblockhash"), old_tip, "tip back on the branch it left")
    statuses = {t["hash"]: t["status"] for t in n.rpc("getchaintips")}
    check_equal({statuses.get(tip) for tip in tips}, {"invalid"}, "the invalid branches' tips")
    n.rpc("generate", [1])
    check_equal(n.rpc("getblockcount"), 4, "height after one more block")
    check_alive([n], "at the end")


if __name__ == "__main__":
    sys.exit(run_tests(globals()))
