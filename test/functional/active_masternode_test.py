#!/usr/bin/env python3
"""The local masternode and masternode.conf on regtest: the start-up refusals of -masternode, the
template a missing masternode.conf is created with (owner-only), the refusal of a bad line and the
warning for a file others can read; and a -masternode node whose state step (run when the sync
finishes) refuses the main network's port, then passes its address and inbound checks and waits
for its list entry."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
TXID = "2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c"


def masternode_key():
    return read_test_keys()["masternode"][0]


def test_start_refusals(ctx):
    node = ctx.add_node()
    cases = [
        (["-masternode", "-litemode"], "You can not start a masternode in litemode"),
        (["-masternode"], "You must specify a masternodeprivkey in the configuration. Please see documentation for help."),
        (["-masternode", "-masternodeprivkey=notakey"], "Invalid masternodeprivkey. Please see documenation."),
    ]
    for extra, text in cases:
        code, _, err = ctx.run_veskd(node.args(QUIET + ["-bind=127.0.0.1"] + extra)[1:])
        check(code != 0, "%s: refused" % extra)
        check(text in err, "%s: %r in %r" % (extra, text, err))
        check("notakey" not in err, "the key text is not repeated")


def test_masternode_conf(ctx):
    node = ctx.add_node()
    node.start(QUIET + ["-bind=127.0.0.1"])
    node.stop()
    path = os.path.join(node.chain_dir(), "masternode.conf")
    lines = open(path).read().splitlines()
    check_equal(len(lines), 3, "template lines")
    check(all(line.startswith("# ") for line in lines), "every template line is a comment")
    check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "owner-only template")
    check(any("Using masternode config file %s" % path in line for line in node.log_lines()), "path logged")

    with open(path, "a") as f:
        f.write("mn1 127.0.0.2:5555 key %s\n" % TXID)
    code, _, err = ctx.run_veskd(node.args(QUIET + ["-bind=127.0.0.1"])[1:])
    check(code != 0, "a line of four words stops the start")
    check_equal(err.strip(), "Error reading masternode configuration file: Could not parse masternode.conf\nLine: 4\n"
                "\"mn1 127.0.0.2:5555 key %s\"" % TXID, "the refusal")

    with open(path, "w") as f:
        f.write("mn1 127.0.0.2:5555 key %s 0\n" % TXID)
    code, _, err = ctx.run_veskd(node.args(QUIET + ["-bind=127.0.0.1"])[1:])
    check(code != 0, "the main port on regtest stops the start")
    check(err.strip().endswith("(5555 could be used only on mainnet)"), "the port refusal: %r" % err)

    with open(path, "w") as f:
        f.write("mn1 127.0.0.2:15555 key %s 0\n" % TXID)
    os.chmod(path, 0o644)
    node.start(QUIET + ["-bind=127.0.0.1"])
    node.stop()
    check(any("can be read by other users" in line for line in node.log_lines()), "warning for a readable file")


def finish_sync(node):
    since = len(node.log_lines())
    while node.rpc("mnsync", ["status"])["AssetID"] != 999:
        node.rpc("mnsync", ["next"])
    return since


def test_masternode_state_step(ctx):
    key = masternode_key()
    node = ctx.add_node()
    # The external address names the main network's port: refused on regtest.
    node.start(QUIET + ["-bind=127.0.0.4", "-masternode", "-masternodeprivkey=" + key.wif, "-externalip=127.0.0.4:5555"])
    check(any("pubKeyMasternode: %s" % key.address in line for line in node.log_lines()), "the key's address logged")
    check(not any(key.wif in line for line in node.log_lines()), "the secret never logged")
    since = finish_sync(node)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- NOT_CAPABLE: Invalid port: 5555 - 5555 is only supported "
                      r"on mainnet\.$", since=since)
    node.stop()

    # Its own port: the inbound connection succeeds, the type becomes REMOTE without a wallet, and
    # the masternode waits for its announcement to reach the list.
    node.start(QUIET + ["-bind=127.0.0.4", "-masternode", "-masternodeprivkey=" + key.wif, "-externalip=127.0.0.4"])
    since = finish_sync(node)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- Checking inbound connection to '127\.0\.0\.4:%d'$" % node.port,
                      since=since)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- INITIAL: Wallet not available$", since=since)
    node.wait_for_log(r"CActiveMasternode::ManageStateRemote -- NOT_CAPABLE: Masternode not in masternode list$", since=since)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
