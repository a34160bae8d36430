#!/usr/bin/env python3
"""vesk-mnfixture, the maker of signed masternode announcements and pings (and governance objects
and votes) for the functional tests: its records carry the given collateral, address, keys, block and time, field by field,
and a bad argument gives a usage error instead of a record."""

import os
import socket
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests  # noqa: E402

TXID = "11" * 31 + "ab"
BLOCK = "22" * 32
TIME = 1700000000
COLLATERAL = TestKey(0x5d133122068c2125444d240d8d7f1bbb4038b5e33c302614804319d76499203b)
DOCUMENT = '[["proposal",{"type":1}]]'
MASTERNODE = TestKey(0x3b0bfde80f18527b30ff6c5cf6f36be8ce3e7582b5e3b0dcf0389f29bb6de9ee)


def tool(ctx):
    path = os.path.join(ctx.bindir, "vesk-mnfixture")
    if not os.path.exists(path):
        raise TestFailure("no vesk-mnfixture in %s" % ctx.bindir)
    return path


def run(ctx, *args):
    return subprocess.run([tool(ctx)] + [str(a) for a in args], capture_output=True, text=True, timeout=60)


def records(output):
    found = {}
    for line in output.splitlines():
        kind, _, text = line.partition(" ")
        found[kind] = bytes.fromhex(text)
    return found


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        check(self.pos + n <= len(self.data), "the record is cut short at byte %d" % self.pos)
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def compact(self):
        n = self.take(1)[0]
        return n if n < 253 else int.from_bytes(self.take({253: 2, 254: 4, 255: 8}[n]), "little")

    def blob(self):
        return self.take(self.compact())


def read_txin(r):
    txid, index = r.take(32)[::-1].hex(), struct.unpack("<I", r.take(4))[0]
    return txid, index, r.blob(), struct.unpack("<I", r.take(4))[0]


def read_ping(r):
    vin = read_txin(r)
    block = r.take(32)[::-1].hex()
    sig_time = struct.unpack("<q", r.take(8))[0]
    sig = r.blob()
    r.take(1 + 4)  # the watchdog flag and version the ping reports
    return vin, block, sig_time, sig


def test_announcement_and_ping_carry_their_fields(ctx):
    result = run(ctx, "announce", TXID, 1, COLLATERAL.wif, MASTERNODE.wif, "127.0.0.1:25555", BLOCK, TIME)
    check_equal(result.returncode, 0, "announce: %s" % result.stderr)
    found = records(result.stdout)
    check_equal(sorted(found), ["mnb", "mnp"], "the two records")

    r = Reader(found["mnb"])
    check_equal(read_txin(r), (TXID, 1, b"", 0xFFFFFFFF), "the announced collateral input")
    check_equal(r.take(16), b"\x00" * 10 + b"\xff\xff" + socket.inet_aton("127.0.0.1"), "the address")
    check_equal(struct.unpack(">H", r.take(2))[0], 25555, "the port, big-endian")
    check_equal(r.blob(), COLLATERAL.pubkey, "the collateral key")
    check_equal(r.blob(), MASTERNODE.pubkey, "the masternode key")
    check_equal(len(r.blob()), 65, "a compact signature")
    check_equal(struct.unpack("<q", r.take(8))[0], TIME, "the signing time")
    check_equal(struct.unpack("<i", r.take(4))[0], 70210, "the protocol version")
    ping_start = r.pos
    vin, block, sig_time, sig = read_ping(r)
    check_equal(r.pos, len(found["mnb"]), "nothing after the embedded ping")
    check_equal((vin[:2], block, sig_time, len(sig)), ((TXID, 1), BLOCK, TIME, 65), "the embedded ping")
    check_equal(found["mnb"][ping_start:], found["mnp"], "the printed ping is the announcement's own")

    later = run(ctx, "ping", TXID, 1, MASTERNODE.wif, BLOCK, TIME + 600)
    check_equal(later.returncode, 0, "ping: %s" % later.stderr)
    r = Reader(records(later.stdout)["mnp"])
    vin, block, sig_time, sig = read_ping(r)
    check_equal((vin[:2], block, sig_time, len(sig), r.pos), ((TXID, 1), BLOCK, TIME + 600, 65, len(r.data)),
                "a later ping")
    check(sig != read_ping(Reader(found["mnp"]))[3], "another time, another signature")


def test_bad_arguments_give_usage(ctx):
    cases = [
        ("announce", "zz", 1, COLLATERAL.wif, MASTERNODE.wif, "127.0.0.1:25555", BLOCK, TIME),
        ("announce", TXID, 1, "not-a-key", MASTERNODE.wif, "127.0.0.1:25555", BLOCK, TIME),
        ("announce", TXID, 1, COLLATERAL.wif, MASTERNODE.wif, "localhost:25555", BLOCK, TIME),
        ("ping", TXID, 1, MASTERNODE.wif, "33", TIME),
        ("ping", TXID, 1, MASTERNODE.wif, BLOCK, "soon"),
        ("govobj", BLOCK, 1, TIME, BLOCK, "not a document"),
        ("govobj", BLOCK, -1, TIME, BLOCK, DOCUMENT),
        ("govobj", BLOCK, 1, TIME, BLOCK, DOCUMENT, TXID, 1, "not-a-key"),
        ("govvote", TXID, 1, MASTERNODE.wif, BLOCK, "sideways", "yes", TIME),
        ("govvote", TXID, 1, MASTERNODE.wif, BLOCK, "funding", "maybe", TIME),
        ("nothing",),
    ]
    for args in cases:
        result = run(ctx, *args)
        check(result.returncode != 0, "%r was accepted" % (args,))
        check(result.stdout == "", "%r printed a record: %r" % (args, result.stdout))
        check(result.stderr != "", "%r gave no reason" % (args,))


if __name__ == "__main__":
    run_tests(globals())
