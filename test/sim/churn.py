#!/usr/bin/env python3
"""Churn: while one node mines a block every interval, a quarter of the others restart at
random moments (each down for a few seconds). Every node must hold the tip within the target
after the last block."""

import random
import sys
import threading
import time

from netsim import Network, TestFailure, common_options, prepare_chain, report

TIP_TARGET = 60


def main():
    parser = common_options(__doc__)
    parser.add_argument("--blocks", type=int, default=20)
    parser.add_argument("--interval", type=float, default=5)
    parser.add_argument("--down", type=float, default=8, help="longest time a node stays down, s")
    opts = parser.parse_args()
    rng = random.Random(opts.seed)
    with Network(opts.bindir, opts.nodes, opts.delay, opts.jitter, opts.seed, opts.keep) as net:
        net.build()
        print("%d nodes, %g ms +- %g ms between two nodes, each adds %d others (seed %d)"
              % (opts.nodes, opts.delay, opts.jitter, net.peers, opts.seed))
        builder, _ = prepare_chain(net)
        churned = rng.sample(net.nodes[1:], max(1, opts.nodes // 4))
        window = opts.blocks * opts.interval
        plan = {n.index: (rng.uniform(0, window - opts.down), rng.uniform(1, opts.down)) for n in churned}
        errors = []
        begun = time.monotonic()

        def restart(node):
            at, down = plan[node.index]
            try:
                time.sleep(max(0, begun + at - time.monotonic()))
                node.stop()
                time.sleep(down)
                node.start(net.node_args(node))
            except Exception as e:  # reported with the scenario's figures
                errors.append("node%d: %s" % (node.index, e))

        threads = [threading.Thread(target=restart, args=(n,), daemon=True) for n in churned]
        for t in threads:
            t.start()
        for i in range(opts.blocks):
            start = time.monotonic()
            builder.mine_empty()
            last = time.monotonic()
            if i + 1 < opts.blocks:
                time.sleep(max(0, start + opts.interval - time.monotonic()))
        for t in threads:
            t.join(timeout=120)
        tip = net.nodes[0].rpc("getbestblockhash")
        late = net.wait_tip(tip, max(0, last + TIP_TARGET - time.monotonic()),
                            [n for n in net.nodes if n.is_running()])
        took = time.monotonic() - last
        down = [n.index for n in net.nodes if not n.is_running()]
        print("restarted %d nodes (%s); all at the tip %.1f s after the last block" %
              (len(churned), ", ".join("node%d at %.0f s for %.0f s" % (i, a, d) for i, (a, d) in sorted(plan.items())),
               took) if not late else "restarted %d nodes; not at the tip after %d s: %s"
              % (len(churned), TIP_TARGET, [n.index for n in late]))
        net.failed = report("churn", [
            ("every restart went through", not errors and not down, "; ".join(errors) or "down: %s" % down),
            ("every node at the tip within %d s of the last block" % TIP_TARGET, not late,
             "%.1f s" % took if not late else "behind: %s" % [n.index for n in late], True),
        ], time_targets=not opts.no_time_targets) != 0
        return 1 if net.failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("FAIL %s" % e)
        sys.exit(1)
