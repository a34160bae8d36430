#!/usr/bin/env python3
"""`quelmix stop` in the middle of a session of real mixing wallets: two wallet nodes and a
scripted user fill the session and the wallets send their entries; one wallet is stopped while
the masternode waits for the user's entry. The stop itself unfreezes that wallet's inputs and
gives back the keys reserved for the session's outputs; the other wallet keeps its own frozen
until its session ends."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped  # noqa: E402
from mixclient import COLLATERAL_INPUT, DENOM_VALUE, UserCoins  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from quelmix_wallet_kill_test import USER_KEY, fill_session  # noqa: E402
from quelmix_wallet_test import MIX_SECONDS, mixing_wallets  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402

KEYS_RETURNED = r"CKeyHolderStorage::ReturnAll -- [1-9]\d* keys returned$"


def test_stop_releases_the_sessions_inputs_and_keys(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, since, funding = mixing_wallets(ctx, chain, 2, extra=[(DENOM_VALUE, USER_KEY.script),
                                                                   (COLLATERAL_INPUT, USER_KEY.script)])
    masternode, wallets = nodes[0], nodes[1:]
    coins = UserCoins(USER_KEY, (funding, 2), (funding, 3))
    for w in wallets:
        wait_until("node%d has denominated" % w.index,
                   lambda n=w: any("CreateDenominated -- txid=" in line for line in n.log_lines()[since[n.index]:]))
    user = fill_session(masternode, wallets, coins, since, MIX_SECONDS)
    stopped, other = wallets
    frozen = [w.rpc("listfrozenunspent") for w in wallets]
    check(all(frozen), "the entries' inputs are frozen: %r" % frozen)
    balance = stopped.rpc("getbalance")

    # The session is still under way: the masternode waits for the user's entry.
    mark = len(stopped.log_lines())
    check_equal(stopped.rpc("quelmix", ["stop"]), "Mixing was stopped", "the stop's answer")
    check_equal(stopped.rpc("listfrozenunspent"), [], "frozen inputs right after the stop")
    stopped.wait_for_log(KEYS_RETURNED, since=mark, timeout=10)
    check_equal(stopped.rpc("getpoolinfo")["state"], "IDLE", "the stopped wallet's session")
    check_equal(stopped.rpc("getbalance"), balance, "the stopped wallet's balance")
    check_equal(other.rpc("listfrozenunspent"), frozen[1], "the other wallet's inputs, still in the session")
    user.close()
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
