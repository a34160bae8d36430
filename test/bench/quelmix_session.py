#!/usr/bin/env python3
"""Seconds from a session's first "mxa" to the last user's code 20, over loopback: one fork-era
regtest masternode and three scripted users (test/functional/mixclient.py), ten sessions in a
row, each with fresh coins from one split mined before the first; min/median/max printed.

Not run by CI. Usage: quelmix_session.py --bindir build/src [--sessions 10] [--keep]

The time includes the masternode's one-second step that turns a full session into accepting
entries, so it is bounded below by that step, not by the message handling alone."""

import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import run  # noqa: E402
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain  # noqa: E402
from mixclient import MSG_SUCCESS, MixUser, masternode_network, run_session, split_for_users  # noqa: E402
from test_framework import check_equal  # noqa: E402

USERS = 3


def bench(ctx, options):
    sessions = options.count
    chain = ForkChain(ctx)
    nodes, _ = masternode_network(ctx, chain, others=0)
    masternode = nodes[0]
    coins = split_for_users(masternode, chain, USERS * sessions)
    times = []
    for n in range(sessions):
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


if __name__ == "__main__":
    run(bench, "--sessions", 10)
