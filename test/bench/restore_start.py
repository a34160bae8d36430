#!/usr/bin/env python3
"""What a restore from words costs on the fork-era regtest chain (test/functional/forkchain.py): W1
of test/functional/wallet_restore_lookahead_test.py, paid past its key pool of 100 on both chains,
is restored on a copy of its data directory without its wallet; each round times, with each
program in turn, the first start of the restore (its rescan of the chain; from the process to
the first answer of getwalletinfo, and as the log times the wallet's part, from "Using wallet" to
"Done loading") and a later plain start on the same copy. Prints min / median / max seconds and the
transactions each program's restore found (a program that finds fewer reads less).

Not run by CI. Usage: restore_start.py --bindir build/src [--reference-bindir OTHER/src]
                      [--rounds 3] [--keep]
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import programs_timed, run  # noqa: E402
from test_framework import check  # noqa: E402
from wallet_restore_lookahead_test import used_wallet  # noqa: E402
from wallet_restore_test import QUIET, restored_node  # noqa: E402
from wallet_start import logged_times  # noqa: E402


def timed_start(node, args):
    began = time.monotonic()
    node.start(args + ["-logtimemicros"], wait=False)
    node.wait_rpc_ready()
    txcount = node.rpc("getwalletinfo")["txcount"]
    started = time.monotonic() - began
    wallet_part = logged_times(node)[1]
    node.stop()
    return (started, wallet_part), txcount


def body(ctx, options):
    programs = programs_timed(ctx, options.reference_bindir)
    made_with = ctx.veskd
    made = used_wallet(ctx)
    check(made is not None, "the fork-era chain is not at hand")
    w1, words, _ = made
    w1.start(QUIET)
    w1_count = w1.rpc("getwalletinfo")["txcount"]
    w1.stop()
    print("W1 holds %d transactions" % w1_count)
    columns = ("first start", "its wallet's part", "later start", "its wallet's part")
    times = {name: [[] for _ in columns] for name, _ in programs}
    found = {name: set() for name, _ in programs}
    for r in range(options.count):
        for name, veskd in programs:
            ctx.veskd = veskd
            node = restored_node(ctx, w1, "%s-%d" % (name, r), words)
            first, txcount = timed_start(node, QUIET)
            later, _ = timed_start(node, QUIET)
            found[name].add(txcount)
            for column, value in zip(times[name], first + later):
                column.append(value)
    ctx.veskd = made_with
    print("seconds, min / median / max of %d rounds" % options.count)
    print("%-10s " % "program" + " ".join("%-24s" % c for c in columns) + " transactions found")
    for name, values in times.items():
        print("%-10s " % name + " ".join("%-24s" % ("%.3f / %.3f / %.3f" % (
            min(v), statistics.median(v), max(v))) for v in values) + " %s" % sorted(found[name]))


def options(parser):
    parser.add_argument("--reference-bindir", help="another build's src folder, timed in turn")


if __name__ == "__main__":
    run(body, count_option="--rounds", count_default=3, add_options=options)
