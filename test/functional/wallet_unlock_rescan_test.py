#!/usr/bin/env python3
"""The unlock that derives lost keys of an encrypted HD chain again stores them and answers; their
rescan runs after it, on a thread of the wallet's own that takes the chain lock a step at a time.
On the fork-era chain a key of unknown age makes it read every block: polls are answered while it
runs, the balance and keys are the undamaged wallet's when it ends, and a stop in the middle is
clean and the next start goes on with it, as it does after a kill. A block it cannot read is passed over and named, and no
later start, in prune mode either, refuses to run for it."""

import os
import re
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import PRUNE_ARGS, WALLET_FILES, ForkChain, Skipped  # noqa: E402
from test_framework import check, check_equal, check_threads_ended, run_tests, skip_script, start_loaded, wait_until  # noqa: E402
from wallet_salvage_hdunlock_test import (AT_UNLOCK, DERIVED, PASSPHRASE, QUIET, check_whole, damaged_copy,  # noqa: E402
                                          pages_of_derived_keys, salvaged_pages, wallet_file, wallet_state)
from wallet_salvage_test import DUMP, VERIFY, run_lines, salvage_warning  # noqa: E402

RESUMED = re.compile(r"^Rescanning last (\d+) blocks \(from block (\d+)\)")
UNREAD = re.compile(r"could not read (\d+) blocks between heights (\d+) and (\d+)")
# In prune mode from the first start (it keeps no transaction index); the start's check of the
# last blocks would find the damaged one first.
PRUNED = QUIET + PRUNE_ARGS + ["-checkblocks=10"]


def rescan_height(node):
    return node.rpc("getwalletinfo").get("rescan_height")


def moved_from(node, began):
    """The rescan's next block, in a list, once it is no longer began (None when the rescan ended)."""
    height = rescan_height(node)
    return None if height == began else [height]


def damage_until_due(node, prepared_files, body, pages, page):
    """Zeroes one page of derived keys after another in the stopped node's wallet (its files put
    back from prepared_files first) until the salvaging start says keys come back at the unlock;
    the node is left running."""
    for at in pages:
        restore_wallet_files(node, prepared_files)
        with open(wallet_file(node), "wb") as f:
            f.write(body[:at] + bytes(page) + body[at + page:])
        offset = len(node.log_lines())
        node.start(QUIET)
        _, line = salvage_warning(node, offset)
        if AT_UNLOCK.search(line):
            return at
        node.stop()
    check(False, "no zeroed page loses keys only the unlock derives")


def save_wallet_files(node, where):
    os.makedirs(where)
    for name in WALLET_FILES:
        path = os.path.join(node.chain_dir(), name)
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(where, name))
        elif os.path.exists(path):
            shutil.copy2(path, os.path.join(where, name))
    return where


