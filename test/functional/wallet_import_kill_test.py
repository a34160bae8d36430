#!/usr/bin/env python3
"""Imports killed (-9) during their rescan of the fork-era chain: importprivkey of the lock
holder's key into a plain wallet, and importwallet of a dump of a hundred keys holding it into an
encrypted one. The kill moments are spread over the call, from its start to its answer. After
each kill the next plain start shows the balance and the transactions of an import that was not
killed, and the same import again keeps them; ten starts after the first kill keep them too, and
no file of the encrypted wallet's data directory holds the imported secret in the clear. A kill
after the rescan's end costs the next start no rescan from the genesis block. CI kills at three
moments and starts three times after the first kill; VESK_SWEEP_EVERY_CALL=1 at six and ten."""

import os
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from test_framework import check, check_equal, kill_sweep, run_tests, sweep_sample  # noqa: E402
from walletutil import files_under  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
# Each moment costs a start that rescans the whole chain and the same import again.
MOMENTS = sweep_sample(3, 6)
IMPORT_TIMEOUT = 600
LATER_STARTS = sweep_sample(3, 10)
PASSPHRASE = "import passphrase"


def wallet_state(node):
    """The balance, watched coins included, and the count of the wallet's transactions."""
    return {"balance": node.rpc("getbalance", ["*", 1, False, True]), "txcount": node.rpc("getwalletinfo")["txcount"]}


def holds_key(key):
    return lambda node: node.rpc("validateaddress", [key.address])["ismine"]


def unlock(node, encrypted):
    if encrypted:
        node.rpc("walletpassphrase", [PASSPHRASE, 3600])


class Import:
    """One import call, issued once the node is ready: when it was sent and whether it answered."""

    def __init__(self, method, params, encrypted):
        self.method, self.params, self.encrypted = method, params, encrypted
        self.sent = self.answered = self.sent_at = None
        self.done = threading.Event()

    def during(self, begin):
        def run(node):
            node.wait_ready()
            unlock(node, self.encrypted)
            self.sent_at = time.monotonic()
            self.sent = self.sent_at - begin
            node.rpc(self.method, self.params, timeout=IMPORT_TIMEOUT)
            self.answered = time.monotonic() - begin
            self.done.set()
        return run


def source_datadir(ctx, chain, encrypted):
    """The chain with a wallet of its own, made by a first start and stopped."""
    node = chain.add_node(ctx)
    node.start(QUIET)
    if encrypted:
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
    else:
        node.stop()
    return node.datadir


def files_holding(datadir, secret):
    # The chain's own folders aside: gigabytes of blocks, none a copy of the wallet.
    chain = [os.sep + f + os.sep for f in ("blocks", "index", "chainstate", "height")]
    found = []
    for path in files_under(datadir):
        if any(f in path[len(datadir):] for f in chain):
            continue
        with open(path, "rb") as f:
            if secret in f.read():
                found.append(os.path.relpath(path, datadir))
    return found


def unkilled(ctx, source, method, params, encrypted):
    """An import that is not killed, on a copy of source: (its wallet's state, the call's span
    in seconds after the process started)."""
    datadir = os.path.join(ctx.tmpdir, "unkilled.%s" % method)
    shutil.copytree(source, datadir, symlinks=True)
    node = ctx.add_node(datadir=datadir)
    call = Import(method, params, encrypted)
    begin = time.monotonic()
    node.start(QUIET, wait=False)
    call.during(begin)(node)
    state = wallet_state(node)
    # Once the rescan has ended the wallet's position is where it was: a kill now costs the next
    # start no rescan of the chain.
    node.kill()
    node.start(QUIET)
    check(not any("(from block 0)" in line for line in node.log_lines()[node.log_offset:]),
          "%s: the start after a kill that came after the rescan rescans from the genesis block" % method)
    check_equal(wallet_state(node), state, "%s: the start after a kill that came after the rescan" % method)
    node.stop()
    shutil.rmtree(datadir, ignore_errors=True)
    return state, (call.sent, call.answered)


