#!/usr/bin/env python3
"""The governance and fulfilled-request cache files on a real regtest node: shutdown writes an
empty manager as a 149-byte governance.dat and an empty tracker as a 57-byte netfulfilled.dat;
the next start reads the fulfilled requests (the governance file only once the masternode list
holds entries). Damaged files: masternode_cache_test.py."""

import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def dsha(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def read(node, name):
    with open(os.path.join(node.chain_dir(), name), "rb") as f:
        return f.read()


def run_once(node):
    node.start(QUIET)
    node.wait_rpc_ready()
    node.stop()


def test_empty_files_round_trip(ctx):
    node = ctx.add_node()
    run_once(node)
    governance = read(node, "governance.dat")
    check_equal(len(governance), 149, "size of an empty manager's file")
    check_equal(governance[:21], b"\x14magicGovernanceCache", "governance magic text")
    check_equal(governance[25:55], b"\x1dCGovernanceManager-Version-12", "version text")
    check_equal(governance[-32:], dsha(governance[:-32]), "governance checksum")
    fulfilled = read(node, "netfulfilled.dat")
    check_equal(len(fulfilled), 57, "size of an empty tracker's file")
    check_equal(fulfilled[:20], b"\x13magicFulfilledCache", "fulfilled magic text")
    check_equal(fulfilled[24:25], b"\x00", "no peers")
    check_equal(fulfilled[-32:], dsha(fulfilled[:-32]), "fulfilled checksum")

    node.start(QUIET)
    node.wait_rpc_ready()
    lines = node.log_lines()[node.log_offset:]
    check(any("Loaded info from netfulfilled.dat  " in line for line in lines), "no loaded line on restart")
    check(not any("Reading info from governance.dat" in line for line in lines),
          "governance.dat read with an empty masternode list")
    node.stop()
    check_equal(read(node, "netfulfilled.dat"), fulfilled, "fulfilled file after the second run")
    check_equal(read(node, "governance.dat"), governance, "governance file after the second run")


if __name__ == "__main__":
    run_tests(globals())