def restore_wallet_files(node, where):
    for name in os.listdir(node.chain_dir()):
        # The salvage's kept copies would complete the next salvage from themselves.
        if name in WALLET_FILES or name.startswith("wallet.") and name != "wallet.dat":
            path = os.path.join(node.chain_dir(), name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    for name in os.listdir(where):
        source = os.path.join(where, name)
        (shutil.copytree if os.path.isdir(source) else shutil.copy2)(source, os.path.join(node.chain_dir(), name))


def unlock_and_poll(node):
    """Unlocks on a thread of its own and polls getblockcount beside it until the rescan ends;
    the longest a poll waited during the call and after it, and how many polls were answered
    while the rescan ran after the call."""
    answer = {}

    def unlock():
        answer["result"] = node.rpc_call("walletpassphrase", [PASSPHRASE, 600], timeout=300)

    caller = threading.Thread(target=unlock)
    caller.start()
    longest = {"call": 0.0, "rescan": 0.0}
    during = 0
    while True:
        in_call = caller.is_alive()
        began = time.monotonic()
        node.rpc("getblockcount")
        waited = time.monotonic() - began
        # Answered while the unlock's rescan still had blocks to read.
        after = not in_call and rescan_height(node) is not None
        if not in_call and not after:
            break
        longest["call" if in_call else "rescan"] = max(longest["call" if in_call else "rescan"], waited)
        during += after
        time.sleep(0.05)
    caller.join()
    check_equal(answer["result"][1], None, "the unlock's error")
    return longest, during


def fork_era_wallet(ctx):
    """A stopped node on the fork-era chain whose encrypted HD wallet holds a key of unknown age
    (every block may pay it) and coinbases on its derived keys; its state, the saved files of its
    wallet, and its file's pages of derived keys."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        skip_script(str(e))
    node = chain.add_node(ctx).start(QUIET)
    node.rpc("importprivkey", [TestKey(0x5eed01).wif, "of unknown age", False])
    for i in range(3):
        node.rpc("getnewaddress", ["label %d" % i])
    for _ in range(30):
        node.rpc("generate", [1])
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    node.start(QUIET)
    state = wallet_state(ctx, node, True)
    node.stop()
    body, pages, page = pages_of_derived_keys(wallet_file(node))
    return node, state, save_wallet_files(node, os.path.join(ctx.tmpdir, "prepared")), body, pages, page


def test_the_unlock_rescans_beside_the_calls_and_a_stop_resumes_at_the_next_start(ctx):
    node, state, prepared, body, pages, page = fork_era_wallet(ctx)
    tip = None

    # The rescan runs to its end: the calls beside it are answered, and then the wallet is whole.
    at = damage_until_due(node, prepared, body, pages, page)
    tip = node.rpc("getblockcount")
    longest, during = unlock_and_poll(node)
    print("the longest getblockcount during walletpassphrase: %.3f s; during its rescan of %d blocks after it: "
          "%.3f s (%d polls)" % (longest["call"], tip, longest["rescan"], during))
    check(during > 0, "no poll was answered while the unlock's rescan still ran")
    node.rpc("walletlock")
    check_whole(ctx, node, state, "page at %d zeroed, the rescan ended" % at, True)
    node.stop()
    check_threads_ended(node)

    # The same damage again, and a stop while the rescan reads: the next start goes on from its position.
    damage_until_due(node, prepared, body, pages, page)
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    began = rescan_height(node)
    # A stop before the thread's first step rightly resumes where the rescan began: wait for a step.
    left = wait_until("the unlock's rescan reads a step of blocks", lambda: moved_from(node, began), interval=0.01)[0]
    check(left is not None and left < tip, "the unlock answered before its rescan reached the tip: %r" % left)
    offset = len(node.log_lines())
    node.stop()
    check_threads_ended(node)
    check(any("rescan for the keys derived again stopped before the tip" in line for line in run_lines(node, offset)),
          "the stop did not end the rescan in the middle")
    offset = len(node.log_lines())
    node.start(QUIET)
    resumed = [RESUMED.match(line) for line in run_lines(node, offset)]
    resumed = [int(m.group(2)) for m in resumed if m]
    check(resumed and began < left <= resumed[0] <= tip,
          "the start did not go on from the stopped rescan's position (began at %r, seen at %d): %r" % (began, left, resumed))
    check_whole(ctx, node, state, "page at %d zeroed, the rescan stopped and resumed" % at, True)
    node.stop()

    # A kill while it reads: the next start scans from the last position written, at most the
    # unlock's own.
    damage_until_due(node, prepared, body, pages, page)
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    check(rescan_height(node) is not None, "the rescan runs after the unlock answered")
    node.kill()
    offset = len(node.log_lines())
    node.start(QUIET)
    check([m for m in (RESUMED.match(line) for line in run_lines(node, offset)) if m],
          "the start after the kill did not rescan")
    check_whole(ctx, node, state, "page at %d zeroed, the rescan killed" % at, True)
    node.stop()


def test_a_block_the_rescan_cannot_read_is_named_and_no_start_refuses(ctx):
    prepared, state, body, pages, page = salvaged_pages(ctx, True, PRUNED)
    for at in pages:
        node = damaged_copy(ctx, prepared, "unread_%d" % at, body, at, page)
        offset = len(node.log_lines())
        node.start(PRUNED)
        if AT_UNLOCK.search(salvage_warning(node, offset)[1]):
            break
        node.stop()
    else:
        check(False, "no zeroed page loses keys only the unlock derives")
    height = 60
    header = bytes.fromhex(node.rpc("getblockheader", [node.rpc("getblockhash", [height]), False]))
    node.stop()
    # Its header changed on disk: the block no longer reads as the one the chain holds.
    blocks = os.path.join(node.chain_dir(), "blocks", "blk00000.dat")
    with open(blocks, "rb") as f:
        data = f.read()
    where = data.find(header)
    check(where > 0 and data.find(header, where + 1) < 0, "the block's header is in the block file once")
    with open(blocks, "wb") as f:
        f.write(data[:where + 4] + bytes(b ^ 0xff for b in data[where + 4:where + 8]) + data[where + 8:])

    offset = len(node.log_lines())
    node.start(PRUNED)
    node.rpc("walletpassphrase", [PASSPHRASE, 600])
    wait_until("the unlock's rescan ends", lambda: rescan_height(node) is None)
    check(any(DERIVED.search(line) for line in run_lines(node, offset)), "the unlock derived the lost keys again")
    errors = node.rpc("getinfo")["errors"]
    check_equal([m.groups() for m in UNREAD.finditer(errors)], [("1", str(height), str(height))],
                "the blocks the warning names: %r" % errors)
    check(UNREAD.search("\n".join(run_lines(node, offset))), "the warning is in the log")
    node.rpc("walletlock")
    node.stop()

    # No later start refuses for the block the rescan passed over.
    for i in range(2):
        start_loaded(node, PRUNED, "start %d after the unlock's rescan over an unread block" % (i + 1))
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
        keys = wallet_state(ctx, node, False)["keys"]
        check(state["keys"] <= keys, "%d keys of the undamaged wallet are missing" % len(state["keys"] - keys))
        node.rpc("walletlock")
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
