#!/usr/bin/env python3
"""A partition and its healing: the network is cut into two halves, each half mines its own
blocks (the first half more of them), then the cut is lifted while the first half goes on mining.
Every node must end on the most-work chain within the target and none may be left behind.

The second half also takes transactions while cut: some into its pools, others into its blocks.
A fresh regtest chain lies below the protocol-v1 height, where a block takes no new-version
transaction and a pool no version-1 one, so there a transaction cannot be both mined and pooled:
the pooled ones must outlive the reorganisation in that half's pools, and the fate of the mined
(version-1) ones is only printed. With --forkchain the nodes run on copies of the functional
tests' fork-era chain, past that height: the transactions of the second half's blocks must then
be back in that half's pools once its blocks are undone."""

import sys
import time

from netsim import (Coins, ForkEraBuilder, Network, SimBuilder, TestFailure, common_options, prepare_chain,
                    prepare_forkchain, report, spend_v1)

HEAL_TARGET = 60
# Past the target the wait goes on a while, so a slow heal is measured rather than cut off.
HEAL_BOUND = 180


def main():
    parser = common_options(__doc__)
    parser.add_argument("--blocks", type=int, default=20, help="blocks each half mines while cut")
    parser.add_argument("--lead", type=int, default=2, help="how many more the first half mines")
    parser.add_argument("--interval", type=float, default=2, help="seconds between blocks while cut")
    parser.add_argument("--txs", type=int, default=5, help="transactions in the second half's blocks")
    parser.add_argument("--after", type=float, default=10, help="seconds between blocks after the join")
    parser.add_argument("--forkchain", action="store_true",
                        help="run on copies of the fork-era chain, where mined transactions can return to the pools "
                        "(about 250 MB of memory a node)")
    opts = parser.parse_args()
    with Network(opts.bindir, opts.nodes, opts.delay, opts.jitter, opts.seed, opts.keep, forkchain=opts.forkchain) as net:
        net.build()
        print("%d nodes%s, %g ms +- %g ms between two nodes, each adds %d others (seed %d)"
              % (opts.nodes, " on the fork-era chain" if opts.forkchain else "", opts.delay, opts.jitter, net.peers,
                 opts.seed))
        half = opts.nodes // 2
        side_a, side_b = net.nodes[:half], net.nodes[half:]
        if opts.forkchain:
            builder_a, coins = prepare_forkchain(net, 2 * opts.txs)
            builder_b = ForkEraBuilder(side_b[0])
            take_mined = coins.take
        else:
            builder_a, hashes = prepare_chain(net)
            builder_b = SimBuilder(side_b[0])
            coins = Coins(net.nodes[0], hashes)
            take_mined = lambda signer: coins.take(signer, spend_v1)  # noqa: E731
        fork_height = net.nodes[0].rpc("getblockcount")

        net.partition([[n.host for n in side_a], [n.host for n in side_b]])
        cut_at = time.monotonic()
        pooled, mined = [], []
        for i in range(opts.blocks + opts.lead):
            start = time.monotonic()
            builder_a.mine_empty()
            if i < opts.blocks:
                txs = []
                if i < opts.txs:
                    tx_hex, txid = coins.take(side_b[-1])
                    side_b[-1].rpc("sendrawtransaction", [tx_hex])
                    pooled.append(txid)
                    tx_hex, txid = take_mined(side_b[0])
                    mined.append(txid)
                    txs.append(tx_hex)
                builder_b.mine(1, txs)
            time.sleep(max(0, start + opts.interval - time.monotonic()))
        tip_a, tip_b = net.nodes[0].rpc("getbestblockhash"), side_b[0].rpc("getbestblockhash")
        apart_a = net.wait_tip(tip_a, 60, side_a)
        apart_b = net.wait_tip(tip_b, 60, side_b)
        in_b_chain = [t for t in mined if side_b[0].rpc("getrawtransaction", [t, 1]).get("blockhash")]
        pooled_b = net.wait_all("pooled", lambda n: all(n is side_b[-1] or n.watch.first("tx", t) for t in pooled), 30, side_b)
        print("cut for %.1f s: first half at height %d, second at %d (fork at %d); %d of %d transactions in "
              "the second half's blocks" % (time.monotonic() - cut_at, net.nodes[0].rpc("getblockcount"),
                                             side_b[0].rpc("getblockcount"), fork_height, len(in_b_chain), len(mined)))

        net.heal([n.host for n in net.nodes])
        healed = time.monotonic()
        joined_at, last_block = None, healed
        while time.monotonic() - healed < HEAL_BOUND:
            if time.monotonic() >= last_block + opts.after:
                builder_a.mine_empty()
                last_block = time.monotonic()
            best = net.nodes[0].rpc("getbestblockhash")
            if all(t == best for t in net.tips()):
                joined_at = time.monotonic() - healed
                break
            time.sleep(0.5)
        best = net.nodes[0].rpc("getbestblockhash")
        tips = net.tips()
        stuck = [n.index for n, t in zip(net.nodes, tips) if t != best]
        work = {n.index: n.rpc("getblockchaininfo")["chainwork"] for n in (side_a[0], side_b[0])}
        heights = sorted(set(n.rpc("getblockcount") for n in net.nodes))
        print("joined: %s; heights now %s; chain work first/second half %s/%s"
              % ("all on one tip after %.1f s" % joined_at if joined_at is not None else "not within %d s" % HEAL_BOUND,
                 heights, work[side_a[0].index], work[side_b[0].index]))

        # The second half's blocks went away; its pools keep what they held.
        deadline = time.monotonic() + 30
        while True:
            lost = [n.index for n in side_b if not set(pooled) <= set(n.rpc("getrawmempool"))]
            if not lost or time.monotonic() > deadline:
                break
            time.sleep(0.5)
        pools_a = sum(1 for n in side_a if set(pooled) <= set(n.rpc("getrawmempool")))
        back = sum(1 for n in side_b for t in mined if t in n.rpc("getrawmempool"))
        print("pooled transactions after the join: in every pool of the second half: %s; in %d of %d pools of the "
              "first" % ("yes" if not lost else "no, missing at %s" % lost, pools_a, len(side_a)))
        print("%stransactions of the reorganised blocks found in the second half's pools: %d of %d"
              % ("" if opts.forkchain else "version-1 ", back, len(mined) * len(side_b)))
        returned = []
        if opts.forkchain:
            returned = [("the reorganised blocks' transactions back in the second half's pools",
                         back == len(mined) * len(side_b) and bool(mined), "%d of %d" % (back, len(mined) * len(side_b)))]
        net.failed = report("partition", returned + [
            ("each half followed its own chain while cut", not apart_a and not apart_b and tip_a != tip_b,
             "off their half's tip: %s" % [n.index for n in apart_a + apart_b]),
            ("the second half's blocks held its transactions", len(in_b_chain) == len(mined),
             "%d of %d" % (len(in_b_chain), len(mined))),
            ("the second half's pools took its transactions while cut", not pooled_b and bool(pooled),
             "missing at %s" % [n.index for n in pooled_b] if pooled_b else "%d transactions" % len(pooled)),
            ("every node on the most-work chain within %d s" % HEAL_TARGET,
             joined_at is not None and joined_at <= HEAL_TARGET,
             "%.1f s" % joined_at if joined_at is not None else "stuck: %s" % stuck, True),
            ("no node stuck", not stuck, "stuck: %s" % stuck if stuck else "none"),
            ("the second half's pools keep their transactions through the reorganisation", not lost and bool(pooled),
             "missing at %s" % lost if lost else "%d transactions" % len(pooled)),
        ], time_targets=not opts.no_time_targets) != 0
        return 1 if net.failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("FAIL %s" % e)
        sys.exit(1)
