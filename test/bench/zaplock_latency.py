#!/usr/bin/env python3
"""Request-to-lock latency of instant locks over loopback: six masternodes and a plain hub on the
fork-era regtest chain (test/functional/mnnetwork.py); the hub sends <locks> one-input
transactions with sendrawtransaction's Zaplock flag, one after the other, and each latency is the
time in the hub's debug log from accepting the lock request to locking the inputs (the request's
relay, six masternodes' votes and their relay back). Prints min/median/max in milliseconds.

Not run by CI. Usage: zaplock_latency.py --bindir build/src [--locks 20] [--keep]
"""

import os
import statistics
import sys
from datetime import datetime

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import run  # noqa: E402
from mnnetwork import start_network, wait_until  # noqa: E402
from zaplock_test import FEE, LOCKED_LINE, PAYEE, spend, split_change  # noqa: E402

ACCEPTED_LINE = "CZaplock::ProcessTxLockRequest -- accepted, txid=%s"


def stamp(line):
    return datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f")


def line_with(node, text):
    for line in node.log_lines():
        if line.endswith(text):
            return line
    return None


def bench(ctx, options):
    locks = options.count
    net = start_network(ctx, 6, 1, ["-debug=zaplock", "-logtimemicros"])
    key, coins = split_change(net, locks)
    latencies = []
    for txid, n, value in coins:
        tx_hex = spend(net.hub, [(txid, n)], [(value - FEE, PAYEE.script)], key)
        locked = net.hub.rpc("sendrawtransaction", [tx_hex, False, True])
        wait_until("the hub locked %s" % locked, lambda: line_with(net.hub, LOCKED_LINE % locked), 60)
        begin = stamp(line_with(net.hub, ACCEPTED_LINE % locked))
        end = stamp(line_with(net.hub, LOCKED_LINE % locked))
        latencies.append((end - begin).total_seconds() * 1000)
    print("zx-to-lock latency over %d locks, ms: min %.1f  median %.1f  max %.1f" %
          (len(latencies), min(latencies), statistics.median(latencies), max(latencies)))
    net.stop()


if __name__ == "__main__":
    run(bench, "--locks", 20)
