#!/usr/bin/env python3
"""A wallet that lived past its key pool's look-ahead, restored from its words or its seed on the
fork-era chain. With the test nodes' pool of 100 keys a chain, W1 hands out receiving addresses up to index 170
and is paid at index 0, 170, 40 and 90 (in that order: the payment to 170 comes before any pool of
a restore reaches it, so only a second read of the blocks finds it), takes change keys 0, 81 and
162, and mines 7 blocks to the receiving keys after 170. Restored, it shows W1's balance, immature
balance, transactions and listing after its first start, after a -rescan start and after kills
during its first start, and a payment W1 makes later to its next address; encrypted and locked,
it derives past the pool keys found paid at its next unlock, and rescans, killed before it and
after it too."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from mnnetwork import finish_sync  # noqa: E402
from test_framework import check, check_equal, run_tests, start_loaded, wait_until  # noqa: E402
from wallet_restore_test import QUIET, restored_node  # noqa: E402

IMPORT_TIMEOUT = 600
POOL = 100  # the test nodes' -keypool
RECEIPTS = [0, 170, 40, 90]  # receiving indexes, in the order paid
CHANGE_GAP = 80  # change keys taken between two sends: the next change lands past them
SENDS = 3
MINED = 7
KILLS = 4
PASSPHRASE = "lamp of the restore"


def key_paths(ctx, node, name):
    """{address: (chain, index)} of the wallet's derived keys, from a dump."""
    path = os.path.join(ctx.tmpdir, name + ".dump")
    node.rpc("dumpwallet", [path])
    paths = {}
    with open(path) as f:
        for line in f:
            if "hdkeypath=" not in line or "addr=" not in line:
                continue
            address = line.split("addr=")[1].split()[0]
            steps = line.split("hdkeypath=")[1].split()[0].split("/")
            paths[address] = (int(steps[-2]), int(steps[-1]))
    os.remove(path)
    return paths


def state(node):
    info = node.rpc("getwalletinfo")
    return {"balance": node.rpc("getbalance"), "immature": info["immature_balance"], "txcount": info["txcount"]}


def history(node):
    return sorted((t["txid"], t["category"], t.get("address"), t["amount"], t.get("vout"))
                  for t in node.rpc("listtransactions", ["*", 10000]))


def used_wallet(ctx):
    """W1, stopped after the payments, change and blocks; (node, its words, its seed); None when
    the chain cannot be had."""
    chain = fork_chain(ctx)
    if chain is None:
        return None
    w1 = chain.add_node(ctx)
    w1.start(QUIET)
    # Index 0 is the wallet's default key.
    for _ in range(max(RECEIPTS)):
        w1.rpc("getnewaddress")
    by_index = {index: a for a, (chain_index, index) in key_paths(ctx, w1, "handed").items() if chain_index == 0}
    check(all(i in by_index for i in RECEIPTS), "the receiving indexes handed out: %r" % sorted(by_index))
    info = w1.rpc("dumphdinfo")
    w1.stop()

    # The funds come from another wallet of the data directory: W1 holds derived keys only.
    holder = read_test_keys()["lockholder"][0]
    w1.start(QUIET + ["-wallet=funder.dat"])
    w1.rpc("importprivkey", [holder.wif, "lockholder", True], timeout=IMPORT_TIMEOUT)
    finish_sync(w1)
    back = w1.rpc("getnewaddress")
    for n, index in enumerate(RECEIPTS):
        w1.rpc("sendtoaddress", [by_index[index], 10 + n])
        w1.rpc("generate", [1])
    w1.stop()

    w1.start(QUIET)
    finish_sync(w1)
    for _ in range(SENDS):
        w1.rpc("sendtoaddress", [back, 1])
        w1.rpc("generate", [1])
        for _ in range(CHANGE_GAP):
            w1.rpc("getrawchangeaddress")
    w1.rpc("generate", [MINED])
    paths = key_paths(ctx, w1, "paid")
    # Each send spent the change before it: the last change is left, past the pool.
    held = sorted(paths[c["address"]] for c in w1.rpc("listunspent", [0]) if c["address"] in paths)
    change = [i for c, i in held if c == 1]
    check(change and change[-1] > POOL, "W1's change lies past the pool: %r" % held)
    w1.stop()
    words = ["mnemonic=" + info["mnemonic"]]
    if info["mnemonicpassphrase"]:
        words.append("mnemonicpassphrase=" + info["mnemonicpassphrase"])
    return w1, words, ["hdseed=" + info["hdseed"]]


def check_like(node, w1_state, w1_history, what):
    check_equal(state(node), w1_state, "%s: balance, immature balance and transaction count" % what)
    check_equal(history(node), w1_history, "%s: the listing" % what)


