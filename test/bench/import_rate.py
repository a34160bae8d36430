#!/usr/bin/env python3
"""Blocks imported per second over the whole fork-era regtest chain (vesk-chaingen), with -par=1
and with the default -par, beside the X11 hashing rate of the same headers in the same run: the
chain's blocks are nearly empty, so hashing every header once is the bound an import cannot beat.

Not run by CI. Usage: import_rate.py --bindir build/src [--tip 825348] [--keep DIR]

The rate is taken over the whole import: the blocks of the file over the time from the start of
veskd -loadblock -stopafterblockimport to its end (start-up and shutdown included, a few seconds).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "functional"))
from forkchain import KEYS_FILE, TIP_HEIGHT  # noqa: E402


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
                  "-listen=0", "-server=0", "-printtoconsole=0", "-checkblockindex=0"] + list(extra))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--tip", type=int, default=TIP_HEIGHT)
    parser.add_argument("--keep", help="keep the chain file and data directories in this folder")
    args = parser.parse_args()
    generator = os.path.join(args.bindir, "vesk-chaingen")
    veskd = os.path.join(args.bindir, "daemon", "veskd")
    tmp = args.keep or tempfile.mkdtemp(prefix="vesk_import_bench_")
    os.makedirs(tmp, exist_ok=True)
    try:
        chain = os.path.join(tmp, "chain.dat")
        seconds = timed([generator, chain, str(args.tip), KEYS_FILE])
        print("generation     %d blocks in %.1f s: %.0f blocks/s (%.1f MB)" %
              (args.tip, seconds, args.tip / seconds, os.path.getsize(chain) / 1e6))
        hashing = json.loads(subprocess.run([generator, "hashrate", chain], check=True, capture_output=True,
                                            text=True).stdout)
        print("X11 headers    %d in %.2f s: %.0f hashes/s" % (hashing["headers"], hashing["seconds"], hashing["per_second"]))
        for label, extra in (("-par=1", ["-par=1"]), ("default -par", [])):
            seconds = import_blocks(veskd, chain, os.path.join(tmp, "node" + "".join(extra)), extra)
            print("import %-13s %d blocks in %.1f s: %.0f blocks/s (%.2f%% of the X11 rate)" %
                  (label, args.tip, seconds, args.tip / seconds, 100.0 * args.tip / seconds / hashing["per_second"]))
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
