#!/usr/bin/env python3
"""Blocks per second of a node's initial sync from a peer on loopback, beside -reindex-chainstate
of the same chain on the same node (validation alone): what the network path adds.

Not run by CI. Usage: p2p_initial_sync.py --bindir build/src [--blocks 5000] [--spends 5]

The chain is made by vesk-testblocks (from the maturity height on, each block splits a mature
coinbase into <spends> outputs and spends each one). Node A imports it with -loadblock and keeps
running; node B connects to A and downloads it (A whitelists loopback: the chain's old block
times keep A in its initial download, where it would not answer headers requests). Then B
rebuilds its coins with -reindex-chainstate. Both rates come from B's debug log: the blocks
connected between the first and the last tip update, over the time between them (during the
reindex the log has a tip line once a second, and always for its first and last block).
"""

import argparse
import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from datetime import datetime

TIP = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}) UpdateTip: new best=\w+  height=(\d+) ")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rate(log_path, offset):
    with open(log_path) as f:
        f.seek(offset)
        tips = [(datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f"), int(m.group(2)))
                for m in map(TIP.match, f) if m]
    (t0, h0), (t1, h1) = tips[0], tips[-1]
    seconds = (t1 - t0).total_seconds()
    return h1 - h0, seconds, (h1 - h0) / seconds


def block_count(datadir, rpcport):
    """getblockcount over RPC with the node's cookie; None while it does not answer yet."""
    try:
        with open(os.path.join(datadir, "regtest", ".cookie")) as f:
            auth = base64.b64encode(f.read().encode()).decode()
        conn = http.client.HTTPConnection("127.0.0.1", rpcport, timeout=30)
        try:
            conn.request("POST", "/", body=json.dumps({"method": "getblockcount", "params": [], "id": 1}),
                         headers={"Authorization": "Basic " + auth})
            reply = json.loads(conn.getresponse().read())
        finally:
            conn.close()
    except (OSError, ValueError, http.client.HTTPException):
        return None
    return reply.get("result")


def wait_height(datadir, rpcport, height, timeout):
    # Asked over RPC: during an import the log has a tip line only once a second.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        count = block_count(datadir, rpcport)
        if count is not None and count >= height:
            return
        time.sleep(0.5)
    raise SystemExit("no height %d in %s within %d s" % (height, datadir, timeout))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--blocks", type=int, default=5000)
    parser.add_argument("--spends", type=int, default=5)
    parser.add_argument("--timeout", type=int, default=1200)
    args = parser.parse_args()
    veskd = os.path.join(args.bindir, "daemon", "veskd")
    tmp = tempfile.mkdtemp(prefix="vesk_bench_")
    procs = []
    try:
        blocks = os.path.join(tmp, "blocks.dat")
        subprocess.run([os.path.join(args.bindir, "vesk-testblocks"), "make", blocks, str(args.blocks), str(args.spends)],
                       check=True, stdout=subprocess.DEVNULL)
        common = ["-regtest", "-logtimemicros", "-dnsseed=0", "-discover=0"]
        dir_a, dir_b = os.path.join(tmp, "a"), os.path.join(tmp, "b")
        os.mkdir(dir_a)
        os.mkdir(dir_b)
        port_a, rpc_a, rpc_b = free_port(), free_port(), free_port()
        a = subprocess.Popen([veskd, "-datadir=" + dir_a, "-port=%d" % port_a, "-rpcport=%d" % rpc_a, "-bind=127.0.0.1",
                              "-whitelist=127.0.0.1", "-loadblock=" + blocks] + common, stdout=subprocess.DEVNULL)
        procs.append(a)
        wait_height(dir_a, rpc_a, args.blocks, args.timeout)

        log_b = os.path.join(dir_b, "regtest", "debug.log")
        b = subprocess.Popen([veskd, "-datadir=" + dir_b, "-listen=0", "-rpcport=%d" % rpc_b,
                              "-connect=127.0.0.1:%d" % port_a] + common, stdout=subprocess.DEVNULL)
        procs.append(b)
        wait_height(dir_b, rpc_b, args.blocks, args.timeout)
        b.terminate()
        b.wait(timeout=120)
        count, seconds, per_second = rate(log_b, 0)
        print("initial sync from A   %d blocks in %.2f s: %.0f blocks/s" % (count, seconds, per_second))

        offset = os.path.getsize(log_b)
        subprocess.run([veskd, "-datadir=" + dir_b, "-listen=0", "-server=0", "-connect=0", "-reindex-chainstate",
                        "-stopafterblockimport"] + common, check=True, stdout=subprocess.DEVNULL)
        count, seconds, per_second = rate(log_b, offset)
        print("-reindex-chainstate   %d blocks in %.2f s: %.0f blocks/s" % (count, seconds, per_second))
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
                p.wait(timeout=120)
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
