#!/usr/bin/env python3
"""Block and transaction propagation across the simulated network: one node mines an empty block
every interval, and half-way between two blocks a random node sends a transaction. For each
block, the time from its submission until each other node's tip is it; for each transaction, the
time until each other node's pool holds it. Fails when a p90 misses its target or an item never
reached a node."""

import random
import sys
import time

from netsim import Coins, Network, TestFailure, common_options, fmt_dist, percentiles, prepare_chain, report, stage_breakdown

BLOCK_P90 = 2.0
TX_P90 = 5.0
# Bounds the wait for the last items; far above the targets.
SETTLE_TIMEOUT = 60


def main():
    parser = common_options(__doc__)
    parser.add_argument("--blocks", type=int, default=30)
    parser.add_argument("--interval", type=float, default=10)
    opts = parser.parse_args()
    rng = random.Random(opts.seed)
    with Network(opts.bindir, opts.nodes, opts.delay, opts.jitter, opts.seed, opts.keep) as net:
        net.build()
        print("%d nodes, %g ms +- %g ms between two nodes, each adds %d others (seed %d)"
              % (opts.nodes, opts.delay, opts.jitter, net.peers, opts.seed))
        builder, hashes = prepare_chain(net)
        miner = net.nodes[0]
        coins = Coins(miner, hashes)
        blocks, txs = [], {}
        for _ in range(opts.blocks):
            start = time.monotonic()
            blocks.append(builder.mine_empty())
            time.sleep(max(0, start + opts.interval / 2 - time.monotonic()))
            sender = rng.choice(net.nodes)
            tx_hex, txid = coins.take(sender)
            sent = time.time()
            sender.rpc("sendrawtransaction", [tx_hex])
            txs[txid] = (sent, sender)
            time.sleep(max(0, start + opts.interval - time.monotonic()))
        others = [n for n in net.nodes if n is not miner]
        late_blocks = net.wait_all("every block", lambda n: all(n.watch.first("tip", h) for h in blocks),
                                   SETTLE_TIMEOUT, others)
        late_txs = net.wait_all("every transaction", lambda n: all(
            n.watch.first("tx", t) for t, (_, s) in txs.items() if s is not n), SETTLE_TIMEOUT)
        block_times = [n.watch.first("tip", h) - builder.submitted[h] for h in blocks for n in others
                       if n.watch.first("tip", h)]
        tx_times = [n.watch.first("tx", t) - sent for t, (sent, s) in txs.items() for n in net.nodes
                    if n is not s and n.watch.first("tx", t)]
        print("blocks: %d, each to %d nodes: %s" % (len(blocks), len(others), fmt_dist(block_times)))
        print("transactions: %d, each to %d nodes: %s" % (len(txs), len(others), fmt_dist(tx_times)))
        stages = stage_breakdown(net, blocks, builder.submitted)
        for name, values in stages.items():
            if values:
                print("  block stage %-14s %s" % (name, fmt_dist(values)))
        bp, tp = percentiles(block_times), percentiles(tx_times)
        net.failed = report("propagation", [
            ("every block at every node", not late_blocks, "missing at nodes %s" % [n.index for n in late_blocks]
             if late_blocks else "%d blocks" % len(blocks)),
            ("every transaction in every pool", not late_txs, "missing at nodes %s" % [n.index for n in late_txs]
             if late_txs else "%d transactions" % len(txs)),
            ("block p90 <= %g s" % BLOCK_P90, bp is not None and bp[1] <= BLOCK_P90, "%.3f s" % bp[1] if bp else "none",
             True),
            ("transaction p90 <= %g s" % TX_P90, tp is not None and tp[1] <= TX_P90, "%.3f s" % tp[1] if tp else "none",
             True),
        ], time_targets=not opts.no_time_targets) != 0
        return 1 if net.failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("FAIL %s" % e)
        sys.exit(1)
