#!/usr/bin/env python3
"""`quelmix stop` in the middle of a session of real mixing wallets: two wallet nodes and a
scripted user fill the session and the wallets send their entries; one wallet is stopped while
the masternode waits for the user's entry. The stop itself unfreezes that wallet's inputs and
gives back the keys reserved for the session's outputs; the other wallet keeps its own frozen
until its session ends."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from quelmix_wallet_kill_test import held_session  # noqa: E402
from test_framework import check_equal, run_tests  # noqa: E402

KEYS_RETURNED = r"CKeyHolderStorage::ReturnAll -- [1-9]\d* keys returned$"


def test_stop_releases_the_sessions_inputs_and_keys(ctx):
    held = held_session(ctx)
    if held is None:
        return
    nodes, _, user, frozen = held
    stopped, other = nodes[1:]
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
