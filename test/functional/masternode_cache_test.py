#!/usr/bin/env python3
"""The masternode list's cache file on a real regtest node: an empty list is written as a
106-byte mncache.dat at shutdown and read back at the next start. Each cache file the node
rebuilds from its peers (mncache.dat, netfulfilled.dat, mnpayments.dat, governance.dat) that is
damaged or foreign (a flipped byte, half the file, an empty file, garbage, another network's) is
moved aside with a warning that names it, whatever the list holds, under a name no earlier copy
has, and the start goes on with an empty cache; a well-framed file whose list no longer parses is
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


def read(node, name):
    with open(os.path.join(node.chain_dir(), name), "rb") as f:
        return f.read()


def write(node, name, data):
    with open(os.path.join(node.chain_dir(), name), "wb") as f:
        f.write(data)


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


def reframe(data):
    return data[:-32] + dsha(data[:-32])


# What a cache file can look like after a crash, a full disk or a copy from elsewhere.
DAMAGE = [
    ("flipped byte", lambda good: good[:30] + bytes([good[30] ^ 1]) + good[31:]),
    ("half the file", lambda good: good[:len(good) // 2]),
    ("empty file", lambda good: b""),
    ("garbage", lambda good: bytes((i * 37 + 11) % 256 for i in range(len(good)))),
    ("other network", lambda good: reframe(good[:21] + bytes(b ^ 0xff for b in good[21:25]) + good[25:])),
]


def one_entry_list(empty):
    """The empty list's file with one entry of zeros in it: enough for the payments and governance
    files to be read after it."""
    txin = b"\x00" * 36 + b"\x00" + b"\xff" * 4
    ping = txin + b"\x00" * 32 + b"\x00" * 8 + b"\x00" + b"\x00" + b"\x00" * 4
    entry = (txin + b"\x00" * 18 + b"\x00" + b"\x00" + ping + b"\x00" + b"\x00" * 8 * 5 + b"\x00" * 4 +
             b"\x00" * 32 + b"\x00" * 4 * 4 + b"\x01\x00" + b"\x00")
    data = empty[:50] + b"\x01" + b"\x00" * 36 + entry + empty[51:-32]
    return data + dsha(data)


def aside_files(node, name):
    return sorted(f for f in os.listdir(node.chain_dir()) if f.startswith(name + ".") and f.endswith(".bad"))


def test_a_damaged_cache_is_moved_aside_and_the_start_goes_on(ctx):
    node = ctx.add_node()
    run_once(node)
    good = {name: read(node, name) for name in ("mncache.dat", "netfulfilled.dat", "mnpayments.dat", "governance.dat")}
    listed = one_entry_list(good["mncache.dat"])
    # The payments and governance files are read only when the list has entries, and checked
    # when it has none.
    groups = [({}, ["mncache.dat", "netfulfilled.dat", "mnpayments.dat", "governance.dat"]),
              ({"mncache.dat": listed}, ["mnpayments.dat", "governance.dat"])]
    for kind, damage in DAMAGE:
        for sound, damaged in groups:
            for name, data in list(sound.items()) + [(name, damage(good[name])) for name in damaged]:
                write(node, name, data)
            node.start(QUIET)
            node.wait_rpc_ready()
            lines = node.log_lines()[node.log_offset:]
            if sound:
                check(any(line.rstrip().endswith("Masternodes: 1, peers who asked us for Masternode list: 0, peers we "
                                                 "asked for Masternode list: 0, entries in Masternode list we asked for: "
                                                 "0, nMxqCount: 0") for line in lines), "the one-entry list not loaded")
            for name in damaged:
                what = "%s with a %s" % (name, kind)
                aside = aside_files(node, name)
                check_equal(len(aside), 1, "files moved aside for %s" % what)
                check_equal(read(node, aside[0]), damage(good[name]), "the moved %s" % what)
                warning = "Warning: The cache file %s was damaged and has been moved to %s" % (
                    os.path.join(node.chain_dir(), name), os.path.join(node.chain_dir(), aside[0]))
                check(warning in node.stderr_text(), "no warning on stderr for %s" % what)
                check(any(warning in line for line in lines), "no warning in the log for %s" % what)
                os.remove(os.path.join(node.chain_dir(), aside[0]))
            node.stop()
            # The shutdown writes each file anew from the manager started empty.
            for name in damaged:
                data = read(node, name)
                check_equal(data[-32:], dsha(data[:-32]), "checksum of %s rewritten after a %s" % (name, kind))
                check_equal(data[:21], good[name][:21], "magic of %s rewritten after a %s" % (name, kind))
                if not sound:
                    check_equal(data, good[name], "%s rewritten after a %s" % (name, kind))

    # The shutdown no longer meets a damaged file it must not write over.
    check(not any("please fix it manually" in line for line in node.log_lines()), "a file left damaged at a shutdown")

    # Framed and checksummed, but the list inside is cut short: emptied and rewritten, nothing moved.
    cut = good["mncache.dat"][:60]
    write(node, "mncache.dat", cut + dsha(cut))
    run_once(node)
    check(any("Magic is ok but data has invalid format, will try to recreate" in line for line in node.log_lines()),
          "no invalid-format line")
    check_equal(read(node, "mncache.dat"), good["mncache.dat"], "the rewritten file")
    check_equal(aside_files(node, "mncache.dat"), [], "files moved aside for a cut list")


def test_damage_twice_in_one_second_keeps_both_copies(ctx):
    node = ctx.add_node()
    run_once(node)
    good = read(node, "mncache.dat")
    mocked = QUIET + ["-mocktime=1800000000"]
    kept = []
    for kind, damage in DAMAGE[:2]:
        write(node, "mncache.dat", damage(good))
        node.start(mocked)
        node.wait_rpc_ready()
        node.stop()
        kept.append(damage(good))
    aside = aside_files(node, "mncache.dat")
    check_equal(aside, ["mncache.dat.1800000000.1.bad", "mncache.dat.1800000000.bad"], "files moved aside")
    check_equal([read(node, name) for name in reversed(aside)], kept, "the two damaged files, in order")


if __name__ == "__main__":
    run_tests(globals())
