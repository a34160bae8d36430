#!/usr/bin/env python3
"""Requests per second and latency of the RPC command `help` on a regtest node, beside a bare
libevent responder that sends the same reply bytes, driven by wrk (Debian package "wrk") at 1, 16
and 64 kept-alive connections on loopback.

Not run by CI. Usage: rpc_load.py --bindir build/src [--seconds 3] [--rounds 5] [--clients 1,16,64]
                                  [--rpcthreads 4] [--rpcworkqueue 16] [--method help]
                                  [--veskd LABEL=PATH ...] [--server-cpus 0-7 --client-cpus 8-11]

--veskd (repeatable) runs other node binaries too, each in every round beside the rest, for a
side-by-side comparison of builds.

The node runs with the given options (the defaults are the node's own). Rounds are interleaved
(every level on both servers, then the next round), so a load that changes during the run touches
both sides alike; each row gives min / median / max over the rounds, the ratio of the medians,
the median p50 and p99 latency, and the answers that were not 200 (500 "Work queue depth
exceeded" among them) over all rounds.

--server-cpus and --client-cpus (lists such as 0-7 or 0,2,4) keep the servers and wrk on CPUs of
their own: left to the scheduler, where the threads land moves a round's figure by a third on a
virtual machine.
"""

import argparse
import base64
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request_bytes(auth, method):
    body = ('{"method":"%s","params":[],"id":1}' % method).encode()
    head = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (auth, len(body)))
    return head.encode() + body


def read_reply(sock, buf):
    """One reply from the kept-alive connection; returns (status, body, leftover bytes)."""
    while b"\r\n\r\n" not in buf:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        buf += chunk
    head, _, rest = buf.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        rest += chunk
    return status, rest[:length], rest[length:]


WRK_SCRIPT = """
wrk.method = "POST"
wrk.body = '{"method":"%s","params":[],"id":1}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Basic %s"
"""


def to_ms(text):
    m = re.match(r"([\d.]+)(us|ms|s)", text)
    value, unit = float(m.group(1)), m.group(2)
    return value / 1000 if unit == "us" else value * 1000 if unit == "s" else value


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def pinned(cpus):
    """A preexec_fn that keeps the child on the given CPUs (None: no restriction)."""
    return (lambda: os.sched_setaffinity(0, cpus)) if cpus else None


CLIENT_CPUS = None


def measure(port, script, clients, seconds):
    """One wrk run: (requests per second, p50 ms, p99 ms, answers other than 2xx/3xx, socket errors)."""
    out = subprocess.check_output(preexec_fn=pinned(CLIENT_CPUS), args=["wrk", "-t", str(min(clients, 4)), "-c", str(clients), "-d", "%ds" % max(1, round(seconds)),
                                   "--latency", "-s", script, "http://127.0.0.1:%d/" % port], text=True)
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p50 = to_ms(re.search(r"\s50%\s+(\S+)", out).group(1))
    p99 = to_ms(re.search(r"\s99%\s+(\S+)", out).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", out)
    errs = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    return rps, p50, p99, int(bad.group(1)) if bad else 0, sum(int(x) for x in errs.groups()) if errs else 0


def wait_for_port(port, proc, limit=30):
    deadline = time.time() + limit
    while time.time() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("process ended early with %d" % proc.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("port %d never opened" % port)


def one_exchange(port, req):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(req)
        return read_reply(s, b"")


def build_responder(tmp):
    exe = os.path.join(tmp, "http_responder")
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "libevent", "libevent_pthreads"], text=True).split()
    subprocess.check_call(["c++", "-O2", "-std=c++17", "-pthread", os.path.join(HERE, "http_responder.cpp"), "-o", exe] + flags)
    return exe


