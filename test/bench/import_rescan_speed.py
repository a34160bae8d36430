#!/usr/bin/env python3
"""The rescan after an import on one node of the fork-era regtest chain (test/functional/forkchain.py),
in blocks of the chain per second of the call, each reading every block from the genesis block:
  - importprivkey of a new key: its age is unknown, the first-key time becomes 1;
  - importaddress of a new address: a watched script has no creation time either.
Each row runs on a node and wallet of its own, made fresh on the chain: the importaddress row's
wallet holds only keys newer than every block, so a program that skipped the blocks made before
the wallet's first key for a watched address would show as a fast row, not hide behind the key
imports of the other row. Each round imports a key or address of its own. Prints min / median /
max milliseconds and the blocks per second of the medians.

Not run by CI. Usage: import_rescan_speed.py --bindir build/src [--rounds 3] [--keep]
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, print_rows, run, timed  # noqa: E402
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain  # noqa: E402
from test_framework import check  # noqa: E402

RESCAN_TIMEOUT = 1800


def bench(ctx, options):
    count = options.count
    chain = ForkChain(ctx)
    rows = [
        ("importprivkey (whole chain)", lambda i: TestKey(0xbee0 + i),
         lambda key: ("importprivkey", [key.wif, "", True]), "ismine"),
        ("importaddress (whole chain)", lambda i: TestKey(0xadd0 + i),
         lambda key: ("importaddress", [key.address, "", True]), "iswatchonly"),
    ]
    times = {}
    blocks = 0
    for name, make_key, call, field in rows:
        node = chain.add_node(ctx)
        node.start(QUIET)
        blocks = node.rpc("getblockcount") + 1
        times[name] = []
        for i in range(count):
            key = make_key(i)
            method, params = call(key)
            times[name].append(timed(node, method, params))
            check(node.rpc("validateaddress", [key.address])[field], "%s: the %s of the import" % (name, field))
        node.stop()
    print("fork-era chain of %d blocks, %d rounds, a fresh wallet per row" % (blocks, count))
    print_rows(times, "importprivkey (whole chain)", width=38)
    for name, values in times.items():
        print("%-38s %12.0f blocks/s (median)" % (name, blocks / (statistics.median(values) / 1000.0)))

if __name__ == "__main__":
    run(bench, count_default=3)
