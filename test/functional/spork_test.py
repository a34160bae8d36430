#!/usr/bin/env python3
"""Sporks between three real regtest nodes on loopback: the key holder signs a value with
vesk-cli, a connected peer takes it over, a node started later fetches it with "getsporks"
during its masternode sync and finishes that sync; a wrong key stops the start."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402

# The regtest spork key pair is a test key: its public half is the regtest default and its
# private half lives only here and in the unit tests. Never use it anywhere else.
REGTEST_SPORK_KEY = "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd"
# A valid regtest key that is not the spork key.
OTHER_KEY = "cQnAA6CzcHJwiWf39x3yHsoZ2cmXRVp1goRKe5ao5mKZw6ms8Kn3"

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
SPORK = "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"


def cli(ctx, node, *args):
    path = None
    for candidate in (os.path.join(ctx.bindir, "cli", "vesk-cli"), os.path.join(ctx.bindir, "vesk-cli")):
        if os.access(candidate, os.X_OK):
            path = candidate
    if path is None:
        raise TestFailure("no vesk-cli under %s" % ctx.bindir)
    p = subprocess.run([path, "-regtest", "-datadir=" + node.datadir, "-rpcport=%d" % node.rpcport] + list(args),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
    if p.returncode != 0:
        raise TestFailure("vesk-cli %s: code %d, %s" % (" ".join(args), p.returncode, p.stderr.strip()))
    return p.stdout.strip()


def test_spork_reaches_every_node(ctx):
    a = ctx.add_node().start(QUIET + ["-bind=127.0.0.1", "-sporkkey=" + REGTEST_SPORK_KEY])
    a.wait_rpc_ready()
    a.wait_for_log(r"CSporkManager::SetPrivKey -- Successfully initialized as spork signer")
    # The framework's vesk.conf keeps the default mode, which others may read.
    a.wait_for_log(r"vesk\.conf is readable by other users")
    target = "-connect=127.0.0.1:%d" % a.port
    b = ctx.add_node().start(QUIET + [target, "-listen=0"])
    b.wait_rpc_ready()
    wait_until("b connected to a", lambda: len(a.rpc("getpeerinfo")) == 1, 30)

    check_equal(a.rpc("spork", ["active"])[SPORK], False, "spork before signing")
    check_equal(cli(ctx, a, "spork", SPORK, "1"), "success", "signing answer")
    check_equal(a.rpc("spork", ["show"])[SPORK], 1, "signer's value")
    wait_until("b took the spork over", lambda: b.rpc("spork", ["active"])[SPORK] is True, 30)
    check_equal(b.rpc("spork", ["show"])[SPORK], 1, "b's value")

    c = ctx.add_node().start(QUIET + [target, "-listen=0", "-debug=mnsync"])
    c.wait_rpc_ready()
    wait_until("c's sync finished", lambda: c.rpc("mnsync", ["status"])["AssetID"] == 999, 60)
    check_equal(c.rpc("spork", ["show"])[SPORK], 1, "c's value")
    check(any("SPORK -- hash:" in line and " new" in line for line in c.log_lines()), "c did not log the new spork")

    for node in (a, b, c):
        check(not any(REGTEST_SPORK_KEY in line for line in node.log_lines()), "a log holds the spork key")
    # Only the key holder signs; the others answer "failure".
    check_equal(b.rpc("spork", [SPORK, 2]), "failure", "signing without the key")
    status = c.rpc("mnsync", ["status"])
    check_equal(list(status.keys()), ["AssetID", "AssetName", "AssetStartTime", "Attempt", "IsBlockchainSynced",
                                      "IsMasternodeListSynced", "IsWinnersListSynced", "IsSynced", "IsFailed"],
                "status keys")
    check_equal(status["AssetName"], "MASTERNODE_SYNC_FINISHED", "c's asset name")
    check_equal(c.rpc("mnsync", ["next"]), "sync updated to MASTERNODE_SYNC_FINISHED", "next from finished")
    check_equal(c.rpc("mnsync", ["reset"]), "success", "reset")
    check_equal(c.rpc("mnsync", ["status"])["AssetID"], 1, "asset after a reset")
    check_equal(c.rpc("mnsync", ["sideways"]), "failure", "unknown mnsync word")

    # The command's forms and refusals.
    shown = c.rpc("spork", ["show"])
    check_equal(len(shown), 14, "listed sporks")
    check("SPORK_105_TX_CLASS_MAX_VALUE" not in shown, "SPORK_105 is listed")
    check_equal(c.rpc("spork", ["SPORK_99_NONE", 1]), "Invalid spork name", "unknown name")
    check_equal(c.rpc("spork", ["SPORK_6_VPOS_ENABLED", 12345670]),
                "value less than or equal to 0 or greater than the total number of official master nodes",
                "VPOS count check")
    for params in ([], ["sideways"], [SPORK, 1, 2]):
        _, error = c.rpc_call("spork", params)
        check(error is not None and error["code"] == -1 and error["message"].startswith("spork <name> [<value>]"),
              "spork %r did not answer its help: %r" % (params, error))
    _, error = c.rpc_call("mnsync", [])
    check(error is not None and error["code"] == -1, "mnsync without a word")
    for node in (c, b, a):
        node.stop()


def test_wrong_spork_key_stops_the_start(ctx):
    node = ctx.add_node()
    code, _, err = ctx.run_veskd(node.args(QUIET + ["-sporkkey=" + OTHER_KEY, "-listen=0"]) [1:])
    check(code != 0, "veskd started with a wrong spork key")
    check("Unable to sign spork message, wrong key?" in err or
          any("Unable to sign spork message, wrong key?" in line for line in node.log_lines()),
          "no wrong-key error")
    check(not any(OTHER_KEY in line for line in node.log_lines()), "the log holds the key")


if __name__ == "__main__":
    run_tests(globals())
