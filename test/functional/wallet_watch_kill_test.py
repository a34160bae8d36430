#!/usr/bin/env python3
"""importaddress and importpubkey of the lock holder's address and key killed (-9) during their
rescan of the fork-era chain, at moments spread over the call, the first into a plain wallet, the
second into an encrypted one. The wallet's first-key time is the genesis block's (it holds a key
of unknown age, imported without a rescan), so a program that skipped blocks older than the
wallet's first key would read them too. After each kill the next
plain start shows the watched coins of an import that was not killed, and so does the same import
again; ten starts after the first kill that left the script stored keep them."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import LONG_CHAIN_START_TIMEOUT, read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from test_framework import check, run_tests, sweep_sample  # noqa: E402
from wallet_import_kill_test import QUIET, source_datadir, sweep, unkilled, unlock  # noqa: E402

MOMENTS = sweep_sample(3, 4)


def test_killed_watched_imports_rescan_at_the_next_start(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]

    def watches(node):
        return node.rpc("validateaddress", [key.address])["iswatchonly"]

    # importaddress into a plain wallet, importpubkey into an encrypted one.
    for method, params, encrypted in [("importaddress", [key.address, "watched", True], False),
                                      ("importpubkey", [key.pubkey.hex(), "watched", True], True)]:
        source = source_datadir(ctx, chain, encrypted)
        node = ctx.add_node(datadir=source, start_timeout=LONG_CHAIN_START_TIMEOUT)
        node.start(QUIET)
        unlock(node, encrypted)
        node.rpc("importprivkey", [TestKey(0x5eed).wif, "no coins", False])
        node.stop()
        expected, _ = unkilled(ctx, source, method, params, encrypted)
        check(expected["balance"] > 0 and expected["txcount"] > 0, "the unkilled %s finds the coins: %r" % (method, expected))
        sweep(ctx, source, key, method, params, expected, encrypted, held=watches, count=MOMENTS)


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="two sweeps of rescans of the fork-era chain are too slow under a sanitizer")
