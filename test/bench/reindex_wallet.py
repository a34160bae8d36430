#!/usr/bin/env python3
"""What a wallet costs a -reindex: the fork-era regtest chain (test/functional/forkchain.py) with a
wallet that made <transactions> payments to itself after the fork (twenty a block), then
veskd -reindex -stopafterblockimport timed once with -disablewallet and once with the wallet,
<rounds> times each in turn. Prints the seconds of each run, the ratio of the medians, and the
wallet's lines of each run with the wallet: those of its offer to the pool (refusals among them)
the mined payments whose record was updated more than once (taken into the pool as unconfirmed,
then confirmed again).

The runs log to the console, counted as they pass: the bounded debug.log would cut the lines
counted. A run over --limit seconds is stopped and shown as over the limit (its lines so far).

Not run by CI. Usage: reindex_wallet.py --bindir build/src [--transactions 100] [--rounds 1]
                      [--limit 3600] [--keep]
"""

import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, ZELLS, change_source, run, send  # noqa: E402
from forkchain import ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import FEE, out_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal  # noqa: E402

PER_BLOCK = 20
UPDATE = re.compile(rb"AddToWallet ([0-9a-f]{64})  update\n")
PAYMENT = ZELLS // 100
FUNDING = 100 * ZELLS


def make_wallet(chain, node, count):
    """count payments of the node's wallet to itself after one funding receipt, all mined."""
    key = read_test_keys()["lockholder"][0]
    address = node.rpc("getnewaddress")
    script = bytes.fromhex(node.rpc("validateaddress", [address])["scriptPubKey"])
    txid, vout, value = change_source(chain)
    send(node, key, [(txid, vout, b"")], [out_bytes(FUNDING, script), out_bytes(value - FUNDING - FEE, key.script)])
    node.rpc("generate", [1], timeout=600)
    past_the_chain_wait(node)
    for i in range(count):
        node.rpc("sendtoaddress", [address, "%d.%08d" % divmod(PAYMENT, ZELLS)], timeout=600)
        if i % PER_BLOCK == PER_BLOCK - 1:
            node.rpc("generate", [1], timeout=600)
    node.rpc("generate", [1], timeout=600)
    check_equal(node.rpc("getrawmempool"), [], "the pool once every payment is mined")
    listed = node.rpc("listtransactions", ["*", 3 * count + 10], timeout=600)
    check_equal(len({e["txid"] for e in listed if e["category"] == "send"}), count, "the wallet's payments")


class LineCounts:
    """The wallet's lines of a console stream, counted as it passes in chunks: the faulty code
    writes gigabytes of them, far more than a file or a list of lines should hold."""

    def __init__(self):
        self.offer = 0
        self.refused = 0
        self.updates = {}
        self.rest = b""
        self.last = []

    def feed(self, chunk):
        data = self.rest + chunk
        cut = data.rfind(b"\n") + 1
        whole, self.rest = data[:cut], data[cut:]
        self.offer += whole.count(b"ResubmitUnconfirmedToMempool")
        self.refused += whole.count(b" not accepted: ")
        # A mined payment's record is updated once as its block connects; a second update is the pool's.
        if b"  update\n" in whole:
            for m in UPDATE.finditer(whole):
                self.updates[m.group(1)] = self.updates.get(m.group(1), 0) + 1
        self.last = (self.last + whole.splitlines()[-20:])[-20:]

    def through_the_pool(self):
        return sum(1 for n in self.updates.values() if n > 1)


def reindex(node, extra, limit):
    """Seconds of one -reindex -stopafterblockimport run (None when over the limit), its counts."""
    args = node.args(["-reindex", "-stopafterblockimport", "-printtoconsole", "-server=0", "-listen=0"] + QUIET + extra)
    counts = LineCounts()
    start = time.perf_counter()
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    killed = False
    while True:
        chunk = p.stdout.read1(1 << 20)
        if not chunk:
            break
        counts.feed(chunk)
        if time.perf_counter() - start > limit:
            p.kill()
            killed = True
            break
    code = p.wait()
    seconds = None if killed else time.perf_counter() - start
    check(killed or code == 0, "veskd %s ended with %d: %s" % (" ".join(extra), code,
                                                              b"\n".join(counts.last).decode(errors="replace")))
    return seconds, counts


def shown(seconds, limit):
    return "over %d s" % limit if seconds is None else "%.1f s" % seconds


def bench(ctx, options):
    count = options.count
    chain = ForkChain(ctx)
    node = chain.add_node(ctx)
    node.start(QUIET + ["-paytxfee=0.0001"])
    make_wallet(chain, node, count)
    node.stop()

    times = {"-disablewallet": [], "wallet": []}
    counts = []
    for round_ in range(options.rounds):
        for label, extra in (("-disablewallet", ["-disablewallet"]), ("wallet", [])):
            seconds, lines = reindex(node, extra, options.limit)
            times[label].append(seconds)
            if label == "wallet":
                counts.append(lines)
            print("round %d  %-15s %s" % (round_ + 1, label, shown(seconds, options.limit)), flush=True)
            if seconds is None:
                break

    print("wallet of %d payments after the fork, -reindex -stopafterblockimport" % count)
    for label, values in times.items():
        done = [v for v in values if v is not None]
        print("%-15s %s" % (label, ", ".join(shown(v, options.limit) for v in values)) +
              ("   median %.1f s" % statistics.median(done) if done else ""))
    without, wallet = (times[k] for k in ("-disablewallet", "wallet"))
    if all(v is not None for v in without + wallet) and without:
        print("ratio           %.2f (wallet / -disablewallet, medians)" % (statistics.median(wallet) / statistics.median(without)))
    elif without and all(v is not None for v in without):
        print("ratio           over %.1f (the limit / -disablewallet's median)" % (options.limit / statistics.median(without)))
    for c in counts:
        print("wallet lines    %d of its offer to the pool (%d refusals); %d payments through the pool and back" %
              (c.offer, c.refused, c.through_the_pool()))


def add_options(parser):
    parser.add_argument("--rounds", type=int, default=1, help="reindex runs of each kind")
    parser.add_argument("--limit", type=int, default=3600, help="seconds a run may take before it is stopped")


if __name__ == "__main__":
    run(bench, count_option="--transactions", count_default=100, add_options=add_options)
