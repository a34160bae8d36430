#!/usr/bin/env python3
"""What encryptwallet, walletpassphrasechange and the first walletpassphrase cost on a wallet of
<keys> plain keys: a regtest wallet that imported the dump of another wallet (started with
-keypool=<keys>/2, so its dump holds <keys> keys, both sides of its pool), then stopped; each round
takes a fresh copy of that data directory once with each program and times encryptwallet (from
the call to its answer; the node then stops by itself), after a start walletpassphrasechange, and
after another start walletpassphrase, whose first unlock checks every key. The first two include
the passphrase's calibration, about a second of key derivation; each includes one derivation. The
programs run in turn, so the machine's load falls on both alike.

Not run by CI. Usage: wallet_encrypt_speed.py --bindir build/src [--reference-bindir OTHER/src]
                      [--keys 2000] [--rounds 5] [--keep]
"""

import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, node_on_copy, run  # noqa: E402
from test_framework import check, check_equal, find_veskd  # noqa: E402

OLD = "first birch 41 ochre"
NEW = "second cedar 19 amber"


def make_wallet(ctx, keys):
    other = ctx.add_node()
    other.start(QUIET + ["-keypool=%d" % (keys // 2)], wait=True)
    dump = os.path.join(ctx.tmpdir, "other.dump")
    other.rpc("dumpwallet", [dump], timeout=600)
    other.stop()
    node = ctx.add_node()
    node.start(QUIET + ["-keypool=10"])
    node.rpc("importwallet", [dump], timeout=600)
    node.stop()
    os.remove(dump)
    return node.datadir


def key_count(node):
    lines = [l for l in node.log_lines()[node.log_offset:] if "Keys: " in l and " total" in l]
    return int(lines[-1].split(", ")[-1].split()[0])


def timed_round(ctx, veskd, source, name):
    node = node_on_copy(ctx, veskd, source, name)
    node.start(QUIET + ["-keypool=10"])
    keys = key_count(node)
    began = time.monotonic()
    node.rpc("encryptwallet", [OLD], timeout=600)
    encrypted = time.monotonic() - began
    check_equal(node.wait_exit(timeout=600), 0, "exit code after encryptwallet (%s)" % name)
    node.start(QUIET + ["-keypool=10"])
    began = time.monotonic()
    node.rpc("walletpassphrasechange", [OLD, NEW], timeout=600)
    changed = time.monotonic() - began
    node.stop()
    # The first unlock after a start checks every key against its master key.
    node.start(QUIET + ["-keypool=10"])
    began = time.monotonic()
    node.rpc("walletpassphrase", [NEW, 5], timeout=600)
    unlocked = time.monotonic() - began
    node.stop()
    shutil.rmtree(node.datadir, ignore_errors=True)
    return (encrypted, changed, unlocked), keys


def body(ctx, options):
    programs = [("this", find_veskd(ctx.bindir))]
    if options.reference_bindir:
        programs.append(("reference", find_veskd(os.path.abspath(options.reference_bindir))))
    made_with = ctx.veskd
    source = make_wallet(ctx, options.keys)
    columns = ("encryptwallet", "walletpassphrasechange", "walletpassphrase")
    times = {name: [[] for _ in columns] for name, _ in programs}
    counted = set()
    for r in range(options.count):
        for name, veskd in programs:
            measured, keys = timed_round(ctx, veskd, source, "%s-%d" % (name, r))
            counted.add(keys)
            for column, value in zip(times[name], measured):
                column.append(value)
    ctx.veskd = made_with
    check(len(counted) == 1 and min(counted) >= options.keys, "every program read the %d keys: %r" % (options.keys, counted))
    print("wallet of %d plain keys; seconds, min / median / max of %d rounds" % (min(counted), options.count))
    print("%-10s " % "program" + " ".join("%-24s" % c for c in columns))
    for name, values in times.items():
        print("%-10s " % name + " ".join("%-24s" % ("%.3f / %.3f / %.3f" % (
            min(v), statistics.median(v), max(v))) for v in values))


def options(parser):
    parser.add_argument("--reference-bindir", help="another build's src folder, timed in turn")
    parser.add_argument("--keys", type=int, default=2000, help="plain keys the wallet imports")


if __name__ == "__main__":
    run(body, count_option="--rounds", count_default=5, add_options=options)
