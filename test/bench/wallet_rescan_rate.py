#!/usr/bin/env python3
"""Blocks per second of a wallet's -rescan over the whole fork-era regtest chain (vesk-chaingen),
beside import_rate.py's import rate of the same chain file in the same run.

The wallet is given a watched script (it has no birth time), so the rescan reads every block from
genesis; otherwise it skips the blocks made well before its keys, which on this chain are all of
them. The rescan's rate is taken from the node's own " rescan ... ms" line (the scan alone); the
import's over the whole run of veskd -loadblock -stopafterblockimport, as import_rate.py takes it.

Not run by CI. Usage: wallet_rescan_rate.py --bindir build/src [--chain chain.dat] [--rounds 3] [--keep DIR]
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from forkchain import KEYS_FILE, TIP_HEIGHT  # noqa: E402
from import_rate import import_blocks, timed  # noqa: E402
from wallet_rescan_test import watch_from_the_start_file  # noqa: E402

RESCAN_LINE = re.compile(r"Rescanning last (\d+) blocks \(from block (\d+)\)")
RESCAN_TIME = re.compile(r" rescan +(\d+)ms, (\d+) wallet transactions")


def run_node(veskd, datadir, extra, timeout=1800):
    """Starts veskd on the data directory, waits for "Done loading", stops it with SIGTERM; answers
    the run's log lines."""
    log = os.path.join(datadir, "regtest", "debug.log")
    offset = os.path.getsize(log) if os.path.exists(log) else 0
    p = subprocess.Popen([veskd, "-regtest", "-datadir=" + datadir, "-listen=0", "-server=0", "-printtoconsole=0",
                          "-checkblockindex=0", "-dnsseed=0", "-discover=0"] + list(extra),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + timeout
    try:
        while True:
            if p.poll() is not None:
                sys.exit("veskd %s ended with %d before it was ready" % (" ".join(extra), p.returncode))
            if os.path.exists(log):
                with open(log, errors="replace") as f:
                    f.seek(offset)
                    lines = f.read().splitlines()
                if any("Done loading" in line for line in lines):
                    break
            if time.monotonic() > deadline:
                sys.exit("veskd %s not ready within %d s" % (" ".join(extra), timeout))
            time.sleep(0.2)
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=300)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--tip", type=int, default=TIP_HEIGHT)
    parser.add_argument("--chain", help="an existing chain file of vesk-chaingen (default: generate one)")
    parser.add_argument("--rounds", type=int, default=3, help="rescans to time")
    parser.add_argument("--keep", help="keep the chain file and the data directory in this folder")
    args = parser.parse_args()
    generator = os.path.join(args.bindir, "vesk-chaingen")
    veskd = os.path.join(args.bindir, "daemon", "veskd")
    tmp = args.keep or tempfile.mkdtemp(prefix="vesk_rescan_bench_")
    os.makedirs(tmp, exist_ok=True)
    try:
        chain = args.chain
        if not chain:
            chain = os.path.join(tmp, "chain.dat")
            seconds = timed([generator, chain, str(args.tip), KEYS_FILE])
            print("generation     %d blocks in %.1f s" % (args.tip, seconds))
        datadir = os.path.join(tmp, "node")
        seconds = import_blocks(veskd, chain, datadir)
        with open(os.path.join(datadir, "regtest", "debug.log"), errors="replace") as f:
            tips = re.findall(r"height (\d+) of (\d+)", f.read())
        blocks = args.tip if not tips else int(tips[-1][1])
        import_rate = blocks / seconds
        print("import         %d blocks in %.1f s: %.0f blocks/s (default -par)" % (blocks, seconds, import_rate))

        # The first start makes the wallet; its own scan skips every block (all older than its keys).
        run_node(veskd, datadir, [])
        watch_from_the_start_file(os.path.join(datadir, "regtest", "wallet.dat"))
        rates = []
        for round_ in range(args.rounds):
            lines = run_node(veskd, datadir, ["-rescan"])
            scanned = [RESCAN_LINE.search(line) for line in lines]
            timed_lines = [RESCAN_TIME.search(line) for line in lines]
            scanned = [m for m in scanned if m]
            timed_lines = [m for m in timed_lines if m]
            if not scanned or not timed_lines:
                sys.exit("no rescan lines in the log of round %d" % round_)
            count, ms = int(scanned[0].group(1)), int(timed_lines[0].group(1))
            rate = count / (ms / 1000.0)
            rates.append(rate)
            print("rescan %d       %d blocks in %.1f s: %.0f blocks/s (%s wallet transactions)" %
                  (round_ + 1, count, ms / 1000.0, rate, timed_lines[0].group(2)))
        print("rescan rate    min %.0f, median %.0f, max %.0f blocks/s: %.2f times the import's rate" %
              (min(rates), statistics.median(rates), max(rates), statistics.median(rates) / import_rate))
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
