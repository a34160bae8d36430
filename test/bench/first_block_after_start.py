#!/usr/bin/env python3
"""The first block after a start on the fork-era regtest chain (test/functional/forkchain.py,
825,348 blocks), beside the blocks that follow it in the same run. Per round and node program:
  - start the node, `generate 1` (the first block), then `generate 1` three times (later blocks),
  - stop, start again, `invalidateblock` of the tip (the first disconnect after a start), then
    `reconsiderblock` of it, `generate 1` and `invalidateblock` of that block (a later
    disconnect), `reconsiderblock`, stop.
Each row gives min / median / max milliseconds over the rounds and the ratio of its median to the
median of the later blocks of the same program.

Not run by CI. Usage: first_block_after_start.py --bindir build/src [--rounds 3]
                                                 [--veskd LABEL=PATH ...] [--keep]
--veskd (repeatable) runs other node programs too, each in every round beside the build's, on a
data directory of its own.
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, run, timed  # noqa: E402
from forkchain import LONG_CHAIN_START_TIMEOUT, ForkChain  # noqa: E402
from test_framework import check_equal  # noqa: E402


def add_options(parser):
    parser.add_argument("--veskd", action="append", default=[], help="LABEL=PATH of another node program")


def one_round(ctx, node, program, times):
    ctx.veskd = program
    node.start(QUIET)
    tip = node.rpc("getblockcount")
    times["first generate 1"].append(timed(node, "generate", [1]))
    for _ in range(3):
        times["later generate 1"].append(timed(node, "generate", [1]))
    node.stop()
    node.start(QUIET)
    best = node.rpc("getbestblockhash")
    times["first invalidateblock"].append(timed(node, "invalidateblock", [best]))
    check_equal(node.rpc("getblockcount"), tip + 3, "height after the disconnect")
    times["reconsiderblock"].append(timed(node, "reconsiderblock", [best]))
    best = node.rpc("generate", [1])[0]
    times["later invalidateblock"].append(timed(node, "invalidateblock", [best]))
    node.rpc("reconsiderblock", [best])
    node.stop()


def bench(ctx, options):
    chain = ForkChain(ctx)
    programs = [("veskd", ctx.veskd)] + [tuple(spec.split("=", 1)) for spec in options.veskd]
    nodes = [(label, path, ctx.add_node(datadir=chain.fresh_datadir(ctx), start_timeout=LONG_CHAIN_START_TIMEOUT))
             for label, path in programs]
    names = ("first generate 1", "later generate 1", "first invalidateblock", "later invalidateblock", "reconsiderblock")
    results = {label: {name: [] for name in names} for label, _ in programs}
    for _ in range(options.count):
        for label, path, node in nodes:
            one_round(ctx, node, path, results[label])
    print("fork-era chain of %d blocks, %d rounds" % (chain.tip, options.count))
    for label, _ in programs:
        times = results[label]
        later = statistics.median(times["later generate 1"])
        for name in names:
            values = times[name]
            print("%-10s %-22s min %9.1f  median %9.1f  max %9.1f  ms   median / later block %7.1f" % (
                label, name, min(values), statistics.median(values), max(values), statistics.median(values) / later))


if __name__ == "__main__":
    run(bench, count_default=3, add_options=add_options)
