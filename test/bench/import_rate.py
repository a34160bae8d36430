#!/usr/bin/env python3
"""Blocks imported per second over the whole fork-era regtest chain (vesk-chaingen), with -par=1
and with the default -par, beside the X11 hashing rate of the same headers in the same run: the
chain's blocks are nearly empty, so hashing every header once is the bound an import cannot beat.

Not run by CI. Usage: import_rate.py --bindir build/src [--tip 825348] [--keep DIR]

The rate is taken over the whole import: the blocks of the file over the time from the start of
veskd -loadblock -stopafterblockimport to its end (start-up and shutdown included, a few seconds).
The rate after the fork height is read from the tip lines of the node's log (written once a
second during an import): the blocks from the first line at or past the fork height to the last
line, over the time between them. --veskd adds a second node program (an older build, say),
imported in turns with the first, so both are measured under the same load.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "functional"))
from forkchain import FORK_HEIGHT, KEYS_FILE, TIP_HEIGHT  # noqa: E402

TIP_LINE = re.compile(r"^(\S+ \S+) UpdateTip: new best=\S+  height=(\d+) ")


def timed(args):
    start = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def import_blocks(veskd, chain, datadir, extra=()):
    """Seconds of one import of the chain file into a new data directory, start-up and shutdown
    included. The block-index consistency walk, on by default on regtest, is left off: it visits
    every entry after each block, which is a debugging aid and not the import's cost."""
    shutil.rmtree(datadir, ignore_errors=True)
    os.mkdir(datadir)
    return timed([veskd, "-regtest", "-datadir=" + datadir, "-loadblock=" + chain, "-stopafterblockimport",
                  "-listen=0", "-server=0", "-printtoconsole=0", "-checkblockindex=0", "-logtimemicros"] + list(extra))


def post_fork_rate(datadir):
    """(blocks, seconds) between the first tip line at or past the fork height and the last tip line."""
    first = last = None
    with open(os.path.join(datadir, "regtest", "debug.log"), errors="replace") as f:
        for line in f:
            m = TIP_LINE.match(line)
            if not m or int(m.group(2)) < FORK_HEIGHT:
                continue
            point = (datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f"), int(m.group(2)))
            if first is None:
                first = point
            last = point
    if first is None or last[1] == first[1]:
        raise SystemExit("no two tip lines past the fork height in " + datadir)
    return last[1] - first[1], (last[0] - first[0]).total_seconds()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--tip", type=int, default=TIP_HEIGHT)
    parser.add_argument("--keep", help="keep the chain file and data directories in this folder")
    parser.add_argument("--chain", help="an existing chain file of the generator (skips the generation)")
    parser.add_argument("--veskd", action="append", default=[], help="another node program to import with")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--par", action="append", help="a -par value to import with, or \"default\" (default: 1 and default)")
    args = parser.parse_args()
    generator = os.path.join(args.bindir, "vesk-chaingen")
    programs = [os.path.join(args.bindir, "daemon", "veskd")] + args.veskd
    tmp = args.keep or tempfile.mkdtemp(prefix="vesk_import_bench_")
    os.makedirs(tmp, exist_ok=True)
    try:
        chain = args.chain or os.path.join(tmp, "chain.dat")
        if not args.chain:
            seconds = timed([generator, chain, str(args.tip), KEYS_FILE])
            print("generation     %d blocks in %.1f s: %.0f blocks/s (%.1f MB)" %
                  (args.tip, seconds, args.tip / seconds, os.path.getsize(chain) / 1e6))
        hashing = json.loads(subprocess.run([generator, "hashrate", chain], check=True, capture_output=True,
                                            text=True).stdout)
        print("X11 headers    %d in %.2f s: %.0f hashes/s" % (hashing["headers"], hashing["seconds"], hashing["per_second"]))
        settings = [("default -par", []) if par == "default" else ("-par=" + par, ["-par=" + par])
                    for par in args.par or ["1", "default"]]
        for round_number in range(args.rounds):
            for number, veskd in enumerate(programs):
                for label, extra in settings:
                    datadir = os.path.join(tmp, "node%d%s" % (number, "".join(extra)))
                    seconds = import_blocks(veskd, chain, datadir, extra)
                    blocks, after = post_fork_rate(datadir)
                    print("round %d %s\n  import %-13s %d blocks in %.1f s: %.0f blocks/s (%.2f%% of the X11 rate); "
                          "after the fork %d blocks in %.1f s: %.0f blocks/s" %
                          (round_number + 1, veskd, label, args.tip, seconds, args.tip / seconds,
                           100.0 * args.tip / seconds / hashing["per_second"], blocks, after, blocks / after), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
