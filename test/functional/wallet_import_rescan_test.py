#!/usr/bin/env python3
"""Imports whose rescan must read the fork-era chain, on running nodes:
  - importaddress and importpubkey of the lock holder's address and key, with a rescan, on a wallet
    made after the coins: the watched coins show at once, as a -rescan start shows them;
  - an import over a block file cut in half (the tip's file is whole, so the start does not
    notice): the import answers that the rescan could not read its block, named, and that the
    coins may be incomplete; the stop that follows does not take the wallet's position past that
    block, so the next start refuses, naming it, and once the file is whole again a start reads
    on from the position and shows what an import on the whole chain shows."""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from wallet_import_kill_test import QUIET, source_datadir, unkilled, wallet_state  # noqa: E402
from walletutil import rpc_error  # noqa: E402

IMPORT_TIMEOUT = 600
START_TIMEOUT = 600
UNREAD = re.compile(r"The rescan stopped at block (\d+) \(([0-9a-f]{64})\): it cannot be read from disk \(pruned away "
                    r"or damaged\)\. The wallet's transactions and balance may be incomplete; restart with -reindex "
                    r"to get the blocks again$")


def watched(node):
    """The wallet's state with the count of its transactions that involve a watched script."""
    listed = node.rpc("listtransactions", ["*", 1000, 0, True])
    return dict(wallet_state(node), watched=len([t for t in listed if t.get("involvesWatchonly")]))


def watch_imports(key):
    return [("importaddress", [key.address, "watched", True]), ("importpubkey", [key.pubkey.hex(), "watched", True])]


def test_watched_imports_show_the_coins_at_once(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    # What a -rescan start finds for the watched address.
    node = chain.add_node(ctx)
    node.start(QUIET)
    node.rpc("importaddress", [key.address, "watched", False])
    node.stop()
    node.start(QUIET + ["-rescan"])
    expected = watched(node)
    node.stop()
    check(expected["watched"] > 0 and expected["balance"] > 0, "a -rescan start finds the watched coins: %r" % expected)
    for method, params in watch_imports(key):
        node = chain.add_node(ctx)
        node.start(QUIET)
        check_equal(node.rpc(method, params, timeout=IMPORT_TIMEOUT), None, method)
        check_equal(watched(node), expected, "%s with a rescan on a wallet made after the coins" % method)
        node.stop()


def cut_in_half(path):
    """Puts the first half of the block file in its place: the file itself is shared with the cache."""
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])
    return data


def test_an_import_over_an_unreadable_block_says_so_and_the_next_start_knows(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    source = source_datadir(ctx, chain, False)
    for method, params in [("importprivkey", [key.wif, "holder", True]), ("importaddress", [key.address, "w", True])]:
        whole, _ = unkilled(ctx, source, method, params, False)
        check(whole["balance"] > 0 and whole["txcount"] > 0, "%s on the whole chain finds the coins: %r" % (method, whole))
        datadir = os.path.join(ctx.tmpdir, "cut.%s" % method)
        shutil.copytree(source, datadir, symlinks=True)
        node = ctx.add_node(datadir=datadir, start_timeout=START_TIMEOUT)
        blocks = os.path.join(node.chain_dir(), "blocks")
        files = sorted(name for name in os.listdir(blocks) if re.match(r"blk\d{5}\.dat$", name))
        check(len(files) > 1, "the chain spans more than one block file: %r" % files)
        first = os.path.join(blocks, files[0])
        data = cut_in_half(first)
        node.start(QUIET)
        result, error = node.rpc_call(method, params, IMPORT_TIMEOUT)
        check(error is not None, "%s over a cut block file answered %r" % (method, result))
        check_equal(error["code"], -4, "%s over a cut block file: the code of %r" % (method, error["message"]))
        found = UNREAD.match(error["message"])
        check(found, "%s over a cut block file: %r" % (method, error["message"]))
        height, block_hash = int(found.group(1)), found.group(2)
        check_equal(node.rpc("getblockhash", [height]), block_hash, "the block the error names")
        check(0 < height < node.rpc("getblockcount"), "the unread block %d is inside the chain" % height)
        node.stop()

        # The stop wrote no position past the block: the next start rescans and meets it again.
        node.start(QUIET, wait=False)
        check(node.wait_exit(START_TIMEOUT) != 0, "%s: the start after the stop was refused" % method)
        check("cannot read block %d from disk" % height in node.stderr_text(),
              "%s: the refusal names block %d: %r" % (method, height, node.stderr_text()))

        os.remove(first)
        with open(first, "wb") as f:
            f.write(data)
        node.start(QUIET)
        check_equal(wallet_state(node), whole, "%s: the start once the block file is whole again" % method)
        node.stop()
        # Read past the block, the position is the tip's again: the next start rescans nothing.
        node.start(QUIET)
        check(not any("Rescanning last" in line for line in node.log_lines()[node.log_offset:]),
              "%s: a start after the rescan got past the block rescans again" % method)
        node.stop()
        shutil.rmtree(datadir, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="rescans of the fork-era chain are too slow under a sanitizer")
