#!/usr/bin/env python3
"""What a start with a wallet of <transactions> transactions costs: a regtest wallet that mined
<transactions> blocks (each coinbase one of its transactions) and paid itself a hundred times
(pending: a block of that height carries none of them), then stopped; each round starts a fresh copy
of that data directory once with each program and times the start (from the process to the first
answer of getwalletinfo), the start as the log times it (from its first line to "Done loading", and
the wallet's part of it, from "Using wallet" on) and the stop (from the stop command to the
process's end). The programs run in turn, so the machine's load falls on both alike.

Not run by CI. Usage: wallet_start.py --bindir build/src [--reference-bindir OTHER/src]
                      [--transactions 1000] [--rounds 10] [--keep]
"""

import datetime
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, node_on_copy, run  # noqa: E402
from test_framework import check, check_equal, find_veskd  # noqa: E402


def make_wallet(ctx, count):
    node = ctx.add_node()
    node.start(QUIET)
    node.rpc("generate", [count], timeout=600)
    own = node.rpc("getnewaddress")
    for _ in range(100):
        node.rpc("sendtoaddress", [own, 1])
    node.rpc("generate", [1], timeout=600)
    made = node.rpc("getwalletinfo")["txcount"]
    node.stop()
    return node.datadir, made


def stamp(line):
    return datetime.datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f")


def logged_times(node):
    """(whole start, the wallet's part) in seconds, by the log of the last run."""
    lines = node.log_lines()[node.log_offset:]
    first = stamp(lines[0])
    wallet = stamp(next(line for line in lines if "Using wallet" in line))
    done = stamp(next(line for line in lines if "init message: Done loading" in line))
    return (done - first).total_seconds(), (done - wallet).total_seconds()


def timed_start(ctx, veskd, source, name):
    node = node_on_copy(ctx, veskd, source, name)
    began = time.monotonic()
    node.start(QUIET + ["-logtimemicros"], wait=False)
    node.wait_rpc_ready()
    info = node.rpc("getwalletinfo")
    started = time.monotonic() - began
    began = time.monotonic()
    node.stop()
    stopped = time.monotonic() - began
    return (started,) + logged_times(node) + (stopped,), info["txcount"]


def body(ctx, options):
    programs = [("this", find_veskd(ctx.bindir))]
    if options.reference_bindir:
        programs.append(("reference", find_veskd(os.path.abspath(options.reference_bindir))))
    made_with = ctx.veskd
    source, made = make_wallet(ctx, options.transactions)
    print("wallet of %d transactions in %s" % (made, source))
    columns = ("to the first answer", "logged start", "the wallet's part", "stop")
    times = {name: [[] for _ in columns] for name, _ in programs}
    for r in range(options.count):
        for name, veskd in programs:
            measured, txcount = timed_start(ctx, veskd, source, "%s-%d" % (name, r))
            check_equal(txcount, made, "the transactions the wallet reads (%s)" % name)
            for column, value in zip(times[name], measured):
                column.append(value)
    ctx.veskd = made_with
    print("seconds, min / median / max of %d rounds" % options.count)
    print("%-10s " % "program" + " ".join("%-24s" % c for c in columns))
    for name, values in times.items():
        print("%-10s " % name + " ".join("%-24s" % ("%.3f / %.3f / %.3f" % (
            min(v), statistics.median(v), max(v))) for v in values))
    check(made >= options.transactions, "the wallet holds the transactions asked for")


def options(parser):
    parser.add_argument("--reference-bindir", help="another build's src folder, timed in turn")
    parser.add_argument("--transactions", type=int, default=1000, help="blocks the wallet mines")


if __name__ == "__main__":
    run(body, count_option="--rounds", count_default=10, add_options=options)