def start_node(exe, tmp, name, password, args):
    port = free_port()
    datadir = os.path.join(tmp, name)
    os.mkdir(datadir)
    node = subprocess.Popen([exe, "-regtest", "-server", "-datadir=" + datadir, "-rpcport=%d" % port,
                             "-rpcuser=bench", "-rpcpassword=" + password, "-rpcthreads=%d" % args.rpcthreads,
                             "-rpcworkqueue=%d" % args.rpcworkqueue, "-port=%d" % free_port()],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=pinned(args.server_cpus))
    return node, port


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bindir", required=True)
    ap.add_argument("--seconds", type=int, default=3)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--clients", default="1,16,64")
    ap.add_argument("--rpcthreads", type=int, default=4)
    ap.add_argument("--rpcworkqueue", type=int, default=16)
    ap.add_argument("--method", default="help")
    ap.add_argument("--veskd", action="append", default=[], help="LABEL=PATH of another node binary")
    ap.add_argument("--server-cpus", type=parse_cpus, default=None, help="CPUs of the servers, e.g. 0-7")
    ap.add_argument("--client-cpus", type=parse_cpus, default=None, help="CPUs of wrk, e.g. 8-11")
    args = ap.parse_args()
    global CLIENT_CPUS
    CLIENT_CPUS = args.client_cpus
    levels = [int(x) for x in args.clients.split(",")]
    if not shutil.which("wrk"):
        sys.exit("wrk not found (apt-get install wrk)")
    nodes = [("veskd", os.path.join(args.bindir, "daemon", "veskd"))]
    for spec in args.veskd:
        label, _, path = spec.partition("=")
        nodes.append((label, path))

    tmp = tempfile.mkdtemp(prefix="vesk_rpc_load_")
    procs = []
    try:
        responder = build_responder(tmp)
        password = base64.b16encode(os.urandom(16)).decode()
        auth = base64.b64encode(("bench:" + password).encode()).decode()
        req = request_bytes(auth, args.method)
        script = os.path.join(tmp, "request.lua")
        with open(script, "w") as f:
            f.write(WRK_SCRIPT % (args.method, auth))
        servers = []
        body = None
        for i, (label, exe) in enumerate(nodes):
            node, port = start_node(exe, tmp, "node%d" % i, password, args)
            procs.append(node)
            wait_for_port(port, node)
            while True:  # past the warm-up
                status, body, _ = one_exchange(port, req)
                if status == 200:
                    break
                time.sleep(0.1)
            servers.append((label, port))
        reply_file = os.path.join(tmp, "reply.json")
        with open(reply_file, "wb") as f:
            f.write(body)

        bare_port = free_port()
        bare = subprocess.Popen([responder, str(bare_port), reply_file], stdout=subprocess.PIPE,
                                preexec_fn=pinned(args.server_cpus))
        procs.append(bare)
        bare.stdout.readline()
        wait_for_port(bare_port, bare)
        servers.append(("bare", bare_port))

        runs = {}
        for _ in range(args.rounds):
            for n in levels:
                for label, p in servers:
                    runs.setdefault((label, n), []).append(measure(p, script, n, args.seconds))

        print("`%s`, reply %d bytes, %d rounds of %d s, -rpcthreads=%d -rpcworkqueue=%d" %
              (args.method, len(body), args.rounds, args.seconds, args.rpcthreads, args.rpcworkqueue))
        print("%7s %10s %26s %9s %8s %8s %8s %7s" %
              ("clients", "server", "req/s min/median/max", "vs bare", "p50 ms", "p99 ms", "non-200", "errors"))
        for n in levels:
            bare_med = statistics.median(x[0] for x in runs[("bare", n)])
            for label, _ in servers:
                r = runs[(label, n)]
                rps = [x[0] for x in r]
                med = statistics.median(rps)
                print("%7d %10s %8.0f %8.0f %8.0f %9.2f %8.3f %8.3f %8d %7d" %
                      (n, label, min(rps), med, max(rps), med / bare_med, statistics.median(x[1] for x in r),
                       statistics.median(x[2] for x in r), sum(x[3] for x in r), sum(x[4] for x in r)))
            sys.stdout.flush()
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
