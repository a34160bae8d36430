#!/usr/bin/env python3
"""Requests per second of the RPC command `help` on a regtest node, with 1, 4 and 16 clients
on loopback, beside a bare libevent responder that sends the same reply bytes.

Not run by CI. Usage: rpc_load.py --bindir build/src [--seconds 3] [--clients 1,4,16]

Each client is a process of its own holding one kept-alive connection, so the Python client
itself is spread over the cores; the bare responder shows where that client tops out.
"""

import argparse
import base64
import multiprocessing
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request_bytes(auth):
    body = b'{"method":"help","params":[],"id":1}'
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


def client(port, req, start, stop_at, counts, idx):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    buf = b""
    n = 0
    start.wait()
    deadline = stop_at.value
    while time.time() < deadline:
        sock.sendall(req)
        status, _, buf = read_reply(sock, buf)
        if status != 200:
            raise RuntimeError("status %d" % status)
        n += 1
    counts[idx] = n
    sock.close()


def measure(port, req, clients, seconds):
    start = multiprocessing.Event()
    stop_at = multiprocessing.Value("d", 0.0)
    counts = multiprocessing.Array("l", clients)
    procs = [multiprocessing.Process(target=client, args=(port, req, start, stop_at, counts, i)) for i in range(clients)]
    for p in procs:
        p.start()
    time.sleep(0.3)  # let every client connect
    t0 = time.time()
    stop_at.value = t0 + seconds
    start.set()
    for p in procs:
        p.join(seconds + 30)
        if p.is_alive():
            p.terminate()
            raise RuntimeError("a client hung")
        if p.exitcode != 0:
            raise RuntimeError("a client failed")
    return sum(counts) / seconds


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
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "libevent"], text=True).split()
    subprocess.check_call(["c++", "-O2", "-std=c++17", os.path.join(HERE, "http_responder.cpp"), "-o", exe] + flags)
    return exe


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bindir", required=True)
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--clients", default="1,4,16")
    ap.add_argument("--rpcthreads", type=int, default=4)
    args = ap.parse_args()
    levels = [int(x) for x in args.clients.split(",")]

    tmp = tempfile.mkdtemp(prefix="vesk_rpc_load_")
    procs = []
    try:
        responder = build_responder(tmp)
        port = free_port()
        password = base64.b16encode(os.urandom(16)).decode()
        auth = base64.b64encode(("bench:" + password).encode()).decode()
        req = request_bytes(auth)
        datadir = os.path.join(tmp, "node")
        os.mkdir(datadir)
        node = subprocess.Popen([os.path.join(args.bindir, "daemon", "veskd"), "-regtest", "-server",
                                 "-datadir=" + datadir, "-rpcport=%d" % port, "-rpcuser=bench",
                                 "-rpcpassword=" + password, "-rpcthreads=%d" % args.rpcthreads,
                                 "-rpcworkqueue=64", "-port=%d" % free_port()],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(node)
        wait_for_port(port, node)
        while True:  # past the warm-up
            status, body, _ = one_exchange(port, req)
            if status == 200:
                break
            time.sleep(0.1)
        reply_file = os.path.join(tmp, "reply.json")
        with open(reply_file, "wb") as f:
            f.write(body)

        bare_port = free_port()
        bare = subprocess.Popen([responder, str(bare_port), reply_file], stdout=subprocess.PIPE)
        procs.append(bare)
        bare.stdout.readline()
        wait_for_port(bare_port, bare)

        print("reply size %d bytes, %.1f s per measurement, node -rpcthreads=%d" % (len(body), args.seconds, args.rpcthreads))
        print("%8s %14s %14s %7s" % ("clients", "veskd req/s", "bare req/s", "ratio"))
        for n in levels:
            node_rps = measure(port, req, n, args.seconds)
            bare_rps = measure(bare_port, req, n, args.seconds)
            print("%8d %14.0f %14.0f %7.2f" % (n, node_rps, bare_rps, node_rps / bare_rps))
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
