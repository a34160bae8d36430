#!/usr/bin/env python3
"""Request-to-lock latency of instant locks over loopback: six masternodes and a plain hub on the
fork-era regtest chain (test/functional/mnnetwork.py); the hub sends <locks> one-input
transactions with sendrawtransaction's Zaplock flag, one after the other, and each latency is the
time in the hub's debug log from accepting the lock request to locking the inputs (the request's
relay, six masternodes' votes and their relay back). Prints min/median/max in milliseconds.

Not run by CI. Usage: zaplock_latency.py --bindir build/src [--locks 20] [--keep]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "functional"))
from mnnetwork import start_network, wait_until  # noqa: E402
from test_framework import TestContext  # noqa: E402
from zaplock_test import FEE, LOCKED_LINE, PAYEE, spend, split_change  # noqa: E402

ACCEPTED_LINE = "CZaplock::ProcessTxLockRequest -- accepted, txid=%s"


def stamp(line):
    return datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f")


def line_with(node, text):
    for line in node.log_lines():
        if line.endswith(text):
            return line
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--locks", type=int, default=20)
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()

    tmpdir = tempfile.mkdtemp(prefix="vesk_bench_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    try:
        net = start_network(ctx, 6, 1, ["-debug=zaplock", "-logtimemicros"])
        key, coins = split_change(net, options.locks)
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
    finally:
        ctx.cleanup()
        if options.keep:
            print("files kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
