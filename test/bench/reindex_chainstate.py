#!/usr/bin/env python3
"""Blocks connected per second while -reindex-chainstate rebuilds the coins of a 2,000-block
regtest chain with many signed transactions, with the default -par and with -par=1.

Not run by CI. Usage: reindex_chainstate.py --bindir build/src [--blocks 2000] [--spends 20]

The chain is made by vesk-testblocks (from the maturity height on, each block splits a mature
coinbase into <spends> outputs and spends each one, so every block checks <spends> + 1
signatures), imported once with -loadblock, then rebuilt. The rate is taken from the debug log:
the blocks connected between the first and the last tip update, over the time between them
(during a reindex the tip line comes once a second, and always for its first and last block).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from datetime import datetime

TIP = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}) UpdateTip: new best=\w+  height=(\d+) ")


def run(veskd, datadir, extra):
    subprocess.run([veskd, "-regtest", "-datadir=" + datadir, "-logtimemicros", "-stopafterblockimport",
                    "-listen=0", "-server=0"] + extra, check=True, stdout=subprocess.DEVNULL)


def rate(log_path, offset):
    with open(log_path) as f:
        f.seek(offset)
        tips = [(datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f"), int(m.group(2)))
                for m in map(TIP.match, f) if m]
    (t0, h0), (t1, h1) = tips[0], tips[-1]
    seconds = (t1 - t0).total_seconds()
    return h1 - h0, seconds, (h1 - h0) / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--blocks", type=int, default=2000)
    parser.add_argument("--spends", type=int, default=20)
    args = parser.parse_args()
    veskd = os.path.join(args.bindir, "daemon", "veskd")
    tmp = tempfile.mkdtemp(prefix="vesk_bench_")
    try:
        blocks = os.path.join(tmp, "blocks.dat")
        subprocess.run([os.path.join(args.bindir, "vesk-testblocks"), "make", blocks, str(args.blocks), str(args.spends)],
                       check=True, stdout=subprocess.DEVNULL)
        datadir = os.path.join(tmp, "node")
        os.mkdir(datadir)
        run(veskd, datadir, ["-loadblock=" + blocks])
        log_path = os.path.join(datadir, "regtest", "debug.log")
        for label, extra in (("default -par", []), ("-par=1", ["-par=1"])):
            offset = os.path.getsize(log_path)
            run(veskd, datadir, ["-reindex-chainstate"] + extra)
            count, seconds, per_second = rate(log_path, offset)
            print("%-13s %d blocks in %.2f s: %.0f blocks/s" % (label, count, seconds, per_second))
    finally:
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
