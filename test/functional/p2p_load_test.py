#!/usr/bin/env python3
"""Load on the socket thread: 100 inbound connections on loopback, half of them sending
garbage. The node drops the bad senders' connections without banning their (loopback)
addresses, keeps taking the good ones' messages and stays within a bounded amount of memory."""

import hashlib
import os
import random
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, run_tests  # noqa: E402

REGTEST_START = bytes.fromhex("42494eaa")
GOOD = 50
BAD = 50
ROUNDS = 20


def frame(command, payload, start=REGTEST_START):
    checksum = hashlib.sha256(hashlib.sha256(payload).digest()).digest()[:4]
    return start + command.encode().ljust(12, b"\0") + struct.pack("<I", len(payload)) + checksum + payload


def garbage(i, rng):
    """Three kinds of bad framing: noise, a huge announced payload, the wrong network's start."""
    kind = i % 3
    if kind == 0:
        return bytes(rng.getrandbits(8) for _ in range(2000))
    if kind == 1:
        return REGTEST_START + b"block".ljust(12, b"\0") + struct.pack("<I", 40 * 1024 * 1024) + b"\0" * 4
    return frame("ping", b"12345678", start=bytes.fromhex("62696ecc"))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def is_closed(s):
    timeout = s.gettimeout()
    s.settimeout(0)
    try:
        return s.recv(1) == b""
    except BlockingIOError:
        return False
    except (ConnectionResetError, BrokenPipeError):
        return True
    finally:
        s.settimeout(timeout)


def count(node, text, since):
    return sum(1 for line in node.log_lines()[since:] if text in line)


def test_garbage_is_dropped_good_peers_are_served(ctx):
    deadline = time.monotonic() + 120
    node = ctx.add_node().start(["-dnsseed=0", "-discover=0", "-debug=net", "-bind=127.0.0.1"])
    rng = random.Random(38)
    before = rss_kib(node.process.pid)

    good = [socket.create_connection(("127.0.0.1", node.port), timeout=10) for _ in range(GOOD)]
    bad = []
    for i in range(BAD):
        s = socket.create_connection(("127.0.0.1", node.port), timeout=10, source_address=("127.0.0.%d" % (2 + i), 0))
        bad.append(s)
    node.wait_for_log(r"Added connection peer=%d" % (GOOD + BAD))

    mark = len(node.log_lines())
    for i, s in enumerate(bad):
        try:
            s.sendall(garbage(i, rng))
        except (ConnectionResetError, BrokenPipeError):
            pass
    ping = frame("ping", b"\x01" * 8)
    bulk = frame("tx", os.urandom(100000))
    for r in range(ROUNDS):
        for s in good:
            s.sendall(ping + (bulk if r % 2 == 0 else b""))

    while not all(is_closed(s) for s in bad):
        check(time.monotonic() < deadline, "bad peers still connected: %d" % sum(not is_closed(s) for s in bad))
        time.sleep(0.1)
    for s in bad:
        s.close()

    # A framing fault ends that connection only: no address is banned, and a new connection from a
    # bad sender's address is taken.
    check(node.rpc("listbanned") == [], "framing faults banned %r" % node.rpc("listbanned"))
    retry = socket.create_connection(("127.0.0.1", node.port), timeout=10, source_address=("127.0.0.2", 0))
    node.wait_for_log(r"connection from 127\.0\.0\.2:\d+ accepted", since=mark)
    retry.close()

    # The good peers are all still there and their messages keep being taken.
    check(not any(is_closed(s) for s in good), "a good peer was disconnected")
    want = GOOD * ROUNDS
    while count(node, "received: ping (8 bytes)", mark) < want:
        check(time.monotonic() < deadline, "only %d of %d pings taken" % (count(node, "received: ping (8 bytes)", mark), want))
        time.sleep(0.2)
    later = len(node.log_lines())
    for s in good:
        s.sendall(ping)
    while count(node, "received: ping (8 bytes)", later) < GOOD:
        check(time.monotonic() < deadline, "pings after the flood not taken")
        time.sleep(0.2)
    check(count(node, "ERROR", 0) == count(node, "ERROR: Read: Failed to open file", 0), "unexpected error lines")

    after = rss_kib(node.process.pid)
    # A sanitizer's shadow memory and history grow with every connection; the bound is the plain
    # build's.
    if ctx.sanitizer == "none":
        check(after - before < 64 * 1024, "memory grew from %d KiB to %d KiB" % (before, after))
    for s in good:
        s.close()
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
