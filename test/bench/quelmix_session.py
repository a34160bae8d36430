#!/usr/bin/env python3
"""Seconds from a session's first "mxa" to the last user's code 20, over loopback: one fork-era
regtest masternode and three scripted users (test/functional/mixclient.py), ten sessions in a
row, each with fresh coins from one split mined before the first; min/median/max printed.

Not run by CI. Usage: quelmix_session.py --bindir build/src [--sessions 10] [--keep]

The time includes the masternode's one-second step that turns a full session into accepting
entries, so it is bounded below by that step, not by the message handling alone."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain  # noqa: E402
from mixclient import MSG_SUCCESS, MixUser, masternode_network, run_session, split_for_users  # noqa: E402
from test_framework import TestContext, check_equal  # noqa: E402

USERS = 3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True, help="the build's src folder")
    parser.add_argument("--sessions", type=int, default=10)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    options = parser.parse_args()

    tmpdir = tempfile.mkdtemp(prefix="vesk_bench_mix_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    try:
        chain = ForkChain(ctx)
        nodes, _ = masternode_network(ctx, chain, others=0)
        masternode = nodes[0]
        coins = split_for_users(masternode, chain, USERS * options.sessions)
        times = []
        for n in range(options.sessions):
            users = [MixUser(masternode, c, TestKey(0x6d69786200 + USERS * n + i))
                     for i, c in enumerate(coins[USERS * n:USERS * (n + 1)])]
            _, codes, seconds = run_session(users)
            check_equal([code for _, code in codes], [MSG_SUCCESS] * USERS, "session %d's codes" % n)
            for user in users:
                user.close()
            times.append(seconds)
            print("session %d: %.3f s" % (n + 1, seconds))
        masternode.stop()
        print("first mxa to code 20, %d sessions: min %.3f s, median %.3f s, max %.3f s"
              % (len(times), min(times), statistics.median(times), max(times)))
    finally:
        ctx.cleanup()
        if options.keep:
            print("files kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
