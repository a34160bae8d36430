#!/usr/bin/env python3
"""Large and verbose RPC replies and the server CPU of a trivial call, on regtest nodes beside a
bare libevent responder (http_responder.cpp, Nagle's rule off) that sends the same reply bytes,
driven by wrk (Debian package "wrk") over kept-alive loopback connections.

The nodes get the same short chain, whose last block holds about 100 kB of transactions (300
spends of anyone-can-spend outputs, eight outputs each). Measured, in interleaved rounds:
  - `getblock <hash> false` (the block's hex) at 1 and 16 clients,
  - `getblock <hash> true` at 16 and 64 clients (64 with the node's default queue and threads:
    any answer other than 200, "Work queue depth exceeded" among them, is counted),
  - `getblockcount` at 1 client: server CPU (user and system time of the whole process, from
    /proc/<pid>/stat) per request.
Each row gives min / median / max requests per second over the rounds, the ratio of the medians
to the bare responder's, and the answers that were not 200 and socket errors over all rounds.

Not run by CI. Usage: rpc_replies.py --bindir build/src [--veskd LABEL=PATH ...] [--rounds 5]
                                     [--seconds 3] [--server-cpus 0-7 --client-cpus 8-11]
--veskd (repeatable) runs other node binaries too, each in every round, for a side-by-side
comparison of builds.
"""

import argparse
import base64
import hashlib
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from blockbuilder import TestKey, compact_size, fresh_chain_builder  # noqa: E402
from rpc_load import build_responder, free_port, one_exchange, parse_cpus, pinned, to_ms, wait_for_port  # noqa: E402
from test_framework import TestContext  # noqa: E402

KEY = TestKey(0x5EED)
ANYONE = b"\x51"  # OP_TRUE
SPENDS = 300
OUTPUTS_PER_SPEND = 8

WRK_SCRIPT = """
wrk.method = "POST"
wrk.body = '%s'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Basic %s"
"""


def fan_out_tx(txid_hex, vout, value, count, script):
    """A version-1 transaction spending one output into count equal outputs, no fee."""
    each = value // count
    outs = b"".join(struct.pack("<q", each) + compact_size(len(script)) + script for _ in range(count))
    return (struct.pack("<i", 1) + compact_size(1) + bytes.fromhex(txid_hex)[::-1] + struct.pack("<I", vout) +
            compact_size(0) + struct.pack("<I", 0xFFFFFFFF) + compact_size(count) + outs + struct.pack("<I", 0)), each


def txid_of(raw):
    return hashlib.sha256(hashlib.sha256(raw).digest()).digest()[::-1].hex()


