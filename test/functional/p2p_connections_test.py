#!/usr/bin/env python3
"""The connection manager of real veskd processes on loopback: its files on a fresh data
directory, a port that is already taken, -connect and -addnode between two nodes, and the
disconnection of a silent peer."""

import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_threads_ended, reserve_port, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-debug=net"]


def test_fresh_datadir_and_port_in_use(ctx):
    node = ctx.add_node().start(QUIET)
    node.wait_for_log(r"Invalid or missing peers\.dat; recreating")
    node.wait_for_log(r"Invalid or missing banlist\.dat; recreating")
    for name in ("peers.dat", "banlist.dat"):
        check(os.path.exists(os.path.join(node.chain_dir(), name)), "%s missing after the start" % name)
    node.wait_for_log(r"DNS seeding disabled")

    # The framework's start waits for a free port; this start is meant to find it taken.
    datadir = ctx.make_datadir("second")
    code, _, _ = ctx.run_veskd(["-datadir=" + datadir, "-regtest", "-port=%d" % node.port,
                                "-rpcport=%d" % reserve_port()] + QUIET)
    check(code != 0, "a second node on a taken port started")
    with open(os.path.join(datadir, "regtest", "debug.log"), errors="replace") as f:
        log = f.read()
    check("Unable to bind to 0.0.0.0:%d on this computer. Vesk Core is probably already running." % node.port in log,
          "the second node did not report the taken port")
    node.stop()
    check_threads_ended(node)


def test_connect_and_addnode(ctx):
    hub = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    target = "127.0.0.1:%d" % hub.port
    client = ctx.add_node().start(QUIET + ["-connect=" + target, "-listen=0"])
    client.wait_for_log(r"trying connection %s lastseen=0\.0hrs" % re.escape(target))
    hub.wait_for_log(r"connection from 127\.0\.0\.1:\d+ accepted")
    added = ctx.add_node().start(QUIET + ["-addnode=" + target, "-listen=0"])
    added.wait_for_log(r"trying connection %s lastseen=0\.0hrs" % re.escape(target))
    # Two distinct inbound peers reached the hub (ids 1 and 2; 0 is the node's own pseudo-peer).
    hub.wait_for_log(r"Added connection peer=2")
    # The -connect node does not request masternode announcements and seeds nothing.
    client.wait_for_log(r"mnbcon thread exit")
    for node in (added, client, hub):
        node.stop()
        check_threads_ended(node)
    lines = hub.log_lines()
    check(any("Flushed 0 addresses to peers.dat" in line for line in lines), "the stop did not save peers.dat")


def test_silent_peer_is_dropped(ctx):
    node = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    s = socket.create_connection(("127.0.0.1", node.port), timeout=5)
    node.wait_for_log(r"connection from 127\.0\.0\.1:\d+ accepted")
    start = time.monotonic()
    # Nothing is sent either way: the first-minute rule marks it once 60 s have passed.
    line = node.wait_for_log(r"socket no message in first 60 seconds, 0 0 from 1", timeout=90)
    elapsed = time.monotonic() - start
    check(elapsed >= 59, "silent peer dropped after %.1f s" % elapsed)
    node.wait_for_log(r"ThreadSocketHandler -- removing node: peer=1 ")
    s.settimeout(5)
    check(s.recv(1) == b"", "the node kept the silent peer's socket open")
    s.close()
    check(line, "no line")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
