#!/usr/bin/env python3
"""getbalance "*" and listreceivedbyaddress on a wallet of 10,000 transactions, on one node of
the fork-era regtest chain (test/functional/forkchain.py). The harness's lockholder key fans out
10,000 outputs of 0.01 VESK to itself (1,000 a transaction), then each of them pays one
address of the node's wallet in a transaction of its own; all are mined. Then <rounds> rounds
each time one round trip of:
  - validateaddress (the reference: the RPC path with next to no work),
  - getbalance without arguments (the wallet core's available balance, over every transaction),
  - getbalance "*" (received less sent and fees, over every transaction),
  - listreceivedbyaddress 0 true (the tally of every output, one entry of 10,000 txids).
Prints min / median / max milliseconds of each, and the ratio of the medians to the reference.

Not run by CI. Usage: wallet_balance_speed.py --bindir build/src [--rounds 20] [--keep]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import EACH, QUIET, ZELLS, change_source, fan_out, print_rows, rounds, run, send  # noqa: E402
from forkchain import ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, wait_until  # noqa: E402
from wallet_receive_test import receiving_address  # noqa: E402

TRANSACTIONS = 10000
PER_FAN_OUT = 1000
PAYMENT_FEE = 10000


def mine_pool(node):
    while node.rpc("getrawmempool", timeout=600):
        node.rpc("generate", [1], timeout=600)


def bench(ctx, options):
    count = options.count
    chain = ForkChain(ctx)
    key = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx)
    node.start(QUIET)
    address = receiving_address(ctx, node, QUIET)
    script = bytes.fromhex(node.rpc("validateaddress", [address])["scriptPubKey"])
    outpoints, _ = fan_out(node, key, change_source(chain), key.script, TRANSACTIONS, PER_FAN_OUT)
    for i, (txid, n) in enumerate(outpoints):
        send(node, key, [(txid, n, b"")], [out_bytes(EACH - PAYMENT_FEE, script)])
        if i % 2000 == 1999:
            mine_pool(node)
    mine_pool(node)
    past_the_chain_wait(node)
    received = TRANSACTIONS * (EACH - PAYMENT_FEE)
    wait_until("the wallet's receipts", lambda: round(node.rpc("getreceivedbyaddress", [address]) * ZELLS) == received)

    times = rounds(node, [("validateaddress", "validateaddress", [address]), ("getbalance", "getbalance", []),
                          ("getbalance \"*\"", "getbalance", ["*"]),
                          ("listreceivedbyaddress 0 true", "listreceivedbyaddress", [0, True])], count)
    listed = [e for e in node.rpc("listreceivedbyaddress", [0, True], timeout=600) if e["address"] == address]
    check(len(listed) == 1 and len(listed[0]["txids"]) == TRANSACTIONS, "the address's entry lists every payment")
    print("wallet of %d transactions paying one address, %d rounds" % (TRANSACTIONS, count))
    print_rows(times, "validateaddress", width=30)
    node.stop()


if __name__ == "__main__":
    run(bench)
