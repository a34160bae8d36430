#!/usr/bin/env python3
"""The GUI's history table over a wallet of 10,000 transactions: the time of the wallet model's
initial load until the table is full, the longest stall of the window thread meanwhile (the
longest gap between two ticks of a 10 ms timer), and sorts of a proxy model over the table by
date, amount and type, beside the decomposition of the wallet alone (the reference). Each run is
one process of test_vesk_qt's TxTableBenchTests on a fresh copy of the wallet; prints min / median
/ max over the runs.

The wallet is 10,000 coinbases mined to it on a fresh regtest chain, made once and cached in the
build tree (guibench-cache/wallet-<key>, the key from this script and the block count).

Not run by CI. Usage: gui_tx_table.py --bindir build/src [--runs 5] [--blocks 10000] [--keep]"""

import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from benchkit import QUIET, run  # noqa: E402
from test_framework import check, check_equal  # noqa: E402

CHUNK = 500
RUN_TIMEOUT = 1800
FIGURES = [
    ("load_ms", "load to a full table", 5000),
    ("stall_ms", "longest window-thread stall", 1000),
    ("sort_date_ms", "sort by date", 500),
    ("sort_amount_ms", "sort by amount", 500),
    ("sort_type_ms", "sort by type", 500),
    ("reference_decompose_ms", "reference: decomposition alone", None),
]


def cache_folder(bindir, blocks):
    h = hashlib.sha256()
    h.update(open(os.path.abspath(__file__), "rb").read())
    h.update(("%d\n" % blocks).encode())
    return os.path.join(os.path.dirname(bindir), "guibench-cache", "wallet-" + h.hexdigest()[:16])


def prepared_wallet(ctx, bindir, blocks):
    """The cached data directory, made first when missing."""
    folder = cache_folder(bindir, blocks)
    if os.path.exists(os.path.join(folder, "done")):
        return folder
    parent = os.path.dirname(folder)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix="making-", dir=parent)
    node = ctx.add_node(datadir=work).start(QUIET)
    made = 0
    while made < blocks:
        step = min(CHUNK, blocks - made)
        node.rpc("generate", [step], timeout=1800)
        made += step
        print("mined %d of %d blocks" % (made, blocks), flush=True)
    check_equal(node.rpc("getwalletinfo")["txcount"], blocks, "wallet transactions")
    node.stop()
    open(os.path.join(work, "done"), "w").close()
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(work, folder)
    return folder


def one_run(bindir, wallet):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VESK_TX_TABLE_WALLET=wallet)
    p = subprocess.run([os.path.join(bindir, "test_vesk_qt"), "TxTableBenchTests"], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, universal_newlines=True, errors="replace", timeout=RUN_TIMEOUT)
    check(p.returncode == 0, "TxTableBenchTests failed:\n%s" % "\n".join(
        line for line in p.stdout.splitlines() if not line.startswith("QDEBUG")))
    figures = {name: int(value) for name, value in re.findall(r"TXTABLE (\w+)=(\d+)", p.stdout)}
    for name, _, _ in FIGURES:
        check(name in figures, "the run reported %s" % name)
    return figures


def body(ctx, options):
    bindir = os.path.abspath(options.bindir)
    wallet = prepared_wallet(ctx, bindir, options.blocks)
    runs = [one_run(bindir, wallet) for _ in range(options.count)]
    print("%d runs, %d rows in the history table" % (len(runs), runs[0]["rows"]))
    for name, text, target in FIGURES:
        values = [r[name] for r in runs]
        verdict = "" if target is None else ("  target %d ms: %s" % (target, "met" if max(values) <= target else "MISSED"))
        print("%-32s min %6d  median %6d  max %6d  ms%s" % (text, min(values), statistics.median(values), max(values),
                                                             verdict))


def add_options(parser):
    parser.add_argument("--blocks", type=int, default=10000)


if __name__ == "__main__":
    run(body, count_option="--runs", count_default=5, add_options=add_options)
