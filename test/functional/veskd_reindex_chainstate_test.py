#!/usr/bin/env python3
"""-reindex-chainstate on the fork-era chain with a candy past its tip: the node rebuilds its
chain state from the stored blocks and, with -stopafterblockimport, stops by itself with status
0; started again as usual it has the tip, the unspent outputs and the candy tables' answers it
had before. A rebuild killed after it wiped the coins, before it dropped the candy tables, is
finished by the next plain start."""

import errno
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from appchain_candy_test import (CANDY_AMOUNT, CANDY_MONTHS, FEE, coin_value, fork_chain, mine, output,  # noqa: E402
                                 payload, signed)
from forkchain import read_test_keys  # noqa: E402
from test_framework import check, check_equal, run_tests, strip_timestamp, testblocks, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
# The writer leaves the newest 19 blocks queued: this many more take the candy block into its tables.
BLOCKS_AFTER = 21
REBUILD_TIMEOUT = 600


def amount_at(node, height, address):
    """getaddressamountbyheight's answer, None while the tables have no total of the height."""
    result, error = node.rpc_call("getaddressamountbyheight", [height, address])
    return None if error is not None else result


def answers(node, candy_height, addresses):
    """The tip, the unspent outputs' hash and the candy tables' answers, once they have the candy."""
    for address in addresses:
        wait_until("the candy height's total", lambda: amount_at(node, candy_height, address) is not None,
                   timeout=120)
    return {
        "tip": node.rpc("getbestblockhash"),
        "utxo": node.rpc("gettxoutsetinfo")["hash_serialized"],
        "candy heights": node.rpc("getallcandyheight"),
        "amounts": [amount_at(node, candy_height, address) for address in addresses],
    }


def kill_after_the_wipe(node):
    """Starts a rebuild and kills it at the step after the databases' (the fee estimates), which
    comes before the candy tables': the estimates file is a pipe the start waits on."""
    pipe = os.path.join(node.chain_dir(), "fee_estimates.dat")
    if os.path.exists(pipe):
        os.remove(pipe)
    os.mkfifo(pipe)
    node.start(QUIET + ["-reindex-chainstate"], wait=False)
    deadline = time.monotonic() + REBUILD_TIMEOUT
    writer = None
    while writer is None:
        check(node.is_running(), "the rebuild ended before it read the fee estimates")
        check(time.monotonic() < deadline, "the rebuild did not reach the fee estimates")
        try:
            # Opens only once the node has the pipe open to read; the node then waits for bytes.
            writer = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            check(e.errno == errno.ENXIO, "opening the pipe: %s" % e)
            time.sleep(0.05)
    node.kill()
    os.close(writer)
    os.remove(pipe)
    check(any("Wiping LevelDB in" in line and line.rstrip().endswith("chainstate") for line in node.log_lines()),
          "the killed start did not wipe the chain state")


def test_a_chain_state_rebuild_ends_and_gives_the_same_answers(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    admin = read_test_keys()["appadmin"][0]
    asset = chain.manifest["asset"]
    candy_script = bytes.fromhex(testblocks(ctx, "candyaddress")[1])
    node = chain.add_node(ctx).start(QUIET)

    funds = (asset["txid"], 2)
    value = coin_value(node, *funds)
    put_hex = signed(node, [(asset["txid"], asset["vout"]), funds],
                     [output(CANDY_AMOUNT, candy_script,
                             payload(ctx, "putcandy", asset["assetId"], CANDY_AMOUNT, CANDY_MONTHS)),
                      output(asset["amount"] - CANDY_AMOUNT, admin.script,
                             payload(ctx, "change", asset["assetId"], asset["amount"] - CANDY_AMOUNT)),
                      output(value - FEE, admin.script)], admin)
    candy_height = mine(node, [put_hex])
    for _ in range(BLOCKS_AFTER):
        mine(node)
    # Once the chain state is on disk (gettxoutsetinfo writes it) the writer's next blocks drop the
    # kept changes of blocks 2,000 deep, as on a node that has run a while: the old tables cannot
    # be taken back block by block to the fork.
    node.rpc("gettxoutsetinfo")
    for _ in range(BLOCKS_AFTER):
        mine(node)
    # The admin holds coins at the candy height, a collateral address others.
    addresses = [admin.address, chain.outputs("collateral")[0]["address"]]
    before = answers(node, candy_height, addresses)
    check(before["amounts"][0]["amount"] > 0, "the admin's coins at the candy height: %r" % before["amounts"][0])
    node.stop()

    # The killed rebuild first: the kept candy changes it meets are the aged-out ones made above.
    # The resumed one meets the index entries of the blocks whose coins the wipe took.
    cases = [("a plain start after a rebuild killed past its wipe", kill_after_the_wipe, [], True),
             ("-reindex-chainstate", lambda n: None, ["-reindex-chainstate"], False)]
    for what, before_start, options, resumed in cases:
        before_start(node)
        offset = len(node.log_lines())
        node.start(QUIET + options + ["-stopafterblockimport"], wait=False)
        code = node.wait_exit(timeout=REBUILD_TIMEOUT)
        lines = [strip_timestamp(line) for line in node.log_lines()[offset:]]
        check(code == 0 and "Stopping after block import" in lines,
              "%s: exit code %d, last lines %r, stderr %r" % (what, code, lines[-6:], node.stderr_text()))
        # The index entries above the kept coins go back in one step, told in one line.
        taken = [line for line in lines if line.startswith("Taking back the index entries")]
        check(len(taken) <= 1, "%s: %d lines of index entries taken back, the first %r" % (what, len(taken), taken[:1]))
        if resumed:
            check(taken and re.match(r"Taking back the index entries of \d+ blocks at height \d+ and above", taken[0]),
                  "%s: the entries taken back are not told: %r" % (what, taken))
        node.start(QUIET)
        check_equal(answers(node, candy_height, addresses), before, "the node's answers after %s" % what)
        node.stop()


if __name__ == "__main__":
    # A rebuild of the 825,000-block chain.
    run_tests(globals(), skip_under_sanitizer="a rebuild of the fork-era chain is too slow under a sanitizer")
