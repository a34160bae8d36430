#!/usr/bin/env python3
"""A mixing wallet whose pool refuses every transaction of its own (its size limit is 0), on
the fork-era chain behind an enabled masternode. `quelmix start` answers with the refusal and
that the client waits for the next block; the client's next steps in the same block build
nothing (one refused denomination, not one per step with a new set of keys each), and
getpoolinfo's status says why; the next block lets it build once more."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from mixclient import masternode_network, mine_block  # noqa: E402
from quelmix_wallet_test import fund  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402

WAITING = re.compile(r"The pool refused the mixing transaction \(code 66: [a-z ]+\), waiting for the next block\.$")
FAILED = "CQuelmixClient::CreateDenominated -- CommitTransaction failed! code 66: "
# Logged by every step of the client that gets as far as weighing the balances.
STEP = "CQuelmixClient::DoAutomaticDenominating -- nValueMin: "


def count(wallet, since, text):
    return sum(text in line for line in wallet.log_lines()[since:])


def test_a_refused_denomination_waits_for_the_next_block(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, _ = masternode_network(ctx, chain, others=1, enabled=True, others_extra=["-maxmempool=0"])
    masternode, wallet = nodes
    funding = fund(masternode, chain, [wallet])
    wait_until("the wallet holds the funding",
               lambda: any(t["txid"] == funding and t["confirmations"] > 0
                           for t in wallet.rpc("listtransactions", ["*", 100])), timeout=120)

    since = len(wallet.log_lines())
    answer = wallet.rpc("quelmix", ["start"])
    check(answer.startswith("Mixing start failed: ") and answer.endswith(", will retry") and
          WAITING.match(answer[len("Mixing start failed: "):-len(", will retry")]), "quelmix start: %r" % answer)
    check_equal(count(wallet, since, FAILED), 1, "denominations refused by the start")
    # Two more steps of the client's own thread in the same block.
    wait_until("two more steps", lambda: count(wallet, since, STEP) >= 3, timeout=120)
    check_equal(count(wallet, since, FAILED), 1, "denominations built in the block of the refusal")
    status = wallet.rpc("getpoolinfo")["status"]
    check(WAITING.match(status), "the mixing status: %r" % status)
    check_equal(wallet.rpc("getrawmempool"), [], "the wallet's pool")

    mine_block(masternode)
    wait_until("a build after the next block", lambda: count(wallet, since, FAILED) == 2, timeout=120)
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