def build_chain(node):
    """Mines the chain on node; answers (hex of every block in order, hash of the large block)."""
    call = lambda m, p: node.rpc_call(m, p)  # noqa: E731
    builder = fresh_chain_builder(node, KEY, call)
    blocks = []

    def mine(txs_hex=None, script=None):
        tmpl = builder.template()
        root, body = builder.build(tmpl, txs_hex or [], script=script)
        block_hash, block_hex = builder.solve(tmpl, root, body)
        blocks.append(block_hex)
        return block_hash, tmpl["coinbasevalue"]

    first, zells = mine(script=ANYONE)
    for _ in range(100):
        mine()
    coinbase = node.rpc("getblock", [first])["tx"][0]
    fan, each = fan_out_tx(coinbase, 0, zells, SPENDS, ANYONE)
    mine([fan.hex()])
    fan_id = txid_of(fan)
    payee = b"\x76\xa9\x14" + bytes(20) + b"\x88\xac"
    spends = []
    for i in range(SPENDS):
        tx, _ = fan_out_tx(fan_id, i, each, OUTPUTS_PER_SPEND, payee)
        spends.append(tx.hex())
    large, _ = mine(spends)
    builder.close()
    return blocks, large


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def measure(port, script, clients, seconds, pid, client_cpus):
    """One wrk run: (requests/s, p50 ms, p99 ms, non-200 answers, socket errors, CPU seconds per request)."""
    before = cpu_ticks(pid)
    out = subprocess.check_output(preexec_fn=pinned(client_cpus), text=True, args=[
        "wrk", "-t", str(min(clients, 4)), "-c", str(clients), "-d", "%ds" % seconds, "--latency", "-s", script,
        "http://127.0.0.1:%d/" % port])
    used = (cpu_ticks(pid) - before) / os.sysconf("SC_CLK_TCK")
    total = int(re.search(r"(\d+) requests in", out).group(1))
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p50 = to_ms(re.search(r"\s50%\s+(\S+)", out).group(1))
    p99 = to_ms(re.search(r"\s99%\s+(\S+)", out).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errs = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    return (rps, p50, p99, int(bad.group(1)) if bad else 0, sum(int(x) for x in errs.groups()) if errs else 0,
            used / total if total else float("nan"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bindir", required=True)
    ap.add_argument("--veskd", action="append", default=[], help="LABEL=PATH of another node binary")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=3)
    ap.add_argument("--server-cpus", type=parse_cpus, default=None)
    ap.add_argument("--client-cpus", type=parse_cpus, default=None)
    args = ap.parse_args()
    if not shutil.which("wrk"):
        sys.exit("wrk not found (apt-get install wrk)")
    binaries = [("veskd", os.path.abspath(args.bindir))]
    for spec in args.veskd:
        label, _, path = spec.partition("=")
        binaries.append((label, path))

    tmp = tempfile.mkdtemp(prefix="vesk_rpc_replies_")
    procs = []
    nodes = []
    try:
        responder = build_responder(tmp)
        for i, (label, path) in enumerate(binaries):
            ctx = TestContext(os.path.abspath(args.bindir), os.path.join(tmp, "ctx%d" % i))
            os.makedirs(ctx.tmpdir)
            ctx.sanitizer = "none"
            if os.path.isfile(path):
                ctx.veskd = path
            node = ctx.add_node().start(["-rest", "-rpcuser=bench", "-rpcpassword=bench" + str(i)])
            if args.server_cpus:
                for tid in os.listdir("/proc/%d/task" % node.process.pid):
                    os.sched_setaffinity(int(tid), args.server_cpus)
            nodes.append((label, ctx, node))

        blocks, large = build_chain(nodes[0][2])
        for _, _, node in nodes[1:]:
            for block_hex in blocks:
                node.rpc("submitblock", [block_hex])
            if node.rpc("getbestblockhash") != large:
                raise RuntimeError("a node did not take the chain")
        size = nodes[0][2].rpc("getblock", [large])["size"]

        cases = [("getblock false", '{"method":"getblock","params":["%s",false],"id":1}' % large, [1, 16]),
                 ("getblock true", '{"method":"getblock","params":["%s",true],"id":1}' % large, [16, 64]),
                 ("getblockcount", '{"method":"getblockcount","params":[],"id":1}', [1])]
        servers = {}  # case -> [(label, port, pid, script)]
        for name, body, _ in cases:
            rows = []
            reply = None
            for label, _, node in nodes:
                auth = base64.b64encode(node.rpc_credentials().encode()).decode()
                script = os.path.join(tmp, "%s-%s.lua" % (name.replace(" ", "_"), label))
                with open(script, "w") as f:
                    f.write(WRK_SCRIPT % (body, auth))
                head = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\nContent-Type: "
                        "application/json\r\nContent-Length: %d\r\n\r\n" % (auth, len(body)))
                status, answer, _ = one_exchange(node.rpcport, head.encode() + body.encode())
                if status != 200:
                    raise RuntimeError("%s on %s answered %d" % (name, label, status))
                if reply is not None and answer != reply:
                    raise RuntimeError("%s: %s answers other bytes than %s" % (name, label, nodes[0][0]))
                reply = answer
                rows.append((label, node.rpcport, node.process.pid, script))
            reply_file = os.path.join(tmp, "%s.reply" % name.replace(" ", "_"))
            with open(reply_file, "wb") as f:
                f.write(reply)
            bare_port = free_port()
            bare = subprocess.Popen([responder, str(bare_port), reply_file], stdout=subprocess.PIPE,
                                    preexec_fn=pinned(args.server_cpus))
            procs.append(bare)
            bare.stdout.readline()
            wait_for_port(bare_port, bare)
            rows.append(("bare", bare_port, bare.pid, rows[0][3]))
            servers[name] = (rows, len(reply))

        runs = {}
        for _ in range(args.rounds):
            for name, _, levels in cases:
                for n in levels:
                    for label, port, pid, script in servers[name][0]:
                        runs.setdefault((name, n, label), []).append(
                            measure(port, script, n, args.seconds, pid, args.client_cpus))

        print("block of %d bytes; %d rounds of %d s; node defaults for -rpcthreads and -rpcworkqueue" %
              (size, args.rounds, args.seconds))
        print("%-15s %8s %7s %10s %26s %8s %8s %8s %8s %7s %9s" %
              ("call", "reply B", "clients", "server", "req/s min/median/max", "vs bare", "p50 ms", "p99 ms",
               "non-200", "errors", "CPU us/rq"))
        for name, _, levels in cases:
            rows, reply_size = servers[name]
            for n in levels:
                bare_med = statistics.median(x[0] for x in runs[(name, n, "bare")])
                bare_cpu = statistics.median(x[5] for x in runs[(name, n, "bare")])
                for label, _, _, _ in rows:
                    r = runs[(name, n, label)]
                    rps = [x[0] for x in r]
                    cpu = statistics.median(x[5] for x in r)
                    print("%-15s %8d %7d %10s %8.0f %8.0f %8.0f %8.2f %8.3f %8.3f %8d %7d %9.1f (%.2fx)" %
                          (name, reply_size, n, label, min(rps), statistics.median(rps), max(rps),
                           statistics.median(rps) / bare_med, statistics.median(x[1] for x in r),
                           statistics.median(x[2] for x in r), sum(x[3] for x in r), sum(x[4] for x in r),
                           cpu * 1e6, cpu / bare_cpu))
        sys.stdout.flush()
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    p.kill()
        for _, ctx, node in nodes:
            try:
                node.stop()
            except Exception:
                ctx.cleanup()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
