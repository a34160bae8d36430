#!/usr/bin/env python3
"""The network commands on a regtest node: the ban list, added nodes, peers and totals."""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402
from rpc_chain_commands_test import check_error  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"]


def test_ban_list(ctx):
    node = ctx.add_node().start(QUIET)
    node.rpc("setban", ["1.2.3.4", "add"])
    banned = node.rpc("listbanned")
    check_equal([b["address"] for b in banned], ["1.2.3.4/32"], "one-host subnet")
    check_equal(banned[0]["ban_reason"], "manually added", "reason")
    check(80000 < banned[0]["banned_until"] - banned[0]["ban_created"] <= 86400, "default ban time")
    check_error(node, "setban", ["1.2.3.4", "add"], -23, "Error: IP/Subnet already banned")
    node.rpc("setban", ["10.0.0.0/8", "add", 2000000000, True])
    check_error(node, "setban", ["10.1.2.3", "add"], -23, "Error: IP/Subnet already banned")
    node.rpc("setban", ["10.1.0.0/16", "add"])
    until = {b["address"]: b["banned_until"] for b in node.rpc("listbanned")}
    check_equal(until["10.0.0.0/8"], 2000000000, "absolute ban time")
    check_equal(len(until), 3, "three entries")
    check_error(node, "setban", ["example.invalid", "add"], -23, "Error: Invalid IP/Subnet")
    check_error(node, "setban", ["1.2.3.4/99", "add"], -23, "Error: Invalid IP/Subnet")
    check_error(node, "setban", ["5.6.7.8", "remove"], -1, "Error: Unban failed")
    check_error(node, "setban", ["1.2.3.4", "bogus"], -1)
    node.rpc("setban", ["1.2.3.4", "remove"])
    check_equal(len(node.rpc("listbanned")), 2, "removed")
    node.rpc("clearbanned")
    check_equal(node.rpc("listbanned"), [], "cleared")
    node.stop()


def test_added_nodes_peers_and_totals(ctx):
    node = ctx.add_node().start(QUIET)
    node.rpc("addnode", ["1.2.3.4", "add"])
    node.rpc("addnode", ["1.2.3.4:5555", "add"])
    check_error(node, "addnode", ["1.2.3.4", "add"], -23, "Error: Node already added")
    check_error(node, "addnode", ["1.2.3.4", "nothing"], -1)
    for dummy in (True, 0, "x"):
        check_equal([n["addednode"] for n in node.rpc("getaddednodeinfo", [dummy])], ["1.2.3.4", "1.2.3.4:5555"],
                    "added nodes with dummy %r" % (dummy,))
    check_equal(node.rpc("getaddednodeinfo", [True, "1.2.3.4"]),
                [{"addednode": "1.2.3.4", "connected": False, "addresses": []}], "one added node")
    check_error(node, "getaddednodeinfo", [True, "9.9.9.9"], -24, "Error: Node has not been added.")
    node.rpc("addnode", ["1.2.3.4", "remove"])
    check_error(node, "addnode", ["1.2.3.4", "remove"], -24, "Error: Node has not been added.")
    check_error(node, "disconnectnode", ["9.9.9.9:1"], -29, "Node not found in connected nodes")

    s = socket.create_connection(("127.0.0.1", node.port), timeout=5)
    deadline = time.monotonic() + 10
    while node.rpc("getconnectioncount") != 1 and time.monotonic() < deadline:
        time.sleep(0.05)
    check_equal(node.rpc("getconnectioncount"), 1, "one inbound peer")
    peers = node.rpc("getpeerinfo")
    check_equal(len(peers), 1, "one peer")
    check_equal(peers[0]["inbound"], True, "inbound")
    check("pingtime" not in peers[0] and "minping" not in peers[0], "no ping measured yet")
    check_equal(list(peers[0].keys())[:3], ["id", "addr", "services"] if "addrlocal" not in peers[0]
                else ["id", "addr", "addrlocal"], "first keys")
    node.rpc("ping")
    node.rpc("disconnectnode", [peers[0]["addr"]])
    s.settimeout(5)
    check_equal(s.recv(1), b"", "the peer was disconnected")
    s.close()

    totals = node.rpc("getnettotals")
    check_equal(list(totals.keys()), ["totalbytesrecv", "totalbytessent", "timemillis", "uploadtarget"], "totals keys")
    check(abs(totals["timemillis"] / 1000 - time.time()) < 60, "system time in milliseconds")
    info = node.rpc("getnetworkinfo")
    check_equal(list(info.keys()), ["version", "subversion", "protocolversion", "localservices", "localrelay", "timeoffset",
                                    "networkactive", "connections", "networks", "relayfee", "localaddresses", "warnings"],
                "network info keys")
    check_equal([n["name"] for n in info["networks"]], ["ipv4", "ipv6", "onion"], "network classes")
    check_equal(node.rpc("setnetworkactive", [False]), False, "network off")
    check_equal(node.rpc("getnetworkinfo")["networkactive"], False, "reported off")
    check_equal(node.rpc("setnetworkactive", [True]), True, "network on")
    check_error(node, "setnetworkactive", [1], -1, "JSON value is not a boolean as expected")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
