#!/usr/bin/env python3
"""A wallet killed (-9) at random moments while it pays itself and a second node and both nodes
mine, ten times on the fork-era chain. After each restart, before it has its blocks back, it
pays once more; then it takes the chain back, and once it has mined one block every payment it
answered is in a block (none lost to a crash, none spent twice), every payment its wallet holds
is, and its balance plus the fees it paid and what the second node received equals what it had."""

import os
import random
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import TestFailure, check, check_equal, reserve_port, run_tests, wait_synced, wait_until  # noqa: E402
from walletutil import ZELLS, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
ROUNDS = 10
FUNDING_OUTPUTS = 10
FUNDING_VALUE = 30 * ZELLS
SEED = int(os.environ.get("VESK_WALLET_KILL_SEED", "135"))
# A kill lands this long after the round's first step at the latest: several payments and blocks.
MAX_KILL_DELAY = 2.0


class Killed(Exception):
    pass


def amount_text(n_zells):
    return "%d.%08d" % divmod(n_zells, ZELLS)


def tx_fee(b, txid):
    """The fee of a mined transaction, from the second node's chain."""
    tx = b.rpc("getrawtransaction", [txid, 1])
    inputs = sum(zells(b.rpc("getrawtransaction", [i["txid"], 1])["vout"][i["vout"]]["value"]) for i in tx["vin"])
    return inputs - sum(zells(o["value"]) for o in tx["vout"])


def confirmations(b, txid):
    result, error = b.rpc_call("getrawtransaction", [txid, 1])
    return 0 if error is not None else result.get("confirmations", 0)


def connect(a, b):
    a.rpc("addnode", ["127.0.0.1:%d" % b.port, "onetry"])
    wait_until("node%d connected to node%d" % (a.index, b.index),
               lambda: any(p.get("version", 0) > 0 for p in a.rpc("getpeerinfo")))


def fund(chain, a, b):
    """300 VESK to A in ten outputs, mined by B; answers A's balance."""
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    script = bytes.fromhex(a.rpc("validateaddress", [a.rpc("getnewaddress")])["scriptPubKey"])
    outs = [out_bytes(FUNDING_VALUE, script) for _ in range(FUNDING_OUTPUTS)]
    outs.append(out_bytes(change["value"] - FUNDING_OUTPUTS * FUNDING_VALUE - FEE, key.script))
    signed = b.rpc("signrawtransaction", [tx_bytes(102, [(change["txid"], change["vout"], b"")], outs).hex(), None, [key.wif]])
    check(signed["complete"], "signing A's funding: %r" % signed.get("errors"))
    b.rpc("sendrawtransaction", [signed["hex"]])
    block = b.rpc("generate", [1])[0]
    wait_until("the funding block at A", lambda: a.rpc("getbestblockhash") == block)
    check_equal(zells(a.rpc("getbalance")), FUNDING_OUTPUTS * FUNDING_VALUE, "A's balance once funded")
    return FUNDING_OUTPUTS * FUNDING_VALUE


def steps_until_killed(rng, a, b, a_address, b_address, answered, killed):
    """Random payments and blocks until the kill; the answered payments go into answered."""
    while True:
        step = rng.choice(("self", "b", "b", "mine a", "mine b"))
        try:
            if step in ("self", "b"):
                amount = rng.randint(1, 100) * ZELLS // 100
                txid = a.rpc("sendtoaddress", [a_address if step == "self" else b_address, amount_text(amount)])
                answered.append(txid)
            else:
                miner, other = (a, b) if step == "mine a" else (b, a)
                block = miner.rpc("generate", [1])[0]
                wait_until("node%d's block at node%d" % (miner.index, other.index),
                           lambda: other.rpc("getbestblockhash") == block)
        except Exception:
            if killed.is_set():
                raise Killed()
            raise


def settle(a, b, answered, round_number):
    """A on the chain again with every payment it answered in a block."""
    connect(a, b)
    wait_until("A at B's height", lambda: a.rpc("getblockcount") >= b.rpc("getblockcount"))
    # What no block of the chain holds goes back to A's pool once the chain is far enough.
    pending = [t for t in answered if confirmations(b, t) == 0]
    wait_until("round %d: A's pool holding the %d answered payments no block holds" % (round_number, len(pending)),
               lambda: set(pending) <= set(a.rpc("getrawmempool")))
    a.rpc("generate", [1])
    wait_synced(a, b)
    lost = [t for t in answered if confirmations(b, t) == 0]
    check(not lost, "round %d: answered payments in no block: %r" % (round_number, lost))


def test_a_wallet_killed_while_paying_loses_and_doubles_nothing(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    print("seed %d (VESK_WALLET_KILL_SEED)" % SEED)
    rng = random.Random(SEED)
    # A dials out only when told: after a restart it pays once before it has the chain back.
    a_args = QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % reserve_port(), "-paytxfee=0.0001"]
    b = chain.add_node(ctx).start(QUIET + ["-bind=127.0.0.1"])
    a = chain.add_node(ctx).start(a_args)
    connect(a, b)
    past_the_chain_wait(a)
    had = fund(chain, a, b)
    a_address, b_address = a.rpc("getnewaddress"), b.rpc("getnewaddress")
    answered = []
    kinds = {"while connected": 0, "before the chain is back": 0, "refused before the chain is back": 0}

    for round_number in range(ROUNDS):
        killed = threading.Event()

        def kill():
            killed.set()
            a.process.kill()

        timer = threading.Timer(rng.uniform(0.05, MAX_KILL_DELAY), kill)
        timer.start()
        count = len(answered)
        try:
            steps_until_killed(rng, a, b, a_address, b_address, answered, killed)
        except Killed:
            pass
        finally:
            timer.cancel()
        kinds["while connected"] += len(answered) - count
        a.process.wait()
        a.kill()

        a.start(a_args)
        past_the_chain_wait(a)
        result, error = a.rpc_call("sendtoaddress", [b_address, amount_text(rng.randint(1, 100) * ZELLS // 100)])
        if error is None:
            answered.append(result)
            kinds["before the chain is back"] += 1
        else:
            # Its coins may all be in blocks it lost: then it has nothing it may spend yet.
            check_equal((error["code"], error["message"]), (-6, "Insufficient funds"),
                        "round %d: the payment before the chain is back" % round_number)
            kinds["refused before the chain is back"] += 1
        settle(a, b, answered, round_number)

        sent = [t for t in {e["txid"] for e in a.rpc("listtransactions", ["*", 100000]) if e["category"] == "send"}]
        unmined = [t for t in sent if confirmations(b, t) == 0]
        check(not unmined, "round %d: the wallet's payments in no block: %r" % (round_number, unmined))
        fees = sum(tx_fee(b, t) for t in sent)
        received = zells(b.rpc("getreceivedbyaddress", [b_address, 1]))
        check_equal(zells(a.rpc("getbalance")) + fees + received, had,
                    "round %d: A's balance, plus its fees and what B received" % round_number)
    print("%d payments answered: %r" % (len(answered), kinds))
    check(kinds["while connected"] > 0, "no round answered a payment before its kill")
    b.stop()
    a.stop()


if __name__ == "__main__":
    # Ten restarts of a node on the fork-era chain read its 825,000 index entries each time.
    run_tests(globals(), skip_under_sanitizer="ten restarts on the fork-era chain are too slow under a sanitizer")
