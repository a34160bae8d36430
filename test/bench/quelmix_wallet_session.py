#!/usr/bin/env python3
"""Seconds from a session's first "mxa" to the last user's code 20, over loopback, for three
real mixing wallets behind one fork-era regtest masternode, beside the same figure for three
scripted users (quelmix_session.py's measure) on a masternode of their own in the same run;
min/median/max of each.

Not run by CI. Usage: quelmix_wallet_session.py --bindir build/src [--sessions 5] [--keep]

A wallet's figure is read from the wallets' logs (microsecond stamps): its first accept is the
line that sends "mxa" before the session number it is given, its end the code-20 line. It holds
what a user waits for: the other wallets' steps come every 5 to 14 s, the scripted users send at
once."""

import datetime
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import run  # noqa: E402
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain  # noqa: E402
from mixclient import MSG_SUCCESS, MixUser, masternode_network, mine_block, run_session, split_for_users  # noqa: E402
from quelmix_wallet_test import BLOCK_SECONDS, COMPLETED, mempool_in_order, mixing_wallets  # noqa: E402
from test_framework import TestFailure, check_equal  # noqa: E402

USERS = 3
STAMP = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}) (.*)$")
SESSION_NUMBER = re.compile(r"CheckPoolStateUpdate -- set nSessionID to (\d+)$")
# Long enough for the sessions asked for, at a block every BLOCK_SECONDS.
WALLET_SECONDS = 30 * 60


def summary(times):
    return "min %.3f s, median %.3f s, max %.3f s" % (min(times), statistics.median(times), max(times))


def scripted(ctx, chain, sessions):
    nodes, _ = masternode_network(ctx, chain, others=0)
    masternode = nodes[0]
    coins = split_for_users(masternode, chain, USERS * sessions)
    times = []
    for n in range(sessions):
        users = [MixUser(masternode, c, TestKey(0x6d69787700 + USERS * n + i))
                 for i, c in enumerate(coins[USERS * n:USERS * (n + 1)])]
        _, codes, seconds = run_session(users)
        check_equal([code for _, code in codes], [MSG_SUCCESS] * USERS, "session %d's codes" % n)
        for user in users:
            user.close()
        times.append(seconds)
    masternode.stop()
    return times


def wallet_events(wallet, since):
    """{session: (first accept, code 20)} of one wallet, as stamped in its log."""
    events, accept = {}, None
    for line in wallet.log_lines()[since:]:
        m = STAMP.match(line)
        if not m:
            continue
        when = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
        text = m.group(2)
        if "sending MXACCEPT" in text:
            accept = when
            continue
        numbered = SESSION_NUMBER.search(text)
        if numbered and accept is not None:
            events.setdefault(int(numbered.group(1)), [accept, None])
            accept = None
            continue
        done = COMPLETED.search(text)
        if done and int(done.group(1)) in events:
            events[int(done.group(1))][1] = when
    return events


def session_times(wallets, since):
    """Seconds from first accept to last code 20 of every session all the wallets completed."""
    per_wallet = [wallet_events(w, since[w.index]) for w in wallets]
    times = []
    for session in sorted(set.intersection(*[set(e) for e in per_wallet])):
        spans = [e[session] for e in per_wallet]
        if all(end is not None for _, end in spans):
            times.append(max(end for _, end in spans) - min(start for start, _ in spans))
    return times


def wallets(ctx, chain, sessions):
    # Many rounds: the wallets keep mixing for as many sessions as asked.
    nodes, since, _ = mixing_wallets(ctx, chain, USERS, rounds=8, args=["-logtimemicros"])
    masternode, mixers = nodes[0], nodes[1:]
    deadline = time.monotonic() + WALLET_SECONDS
    while len(session_times(mixers, since)) < sessions:
        if time.monotonic() > deadline:
            raise TestFailure("only %d sessions of all three wallets" % len(session_times(mixers, since)))
        mine_block(masternode, mempool_in_order(nodes))
        time.sleep(BLOCK_SECONDS)
    for node in nodes:
        node.stop()
    return session_times(mixers, since)[:sessions]


def bench(ctx, options):
    chain = ForkChain(ctx)
    reference = scripted(ctx, chain, options.count)
    mixed = wallets(ctx, chain, options.count)
    for n, seconds in enumerate(mixed):
        print("wallet session %d: %.3f s" % (n + 1, seconds))
    print("first mxa to code 20, %d sessions each:" % options.count)
    print("  three scripted users: %s" % summary(reference))
    print("  three wallets:        %s" % summary(mixed))


if __name__ == "__main__":
    run(bench, "--sessions", 5)
