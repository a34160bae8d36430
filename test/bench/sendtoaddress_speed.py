#!/usr/bin/env python3
"""sendtoaddress from a wallet of 10,000 unspent outputs, on one node of the fork-era regtest
chain (test/functional/forkchain.py). The harness's lockholder key pays the node's address in
fan-out transactions of 1,000 outputs of 0.01 VESK each, every one mined before the next; then
<rounds> rounds each time one round trip of:
  - validateaddress (the reference: the RPC path with next to no work),
  - getinfo (walks the wallet's transactions for its balance lines),
  - sendtoaddress of 0.05 VESK to an address outside the wallet (collects the 10,000 outputs,
    selects, signs, commits to the wallet file and the pool).
Prints min / median / max milliseconds of each, and the ratio of the medians to the reference.

Not run by CI. Usage: sendtoaddress_speed.py --bindir build/src [--rounds 20] [--keep]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import EACH, QUIET, ZELLS, change_source, fan_out, print_rows, rounds, run  # noqa: E402
from forkchain import ForkChain, read_test_keys  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, wait_until  # noqa: E402

OUTPUTS = 10000
PER_TX = 1000


def bench(ctx, options):
    count = options.count
    chain = ForkChain(ctx)
    key = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx).start(QUIET + ["-paytxfee=0.0001"])
    block = node.rpc("generate", [1])[0]
    coinbase = node.rpc("getblock", [block])["tx"][0]
    script = bytes.fromhex(node.rpc("gettxout", [coinbase, 0])["scriptPubKey"]["hex"])
    fan_out(node, key, change_source(chain), script, OUTPUTS, PER_TX)
    past_the_chain_wait(node)
    wait_until("the wallet's balance", lambda: node.rpc("getinfo")["balance"] * ZELLS >= OUTPUTS * EACH - 1)

    times = rounds(node, [("validateaddress", "validateaddress", [key.address]), ("getinfo", "getinfo", []),
                          ("sendtoaddress", "sendtoaddress", [key.address, "0.05"])], count)
    pooled = len(node.rpc("getrawmempool"))
    check(pooled == count, "%d payments in the pool, expected %d" % (pooled, count))
    print("wallet of %d unspent outputs of %.2f VESK, %d rounds" % (OUTPUTS, EACH / ZELLS, count))
    print_rows(times, "validateaddress", width=16)
    node.stop()


if __name__ == "__main__":
    run(bench)