def sweep(ctx, source, key, method, params, expected, encrypted, held=None, count=MOMENTS):
    """Kills at count moments over the import; held(node) says whether the kill left the import's
    key or script stored (by default: the key is the wallet's)."""
    held = held or holds_key(key)
    state, (sent, answered) = unkilled(ctx, source, method, params, encrypted)
    check_equal(state, expected, "an unkilled %s" % method)
    span = answered - sent
    print("%s: sent %.2f s after the start, answered %.2f s later" % (method, sent, span))
    check(span > 0.5, "%s: the call is too short to be killed in: %.3f s" % (method, span))
    # From the call's own start: a start slower than the measured one must not put them all before it.
    moments = [round(span * (i + 0.5) / count, 3) for i in range(count)] + [span + 2]
    stored = []

    def after(node, moment):
        what = "%s killed at %.3f s" % (method, moment)
        node.start(QUIET)
        if held(node):
            stored.append(moment)
            check_equal(wallet_state(node), expected, "%s: the next start" % what)
        # The same import again: for a key the kill left stored, a held key's.
        unlock(node, encrypted)
        node.rpc(method, params, timeout=IMPORT_TIMEOUT)
        check(held(node), "%s: the key or script after the import again" % what)
        check_equal(wallet_state(node), expected, "%s: after the same import again" % what)
        node.stop()
        if encrypted:
            check_equal(files_holding(node.datadir, key.secret.to_bytes(32, "big")), [], "%s: files with the secret" % what)
        if len(stored) == 1 and stored[0] == moment:
            for start in range(LATER_STARTS):
                node.start(QUIET)
                check_equal(wallet_state(node), expected, "%s, start %d after" % (what, start + 1))
                check_equal("unlocked_until" in node.rpc("getwalletinfo"), encrypted, "%s, start %d after: encrypted" %
                            (what, start + 1))
                node.stop()

    # Each run's call, by its node: the next run's start must not read the last one's.
    calls = {}

    def during(node):
        call = Import(method, params, encrypted)
        calls[node] = call
        call.during(time.monotonic())(node)

    killed = kill_sweep(ctx, source, QUIET, moments, after, name=method, during=during,
                        until=lambda node: node in calls and calls[node].done.is_set(),
                        origin=lambda node: calls[node].sent_at if node in calls else None)
    print("%s: %d moments, %d kills, %d left the key or script stored" % (method, len(moments), killed, len(stored)))
    check(killed > 0, "%s: no moment killed the import" % method)
    # The last moment is past the call's answer.
    check([m for m in stored if m != moments[-1]], "%s: no kill fell after the key or script was stored" % method)


def test_killed_imports_rescan_at_the_next_start(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    source = source_datadir(ctx, chain, False)
    expected, _ = unkilled(ctx, source, "importprivkey", [key.wif, "holder", True], False)
    check(expected["balance"] > 0 and expected["txcount"] > 0, "the unkilled import finds the coins: %r" % expected)

    # A dump holding the key among a hundred others of a wallet that has no coin on this chain.
    node = ctx.add_node()
    node.start(QUIET)
    node.rpc("importprivkey", [key.wif, "holder", False])
    whole = os.path.join(ctx.tmpdir, "whole.dump")
    node.rpc("dumpwallet", [whole])
    node.stop()
    with open(whole) as f:
        lines = f.read().splitlines()
    check_equal(len([line for line in lines if line.startswith(key.wif + " ")]), 1, "the key's lines in the dump")
    check(len([line for line in lines if line and not line.startswith("#")]) > 100, "the keys of the dump")
    sweep(ctx, source, key, "importprivkey", [key.wif, "holder", True], expected, False)
    sweep(ctx, source_datadir(ctx, chain, True), key, "importwallet", [whole], expected, True)


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="two sweeps of rescans of the fork-era chain are too slow under a sanitizer")
