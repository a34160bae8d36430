#!/usr/bin/env python3
"""The masternode list's cache file on a real regtest node: an empty list is written as a
106-byte mncache.dat at shutdown and read back at the next start; a damaged or foreign file
stops the start and is left as it was; a well-framed file whose list no longer parses is
replaced."""

import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
EMPTY_SUMMARY = ("Masternodes: 0, peers who asked us for Masternode list: 0, peers we asked for Masternode list: 0, "
                 "entries in Masternode list we asked for: 0, nMxqCount: 0")


def dsha(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def cache_path(node):
    return os.path.join(node.chain_dir(), "mncache.dat")


def run_once(node):
    node.start(QUIET)
    node.wait_rpc_ready()
    node.stop()


def test_empty_list_round_trip(ctx):
    node = ctx.add_node()
    run_once(node)
    with open(cache_path(node), "rb") as f:
        data = f.read()
    check_equal(len(data), 106, "size of an empty list's file")
    check_equal(data[:21], b"\x14magicMasternodeCache", "magic text")
    check_equal(data[25:50], b"\x18CMasternodeMan-Version-7", "version text")
    check_equal(data[50:74], b"\x00" * 24, "empty maps and zero counters")
    check_equal(data[-32:], dsha(data[:-32]), "checksum")
    lines = node.log_lines()
    check(any("Written info to mncache.dat  " in line for line in lines), "no written line")

    node.start(QUIET)
    node.wait_rpc_ready()
    lines = node.log_lines()[node.log_offset:]
    check(any("Loaded info from mncache.dat  " in line for line in lines), "no loaded line on restart")
    check(any(line.rstrip().endswith(EMPTY_SUMMARY) for line in lines), "no summary line on restart")
    node.stop()
    with open(cache_path(node), "rb") as f:
        check_equal(f.read(), data, "file after the second run")


def test_damaged_or_foreign_file_stops_the_start(ctx):
    node = ctx.add_node()
    run_once(node)
    with open(cache_path(node), "rb") as f:
        good = f.read()

    flipped = bytearray(good)
    flipped[40] ^= 1
    other_net = bytearray(good[:-32])
    other_net[21] ^= 0xff
    other_net = bytes(other_net) + dsha(bytes(other_net))
    for name, data in (("flipped byte", bytes(flipped)), ("other network", other_net), ("too short", good[:20])):
        with open(cache_path(node), "wb") as f:
            f.write(data)
        code, _, err = ctx.run_veskd(node.args(QUIET)[1:])
        check(code != 0, "veskd started with a %s cache file" % name)
        check("Failed to load masternode cache from" in err or
              any("Failed to load masternode cache from" in line for line in node.log_lines()),
              "no load error for the %s file" % name)
        with open(cache_path(node), "rb") as f:
            check_equal(f.read(), data, "the %s file after the refused start" % name)

    # Framed and checksummed, but the list inside is cut short: emptied and rewritten.
    cut = good[:60]
    with open(cache_path(node), "wb") as f:
        f.write(cut + dsha(cut))
    run_once(node)
    check(any("Magic is ok but data has invalid format, will try to recreate" in line for line in node.log_lines()),
          "no invalid-format line")
    with open(cache_path(node), "rb") as f:
        check_equal(f.read(), good, "the rewritten file")


if __name__ == "__main__":
    run_tests(globals())
