#!/usr/bin/env python3
"""The rescan after an import on one node of the fork-era regtest chain (test/functional/forkchain.py),
in blocks of the chain per second of the call, each reading every block from the genesis block:
  - importprivkey of a new key: its age is unknown, the first-key time becomes 1;
  - importaddress of a new address: a watched script has no creation time either. The
    importprivkey rounds run first, so that its rescan reads the chain on a program that would
    skip the blocks made before the wallet's first key for a watched address too.
Each round imports a key or address of its own. Prints min / median / max milliseconds and the
blocks per second of the medians.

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
    node = chain.add_node(ctx)
    node.start(QUIET)
    blocks = node.rpc("getblockcount") + 1
    times = {"importprivkey (whole chain)": [], "importaddress (whole chain)": []}
    for i in range(count):
        key = TestKey(0xbee0 + i)
        times["importprivkey (whole chain)"].append(timed(node, "importprivkey", [key.wif, "", True]))
        check(node.rpc("validateaddress", [key.address])["ismine"], "the imported key is the wallet's")
    for i in range(count):
        address = TestKey(0xadd0 + i).address
        times["importaddress (whole chain)"].append(timed(node, "importaddress", [address, "", True]))
        check(node.rpc("validateaddress", [address])["iswatchonly"], "the address is watched")
    print("fork-era chain of %d blocks, %d rounds" % (blocks, count))
    print_rows(times, "importprivkey (whole chain)", width=38)
    for name, values in times.items():
        print("%-38s %12.0f blocks/s (median)" % (name, blocks / (statistics.median(values) / 1000.0)))
    node.stop()


if __name__ == "__main__":
    run(bench, count_default=3)
