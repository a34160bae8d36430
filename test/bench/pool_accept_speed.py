#!/usr/bin/env python3
"""sendrawtransaction of independent pay-to-key-hash spends, on one node of the fork-era regtest
chain (test/functional/forkchain.py). The harness's lockholder key gets <count> outputs of
0.01 VESK in fan-out transactions of 1,000 outputs, every one mined; each is then spent, signed
beforehand, into one output to the same key. A quarter of the spends go from one client, the
rest from <clients> clients at once, each over one kept-alive connection.

For each phase: transactions accepted per second and the node's processor time (user and
system, from /proc) per accepted transaction, beside one signature check of the same run
(bench_vesk's VerifyScript_P2PKH_Standard: a pay-to-key-hash input's script, its signature
hash and its signature check) and the bare curve verification (Secp256k1_Verify).

The same requests also go to a bare libevent responder (http_responder.cpp: libevent's HTTP
server answering each request at once on its loop with a reply of sendrawtransaction's size, no
queue, no workers, no JSON), and to the same responder in the node's shape (each request queued
for 4 worker threads, as many as the node's default -rpcthreads, the reply handed back to the
loop): their processor time per request is the floor that the node's HTTP server, built on the
same library and in that shape, costs before any work of its own.

The node runs with -checkmempool=0, as outside regtest: the regtest default walks the whole pool
after every acceptance, a debugging aid whose cost grows with the pool.

--veskd adds another node program (main's build, say): each program gets its own node and
spends, one after another in the same run, and their rows are printed together.

Not run by CI. Usage: pool_accept_speed.py --bindir build/src [--count 20000] [--clients 8]
                      [--veskd OTHER/veskd]... [--repeat N]
                      [--perf FILE]   (records each node with perf, DWARF call graphs, during the
                                       phases, into FILE.<program number>)
"""

import base64
import json
import multiprocessing
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import EACH, QUIET, change_source, fan_out, run  # noqa: E402
from forkchain import ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from rpc_load import build_responder, free_port, wait_for_port  # noqa: E402
from test_framework import check  # noqa: E402

PER_TX = 1000
FEE = 10000


def node_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_idle(pid, limit=180):
    """Until the node spends under a twentieth of a processor: the database's compaction after
    the fan-out blocks would otherwise be counted against the spends."""
    deadline = time.time() + limit
    while time.time() < deadline:
        cpu0 = node_cpu_seconds(pid)
        time.sleep(1.0)
        if node_cpu_seconds(pid) - cpu0 < 0.05:
            return
    raise RuntimeError("the node never went idle")


def read_reply(sock, buf):
    while b"\r\n\r\n" not in buf:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("the node closed the connection")
        buf += chunk
    head, _, rest = buf.partition(b"\r\n\r\n")
    length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("the node closed the connection")
        rest += chunk
    return rest[:length], rest[length:]


def client(port, auth, hexes, start, results):
    """Sends its spends one after another over one connection; counts the accepted ones."""
    requests = []
    for i, h in enumerate(hexes):
        body = json.dumps({"method": "sendrawtransaction", "params": [h], "id": i}).encode()
        requests.append(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + auth +
                        b"\r\nContent-Type: application/json\r\nContent-Length: " + str(len(body)).encode() +
                        b"\r\n\r\n" + body)
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    start.wait()
    accepted, errors, buf = 0, [], b""
    for req in requests:
        sock.sendall(req)
        reply, buf = read_reply(sock, buf)
        answer = json.loads(reply)
        if answer.get("error") is None:
            accepted += 1
        elif len(errors) < 3:
            errors.append(answer["error"])
    sock.close()
    results.put((accepted, errors))


def phase(node, hexes, clients):
    """(accepted, wall seconds, node processor seconds, first errors) of the spends sent by clients."""
    auth = base64.b64encode(node.rpc_credentials().encode())
    return served(node.rpcport, node.process.pid, auth, hexes, clients)


def served(port, pid, auth, hexes, clients):
    """phase() against any server on port whose process is pid."""
    start = multiprocessing.Event()
    results = multiprocessing.Queue()
    shares = [hexes[i::clients] for i in range(clients)]
    procs = [multiprocessing.Process(target=client, args=(port, auth, share, start, results)) for share in shares]
    for p in procs:
        p.start()
    time.sleep(1.0)  # every client built its requests and connected
    wait_idle(pid)
    cpu0 = node_cpu_seconds(pid)
    t0 = time.perf_counter()
    start.set()
    outcome = [results.get(timeout=600) for _ in procs]
    wall = time.perf_counter() - t0
    cpu = node_cpu_seconds(pid) - cpu0
    for p in procs:
        p.join()
    return sum(a for a, _ in outcome), wall, cpu, [e for _, errs in outcome for e in errs][:3]