def killed_first_starts(ctx, w1, conf, span, w1_state, w1_history):
    """Kills (-9) the first start of a restore at fractions of span, each on a fresh copy, then
    starts it plainly: the wallet is whole."""
    kills = 0
    for k in range(KILLS):
        node = restored_node(ctx, w1, "killed.%d" % k, conf)
        node.start(QUIET, wait=False)
        began = time.monotonic()
        while node.process.poll() is None and time.monotonic() - began < span * (k + 1) / (KILLS + 1):
            time.sleep(0.01)
        ready = any("Done loading" in line for line in node.log_lines())
        node.process.kill()
        node.process.wait()
        node.kill()
        kills += not ready
        start_loaded(node, QUIET, "the restore killed at %d/%d of its first start" % (k + 1, KILLS + 1))
        check_like(node, w1_state, w1_history, "the start after a kill at %d/%d" % (k + 1, KILLS + 1))
        node.stop()
    check(kills > 0, "no kill fell inside the first start")


def test_a_restore_finds_the_coins_past_the_first_pool(ctx):
    made = used_wallet(ctx)
    if made is None:
        return
    w1, words, seed = made
    w1.start(QUIET)
    w1_state, w1_history = state(w1), history(w1)
    w1.stop()
    check(w1_state["immature"] > 0, "W1's mined coins are immature: %r" % w1_state)
    restored = []
    for name, conf in [("words", words), ("seed", seed)]:
        node = restored_node(ctx, w1, name, conf)
        began = time.monotonic()
        node.start(QUIET)
        span = time.monotonic() - began
        check_like(node, w1_state, w1_history, "from its %s, the first start" % name)
        node.stop()
        node.start(QUIET + ["-rescan"])
        check_like(node, w1_state, w1_history, "from its %s, a -rescan start" % name)
        node.stop()
        restored.append((name, node))
    killed_first_starts(ctx, w1, words, span, w1_state, w1_history)

    # Later, W1 spends shared coins and pays its next address; the restores take its block.
    w1.start(QUIET)
    finish_sync(w1)
    w1.rpc("sendtoaddress", [w1.rpc("getnewaddress"), 2])
    block = w1.rpc("getblock", [w1.rpc("generate", [1])[0], False])
    w1_state, w1_history = state(w1), history(w1)
    w1.stop()
    for name, node in restored:
        node.start(QUIET)
        check_equal(node.rpc("submitblock", [block]), None, "from its %s: W1's later block" % name)
        check_like(node, w1_state, w1_history, "from its %s, after W1's later payment" % name)
        node.stop()
    locked_restore_derives_at_its_unlock(w1, restored[0][1])


def locked_restore_derives_at_its_unlock(w1, node):
    """The restore from words, encrypted and locked, is paid 60 past its last used key (in its
    pool) and then 120 past it (past the pool it cannot refill); restarted, then unlocked, it
    shows W1's coins."""
    node.start(QUIET)
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    w1.start(QUIET)
    finish_sync(w1)
    blocks = []
    for amount in (3, 4):
        for _ in range(POOL * 3 // 5):
            address = w1.rpc("getnewaddress")
        w1.rpc("sendtoaddress", [address, amount])
        blocks.append(w1.rpc("getblock", [w1.rpc("generate", [1])[0], False]))
    w1_state, w1_history = state(w1), history(w1)
    w1.stop()
    node.start(QUIET)
    for block in blocks:
        check_equal(node.rpc("submitblock", [block]), None, "the locked restore: W1's block")
    check(state(node)["balance"] < w1_state["balance"], "the locked restore cannot see the payment past its pool")
    # It still owes the read, but its position moved on: the next start does not walk those blocks,
    # and a kill after that start loses nothing of what it owes.
    node.stop()
    offset = len(node.log_lines())
    node.start(QUIET)
    check(not any(line.startswith("Rescanning last") for line in node.log_lines()[offset:]),
          "the start scanned what only the unlock owes")
    node.kill()
    node.start(QUIET)
    # Killed again right after the unlock that topped the pool up: the next start reads on from
    # the owed block, locked.
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    node.kill()
    start_loaded(node, QUIET, "the restore killed after its unlock")
    check_like(node, w1_state, w1_history, "the locked restore, killed after its unlock")
    node.stop()
    node.start(QUIET)
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    wait_until("the unlocked restore shows W1's coins", lambda: state(node) == w1_state)
    check_like(node, w1_state, w1_history, "the locked restore, restarted and unlocked")
    node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="restores of the fork-era chain, each a rescan of it, are too slow under a sanitizer")
