#!/usr/bin/env python3
"""Mixing with real wallets against the masternode's mixing server: three wallet nodes behind
the fork-era masternode, each funded 50 VESK from the lockholder's change, switch mixing on with
`quelmix start`, denominate, join one session and all get code 20; the joint transaction is
mined, a second session makes their mixed balance grow, and a payment from mixed funds only is
listed as a mixing one.

The wallets are not started with -enablequelmix: that would let each one denominate by itself
the moment its funds confirm, and the answer of `quelmix start` would race that step."""

import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped  # noqa: E402
from mixclient import (DENOMINATIONS, MSG_SUCCESS, address_script, funding_tx, masternode_network,  # noqa: E402
                       mempool_in_order, mine_block, start_mixing)
from mnnetwork import SANITIZER_SKIP, entry_states  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402

COIN = 100000000
FUNDING = 50 * COIN
FEE = 1000000
# The blocks the test mines while the wallets mix, and how long they have.
BLOCK_SECONDS = 10
MIX_SECONDS = 15 * 60
# A session holds this many users on regtest.
SESSION_SIZE = 3
COMPLETED = re.compile(r"MXCOMPLETE -- nMsgSessionID (\d+)  nMsgMessageID %d " % MSG_SUCCESS)


def fund(node, chain, wallets, extra=()):
    """One mined transaction paying FUNDING to each wallet, then the extra (value, script)
    outputs; answers its txid."""
    payments = [(FUNDING, address_script(w, w.rpc("getnewaddress"))) for w in wallets] + list(extra)
    raw, txid, _ = funding_tx(node, chain.outputs("change")[0], payments, FEE)
    mine_block(node, [raw])
    return txid


def joint_transactions(wallet):
    """The wallet's transactions that look like a joint mixing one: three inputs or more, every
    output a denomination."""
    found = set()
    for entry in wallet.rpc("listtransactions", ["*", 1000]):
        if entry["txid"] in found:
            continue
        tx = wallet.rpc("decoderawtransaction", [wallet.rpc("gettransaction", [entry["txid"]])["hex"]])
        values = [round(out["value"] * COIN) for out in tx["vout"]]
        if len(tx["vin"]) >= 3 and all(v in DENOMINATIONS for v in values):
            found.add(entry["txid"])
    return found


def completed_sessions(wallet, since):
    """The sessions the wallet got code 20 for, in order."""
    return [int(m.group(1)) for m in (COMPLETED.search(line) for line in wallet.log_lines()[since:]) if m]


def completed(wallet, since):
    return bool(completed_sessions(wallet, since))


def mix_until(masternode, wallets, what, done, seconds):
    """Mines a block every BLOCK_SECONDS (the pool's transactions in it) until done(wallet) holds
    for every wallet; a TestFailure naming what after seconds."""
    deadline = time.monotonic() + seconds
    finished = [False] * len(wallets)
    while not all(finished):
        if time.monotonic() > deadline:
            raise TestFailure("%s: not every wallet got there: %r" % (what, [w.rpc("getpoolinfo") for w in wallets]))
        mine_block(masternode, mempool_in_order([masternode] + wallets))
        time.sleep(BLOCK_SECONDS)
        for i, w in enumerate(wallets):
            finished[i] = finished[i] or done(w)


def mixing_wallets(ctx, chain, count, extra=(), rounds=2, args=()):
    """The masternode and count wallet nodes behind it, each funded (fund's extra outputs too)
    and confirmed, `quelmix start` answered on each; answers (nodes, {node index: log line count
    before the start} of the wallets, the funding txid)."""
    # The wallets pick their masternode among the enabled ones: the entry must be enabled there.
    nodes, outpoint = masternode_network(ctx, chain, others=count, enabled=True,
                                         others_extra=["-quelmixrounds=%d" % rounds, "-debug=masternode"] + list(args))
    masternode, wallets = nodes[0], nodes[1:]
    mn_text = "%s-%d" % (outpoint[:32][::-1].hex(), struct.unpack("<I", outpoint[32:])[0])
    for w in wallets:
        wait_until("node%d has the masternode enabled" % w.index,
                   lambda n=w: entry_states(n).get(mn_text) == "ENABLED", timeout=60)

    funding = fund(masternode, chain, wallets, extra)
    for w in wallets:
        wait_until("node%d holds the funding" % w.index,
                   lambda n=w: any(t["txid"] == funding and t["confirmations"] > 0
                                   for t in n.rpc("listtransactions", ["*", 100])), timeout=120)
        check_equal(w.rpc("getinfo")["quelmix_balance"], 0.0, "node%d's mixed balance before mixing" % w.index)

    # The first step makes the denominations at once.
    since = {w.index: len(w.log_lines()) for w in wallets}
    for w in wallets:
        start_mixing(w)
    return nodes, since, funding


def test_three_wallets_mix_in_one_session(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, since, _ = mixing_wallets(ctx, chain, 3)
    masternode, wallets = nodes[0], nodes[1:]

    # Blocks confirm the denominations and the collateral; the wallets then meet in one session.
    mix_until(masternode, wallets, "code 20", lambda w: completed(w, since[w.index]), MIX_SECONDS)
    # One session: a joint transaction in every wallet (the next session may have ended too), mined.
    joint = set.intersection(*[joint_transactions(w) for w in wallets])
    check(joint, "a joint transaction of all three wallets")
    mix_until(masternode, wallets, "the joint transaction mined",
              lambda w: all(w.rpc("gettransaction", [t])["confirmations"] > 0 for t in joint), 120)

    # -quelmixrounds=2: a coin counts as mixed after its second session, which the wallets seek
    # by themselves.
    mix_until(masternode, wallets, "a mixed balance", lambda w: w.rpc("getinfo")["quelmix_balance"] > 0, MIX_SECONDS)

    # A payment from mixed funds only makes no change and is listed as such.
    payer, payee = wallets[0], wallets[1]
    address = payee.rpc("getnewaddress")
    txid = payer.rpc("sendtoaddress", [address, 1, "", "", False, False, True])
    entries = [t for t in payer.rpc("listtransactions", ["*", 1000]) if t["txid"] == txid]
    check(entries and all(t["category"] == "quelmix" for t in entries), "the payment's entries: %r" % entries)
    wait_until("the payee sees the payment", lambda: any(t["txid"] == txid for t in payee.rpc("listtransactions", ["*", 1000])))
    for node in nodes:
        node.stop()


def test_a_fourth_wallet_mixes_in_the_next_session(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, since, _ = mixing_wallets(ctx, chain, SESSION_SIZE + 1)
    masternode, wallets = nodes[0], nodes[1:]
    mix_until(masternode, wallets, "code 20", lambda w: completed(w, since[w.index]), MIX_SECONDS)
    first = {w.index: completed_sessions(w, since[w.index])[0] for w in wallets}
    # The masternode takes no more users than a session holds: the wallet left out of the first
    # session (refused as full, or too late for it) mixes in a later one.
    sessions = {}
    for index, session in first.items():
        sessions.setdefault(session, []).append(index)
    check(all(len(users) <= SESSION_SIZE for users in sessions.values()), "users of each first session: %r" % sessions)
    check(len(sessions) >= 2, "the four wallets' first sessions: %r" % sessions)
    refused = [w.index for w in wallets if any("Masternode queue is full." in line for line in w.log_lines()[since[w.index]:])]
    print("first sessions %r; told the queue was full: %r" % (sessions, refused))
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
