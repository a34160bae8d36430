#!/usr/bin/env python3
"""The block reward and payee checks on a mined regtest chain: 1,600 blocks through the budget
windows (from 1000) into the superblock era (from 1500), which a second node syncs; a template
block paying one zell more than the template allows is refused as "bad-cb-amount" with the
check's text; with the payment-enforcement spork on, a template looks for a masternode to pay;
and the payment votes' cache file "mnpayments.dat" written at shutdown, never over a damaged one."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey, fresh_chain_builder, header_bytes  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402
from walletutil import temporaries  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"]
KEY = TestKey(0x9a7e)
# The regtest spork key pair is a test key (see spork_test.py); never use it anywhere else.
REGTEST_SPORK_KEY = "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd"
SPORK_8 = "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"


def start(ctx, node=None, extra=()):
    node = node or ctx.add_node()
    node.start(QUIET + list(extra))
    builder = fresh_chain_builder(node, KEY, lambda m, p: call(node, m, p))
    return node, builder


def submit_overpaying(builder, tmpl):
    """submitblock's answer to a block on the template whose coinbase takes one zell more."""
    root, body = builder.build(tmpl, value=tmpl["coinbasevalue"] + 1)
    for nonce in range(200):
        header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], nonce)
        result, error = builder.rpc("submitblock", [(header + body).hex()])
        check(error is None, "submitblock: %r" % (error,))
        if result != "high-hash":
            return result
    check(False, "no nonce under 200 met the regtest target")


def test_reward_checks_through_the_eras(ctx):
    node, builder = start(ctx, extra=["-debug=gobject", "-sporkkey=" + REGTEST_SPORK_KEY, "-listenonion=0"])
    builder.mine(999)
    check_equal(node.rpc("getblockcount"), 999, "height before the budget windows")

    # Height 1000 opens a budget window; an unsynced node skips the budget value checks there.
    tmpl = builder.template()
    check_equal(tmpl["height"], 1000, "template height")
    since = len(node.log_lines())
    check_equal(submit_overpaying(builder, tmpl), None, "an unsynced node accepts a budget-window block by its value")
    node.wait_for_log(r"IsBlockValueValid -- WARNING: Skipping budget block value checks, accepting block", since=since)

    # Outside the window (1010) the reward binds.
    builder.mine(9)
    tmpl = builder.template()
    check_equal(tmpl["height"], 1010, "first height past the window")
    since = len(node.log_lines())
    check_equal(submit_overpaying(builder, tmpl), "bad-cb-amount", "a budget-era block outside its window")
    node.wait_for_log(r"ERROR: ConnectBlock\(VESK\): coinbase pays too much at height 1010 \(actual=%d vs limit=%d\), exceeded "
                      r"block reward, block is not in budget cycle window$" % (tmpl["coinbasevalue"] + 1, tmpl["coinbasevalue"]),
                      since=since)

    builder.mine(1600 - 1009)
    check_equal(node.rpc("getblockcount"), 1600, "height in the superblock era")
    tmpl = node.rpc("getblocktemplate")
    check_equal(tmpl["masternode"], {}, "no masternode payee without the enforcement spork")
    check_equal((tmpl["masternode_payments_enforced"], tmpl["superblocks_started"], tmpl["superblocks_enabled"]),
                (False, True, False), "the template's payment flags before the sporks")

    tmpl = builder.template()
    since = len(node.log_lines())
    check_equal(submit_overpaying(builder, tmpl), "bad-cb-amount", "one zell more than the template allows")
    node.wait_for_log(r"ERROR: ConnectBlock\(VESK\): coinbase pays too much at height 1601 \(actual=%d vs limit=%d\), exceeded "
                      r"block reward, only regular blocks are allowed at this height$" % (tmpl["coinbasevalue"] + 1,
                                                                                          tmpl["coinbasevalue"]),
                      since=since)
    check_equal(node.rpc("getblockcount"), 1600, "the refused block is not on the chain")
    builder.mine(1)
    check_equal(node.rpc("getblockcount"), 1601, "the template's own block is accepted")

    # A second node takes the whole chain through the same checks. It has no peers, so its
    # masternode sync stays where the first node's was: block 1000 is valid only to an unsynced
    # node, and one whose sync finished before it got there would refuse it.
    other = ctx.add_node().start(QUIET + ["-listen=0", "-listenonion=0"])
    for height in range(1, 1602):
        raw = node.rpc("getblock", [node.rpc("getblockhash", [height]), False])
        check_equal(other.rpc("submitblock", [raw]), None, "the second node's answer to block %d" % height)
    check_equal(other.rpc("getbestblockhash"), node.rpc("getbestblockhash"), "the second node's tip")
    other.stop()

    # With payment enforcement on, the template asks for the masternode to pay; none is known.
    check_equal(node.rpc("spork", [SPORK_8, 1]), "success", "signing the enforcement spork")
    check_equal(node.rpc("spork", ["active"])[SPORK_8], True, "enforcement active")
    # Before the sync has the payment votes a miner is told to wait; past that stage the
    # template goes on without a payee it cannot know.
    # The sync moves on by itself on a slow run: back to its start, it has not the votes.
    node.rpc("mnsync", ["reset"])
    result, error = builder.template_call()
    check(node.rpc("mnsync", ["status"])["AssetID"] <= 3, "the lone node has not synced the payment votes")
    check_equal(error, {"code": -10, "message": "Vesk Core is downloading masternode winners..."}, "template refused")
    while node.rpc("mnsync", ["status"])["AssetID"] <= 3:
        node.rpc("mnsync", ["next"])
    since = len(node.log_lines())
    tmpl = builder.template()
    node.wait_for_log(r"CMasternodePayments::FillBlockPayee -- Failed to detect masternode to pay$", since=since)
    check_equal(tmpl["masternode"], {}, "no masternode output without a payee")
    check_equal(tmpl["masternode_payments_enforced"], True, "the template says the enforcement spork is on")
    builder.mine(1)
    check_equal(node.rpc("getblockcount"), 1602, "an unsynced node takes a block without a masternode payment")
    builder.close()
    node.stop()


