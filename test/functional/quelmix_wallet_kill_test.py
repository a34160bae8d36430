#!/usr/bin/env python3
"""A masternode killed (-9) in the middle of a session of real mixing wallets: two wallet nodes
and a scripted user fill the session; the wallets send their entries, the user holds its back,
and the masternode dies while it waits for it. The wallets time out, give their keys back and
unfreeze their inputs; the masternode comes back and the next session of the three succeeds,
the wallets' balances the same as before the killed one."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain, Skipped  # noqa: E402
from mixclient import (COLLATERAL_INPUT, DENOM_BIT, DENOM_VALUE, MSG_SUCCESS, STATUS_ACCEPTED, MixUser, UserCoins,  # noqa: E402
                       is_ready_queue, mine_block)
from mnnetwork import SANITIZER_SKIP, STARTED, finish_sync  # noqa: E402
from quelmix_wallet_test import BLOCK_SECONDS, COIN, MIX_SECONDS, completed, mempool_in_order, mix_until, mixing_wallets  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402

USER_KEY = TestKey(0x6d69786b00)
USER_OUT_KEY = TestKey(0x6d69786b01)
# A session's entries wait this long at the client (30 s) and its error shows 10 s more.
CLIENT_TIMEOUT = 30 + 10
# What a failed and a good session may cost a wallet: charged collaterals, no more.
FEES_ASIDE = 0.01


def entries_sent(wallet, since):
    return any("CQuelmixClient::SendDenominate -- Submitting partial tx" in line for line in wallet.log_lines()[since:])


def session_timed_out(masternode, since):
    return any("CQuelmixServer::CheckTimeout -- Session timed out" in line for line in masternode.log_lines()[since:])


def fill_session(masternode, wallets, coins, since, seconds):
    """The user opens a session of its denomination (again on a new connection whenever it is
    refused or lapses) while a block is mined every BLOCK_SECONDS; answers the user once the
    wallets have joined it and sent their entries."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        mark = len(masternode.log_lines())
        user = MixUser(masternode, coins, USER_OUT_KEY)
        user.accept(DENOM_BIT)
        _, _, _, status, _ = user.status()
        # Once accepted, the user's collateral holds a place in the masternode's session until the
        # session is full or times out (30 s after its last join): a new connection before then
        # would take a second place, and the session would fill without one of the wallets.
        while status == STATUS_ACCEPTED and time.monotonic() < deadline and not session_timed_out(masternode, mark):
            mine_block(masternode, mempool_in_order([masternode] + wallets))
            try:
                user.wait_for("mxq", is_ready_queue, timeout=BLOCK_SECONDS)
            except (TestFailure, AssertionError) as e:
                # Nothing within the block's time: the connection's read timed out.
                if not str(e).startswith("no "):
                    raise
                continue
            wait_until("the wallets' entries", lambda: all(entries_sent(w, since[w.index]) for w in wallets), timeout=30)
            return user
        user.close()
        if status != STATUS_ACCEPTED:
            # Refused while the masternode holds a queue a wallet opened: later.
            mine_block(masternode, mempool_in_order([masternode] + wallets))
            time.sleep(BLOCK_SECONDS)
    raise TestFailure("the wallets did not join the user's session")


def held_session(ctx):
    """The masternode and two mixing wallets on the fork-era chain whose entries wait in a session
    with the scripted user, which holds its own back; answers (nodes, the user's coins, the user,
    each wallet's frozen inputs), or None when the chain cannot be had here."""
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None
    nodes, since, funding = mixing_wallets(ctx, chain, 2, extra=[(DENOM_VALUE, USER_KEY.script),
                                                                   (COLLATERAL_INPUT, USER_KEY.script)])
    masternode, wallets = nodes[0], nodes[1:]
    coins = UserCoins(USER_KEY, (funding, 2), (funding, 3))

    # Denominations and collateral confirmed: the wallets look for a session.
    for w in wallets:
        wait_until("node%d has denominated" % w.index,
                   lambda n=w: any("CreateDenominated -- txid=" in line for line in n.log_lines()[since[n.index]:]))
    user = fill_session(masternode, wallets, coins, since, MIX_SECONDS)
    frozen = [w.rpc("listfrozenunspent") for w in wallets]
    check(all(frozen), "the entries' inputs are frozen: %r" % frozen)
    return nodes, coins, user, frozen


def test_a_killed_masternode_costs_no_coin(ctx):
    held = held_session(ctx)
    if held is None:
        return
    nodes, coins, user, _ = held
    masternode, wallets = nodes[0], nodes[1:]
    before = [w.rpc("getbalance") for w in wallets]
    logs = [len(w.log_lines()) for w in wallets]

    # Killed while it waits for the user's entry.
    args = masternode.extra
    masternode.kill()
    user.close()
    for w, first in zip(wallets, logs):
        w.wait_for_log(r"CQuelmixClient::CheckTimeout -- Session timed out \(30s\) -- restting$", since=first,
                       timeout=CLIENT_TIMEOUT + 60)
        w.wait_for_log(r"CKeyHolderStorage::ReturnAll -- [1-9]\d* keys returned$", since=first, timeout=10)
        wait_until("node%d's inputs unfrozen" % w.index, lambda n=w: n.rpc("listfrozenunspent") == [], timeout=30)
    check_equal([w.rpc("getbalance") for w in wallets], before, "the balances after the timeout")
    check(all(not completed(w, first) for w, first in zip(wallets, logs)), "no session completed")

    # Back again: the next session of the three succeeds.
    masternode.start(args)
    finish_sync(masternode)
    masternode.wait_for_log(STARTED, since=masternode.log_offset)
    wait_until("node1 reconnected to the masternode",
               lambda: any(p["addr"].endswith(":%d" % masternode.port) and p.get("version", 0) > 0
                           for p in wallets[0].rpc("getpeerinfo")), timeout=120)
    # The kill lost the masternode's latest blocks: it takes them back from the wallets.
    tip = wallets[0].rpc("getbestblockhash")
    wait_until("the masternode back at the tip", lambda: masternode.rpc("getbestblockhash") == tip, timeout=120)
    since = {w.index: len(w.log_lines()) for w in wallets}
    user = fill_session(masternode, wallets, coins, since, MIX_SECONDS)
    user.send_entry()
    user.sign_final()
    _, code = user.completion()
    check_equal(code, MSG_SUCCESS, "the user's completion code")
    for w in wallets:
        wait_until("node%d's code 20" % w.index, lambda n=w: completed(n, since[n.index]), timeout=60)
    user.close()
    # Only confirmed coins count: blocks until the joint transaction is in one.
    was = {w.index: b for w, b in zip(wallets, before)}
    mix_until(masternode, wallets, "the balances settle", lambda w: abs(w.rpc("getbalance") - was[w.index]) <= FEES_ASIDE, 120)
    for w in wallets:
        check(round(w.rpc("getbalance") * COIN) <= round(was[w.index] * COIN), "node%d gained nothing from nowhere" % w.index)
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