def signature_check_us(bindir):
    """Microseconds of one pay-to-key-hash script check and of one bare curve verification."""
    out = subprocess.check_output([os.path.join(bindir, "bench_vesk"),
                                   "--benchmark_filter=^(VerifyScript_P2PKH_Standard|Secp256k1_Verify)$",
                                   "--benchmark_format=json"], text=True, stderr=subprocess.DEVNULL)
    found = {b["name"]: b["cpu_time"] / 1000.0 for b in json.loads(out)["benchmarks"] if b["time_unit"] == "ns"}
    return found["VerifyScript_P2PKH_Standard"], found["Secp256k1_Verify"]


def measure(ctx, options, count, perf_file):
    """The two phases' rows on a fresh node of ctx.veskd: [(label, (accepted, wall, cpu, errors))]."""
    chain = ForkChain(ctx)
    key = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx).start(QUIET + ["-checkmempool=0"])
    node.rpc("generate", [1])
    outpoints, _ = fan_out(node, key, change_source(chain), key.script, count, PER_TX)
    past_the_chain_wait(node)
    hexes = []
    for txid, n in outpoints:
        raw = tx_bytes(102, [(txid, n, b"")], [out_bytes(EACH - FEE, key.script)])
        signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
        check(signed["complete"], "signing: %r" % signed.get("errors"))
        hexes.append(signed["hex"])

    recorder = None
    if perf_file:
        recorder = subprocess.Popen(["perf", "record", "--call-graph", "dwarf,16384", "-F", "499", "-o", perf_file, "-p", str(node.process.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
    single = count // 4
    rows = [("1 client", phase(node, hexes[:single], 1)),
            ("%d clients" % options.clients, phase(node, hexes[single:], options.clients))]
    if recorder:
        recorder.send_signal(2)
        recorder.wait(60)
    pooled = len(node.rpc("getrawmempool"))
    check(pooled == count, "%d spends in the pool, expected %d" % (pooled, count))
    node.stop()
    return rows, hexes


WORKERS = 4


def measure_bare(hexes, clients, workers):
    """The two phases' rows against the responder, replying as sendrawtransaction does."""
    with tempfile.TemporaryDirectory() as tmp:
        reply_file = os.path.join(tmp, "reply.json")
        with open(reply_file, "w") as f:
            f.write(json.dumps({"result": "ab" * 32, "error": None, "id": 0}) + "\n")
        port = free_port()
        bare = subprocess.Popen([build_responder(tmp), str(port), reply_file, str(workers)], stdout=subprocess.PIPE)
        try:
            bare.stdout.readline()
            wait_for_port(port, bare)
            auth = base64.b64encode(b"bench:bench")
            single = len(hexes) // 4
            return [("1 client", served(port, bare.pid, auth, hexes[:single], 1)),
                    ("%d clients" % clients, served(port, bare.pid, auth, hexes[single:], clients))]
        finally:
            bare.kill()
            bare.wait()


def bench(ctx, options):
    count = options.count - options.count % PER_TX
    programs = [ctx.veskd] + [os.path.abspath(p) for p in options.veskd]
    results = []
    for round_number in range(options.repeat):
        for number, program in enumerate(programs):
            ctx.veskd = program
            perf_file = "%s.%d" % (options.perf, number) if options.perf and round_number == 0 else None
            rows, hexes = measure(ctx, options, count, perf_file)
            results.append((round_number, program, rows))
        results.append((round_number, "bare libevent responder", measure_bare(hexes, options.clients, 0)))
        results.append((round_number, "libevent responder, %d workers" % WORKERS,
                        measure_bare(hexes, options.clients, WORKERS)))
    script_us, verify_us = signature_check_us(ctx.bindir)

    print("%d independent pay-to-key-hash spends per node; every spend pooled" % count)
    print("one signature check: script %.1f us, curve verification %.1f us" % (script_us, verify_us))
    for round_number, program, rows in results:
        print("round %d  %s" % (round_number + 1, program))
        for label, (accepted, wall, cpu, errors) in rows:
            per_tx = 1e6 * cpu / max(accepted, 1)
            print("  %-11s accepted %6d  %8.0f tx/s  node CPU %7.1f us/tx = %5.2f x script check" %
                  (label, accepted, accepted / wall, per_tx, per_tx / script_us))
            if errors:
                print("    first refusals: %r" % errors)


def add_options(parser):
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--perf", help="record each node with perf into this file's name and the program's number")
    parser.add_argument("--veskd", action="append", default=[], help="another node program to measure in the same run")
    parser.add_argument("--repeat", type=int, default=1, help="rounds over the programs")


if __name__ == "__main__":
    run(bench, "--count", 20000, add_options)