def test_payments_cache_file(ctx):
    node, builder = start(ctx)
    builder.close()
    node.stop()
    path = os.path.join(node.chain_dir(), "mnpayments.dat")
    check(os.path.exists(path), "mnpayments.dat written at shutdown")
    data = open(path, "rb").read()
    check_equal(len(data), 67, "an empty store's file: magic, network magic, two empty maps, checksum")
    check_equal(data[:29], b"\x1cmagicMasternodePaymentsCache", "magic text")
    check_equal(data[33:35], b"\x00\x00", "two empty maps")
    check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "owner-only file")
    check_equal(temporaries(node.chain_dir()), [], "temporaries left")

    # A file damaged while the node runs is never overwritten; the log says why.
    damaged = bytearray(data)
    damaged[12] ^= 0x01
    node, builder = start(ctx, node)
    builder.close()
    open(path, "wb").write(bytes(damaged))
    since = len(node.log_lines())
    node.stop()
    lines = node.log_lines()[since:]
    check(any("Read: Checksum mismatch, data corrupted" in line for line in lines), "checksum mismatch logged")
    check(any("Dump: File format is unknown or invalid, please fix it manually" in line for line in lines), "dump refused")
    check_equal(open(path, "rb").read(), bytes(damaged), "the damaged file is kept")

    # The next start, though its masternode list is empty, moves it aside, and the stop writes anew.
    node, builder = start(ctx, node)
    builder.close()
    node.stop()
    aside = [f for f in os.listdir(node.chain_dir()) if f.startswith("mnpayments.dat.") and f.endswith(".bad")]
    check_equal(len(aside), 1, "files moved aside")
    check_equal(open(os.path.join(node.chain_dir(), aside[0]), "rb").read(), bytes(damaged), "the file moved aside")
    check_equal(open(path, "rb").read(), data, "the file written at the stop")


if __name__ == "__main__":
    run_tests(globals())
