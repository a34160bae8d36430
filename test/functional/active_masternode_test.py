#!/usr/bin/env python3
"""The local masternode and masternode.conf on regtest: the start-up refusals of -masternode, the
template a missing masternode.conf is created with (owner-only), the refusal of a bad line and the
warning for a file others can read; and a -masternode node whose state step (run when the sync
finishes) refuses the main network's port, then passes its address and inbound checks and waits
for its list entry; on the fork-era chain, with its entry in the list's cache file, it starts
("Masternode successfully started") and keeps ten minutes between pings."""

import hashlib
import os
import stat
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped, read_test_keys  # noqa: E402
from mnnetwork import finish_sync, fixture, masternode_key  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
TXID = "2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c"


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


def test_masternode_state_step(ctx):
    key = masternode_key(0)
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
    node.start(QUIET + ["-bind=127.0.0.4", "-masternode", "-masternodeprivkey=" + key.wif, "-externalip=127.0.0.4",
                        "-disablewallet"])
    since = finish_sync(node)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- Checking inbound connection to '127\.0\.0\.4:%d'$" % node.port,
                      since=since)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- INITIAL: Wallet not available$", since=since)
    node.wait_for_log(r"CActiveMasternode::ManageStateRemote -- NOT_CAPABLE: Masternode not in masternode list$", since=since)
    node.stop()

    # With a wallet that holds no collateral it is asked, and found short of one; the type stays REMOTE.
    node.start(QUIET + ["-bind=127.0.0.4", "-masternode", "-masternodeprivkey=" + key.wif, "-externalip=127.0.0.4"])
    since = finish_sync(node)
    node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- INITIAL: Wallet balance is < 1000 VESK$", since=since)
    node.wait_for_log(r"CActiveMasternode::ManageStateRemote -- NOT_CAPABLE: Masternode not in masternode list$", since=since)
    node.stop()


def compact(n):
    return bytes([n]) if n < 253 else b"\xfd" + struct.pack("<H", n)


def blob(data):
    return compact(len(data)) + data


def cache_entry(mnb):
    """The list's cache form of the entry an announcement makes: its fields in the cache's order."""
    pos = 0

    def take(n):
        nonlocal pos
        part = mnb[pos:pos + n]
        pos += n
        return part

    def take_blob():
        return take(1 + mnb[pos])

    vin = take(36) + take_blob() + take(4)
    addr = take(18)
    pub_collateral, pub_masternode, sig = take_blob(), take_blob(), take_blob()
    sig_time, protocol = take(8), take(4)
    ping = mnb[pos:]
    zero64 = struct.pack("<q", 0)
    return (vin[:36], vin + addr + pub_collateral + pub_masternode + ping + sig + sig_time + zero64 * 3 + sig_time +
            struct.pack("<i", 0) + b"\x00" * 32 + struct.pack("<i", 0) + protocol + struct.pack("<ii", 0, 0) +
            b"\x01\x00" + compact(0))


def write_cache_with(path, outpoint, entry):
    """mncache.dat as the node wrote it for an empty list, with the one entry in its list."""
    data = open(path, "rb").read()
    head, body = data[:25], data[25:-32]
    version_len = 1 + body[0]
    check_equal(body[version_len], 0, "the written list is empty")
    body = body[:version_len] + compact(1) + outpoint + entry + body[version_len + 1:]
    framed = head + body
    open(path, "wb").write(framed + hashlib.sha256(hashlib.sha256(framed).digest()).digest())


def test_started_from_its_list_entry(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("skipped: %s" % e)
        return
    collateral_key = read_test_keys()["masternode"][0]
    collateral = chain.outputs("collateral")[0]
    masternode = masternode_key(0)
    node = chain.add_node(ctx)
    node.start(QUIET + ["-bind=127.0.0.5"])
    height = node.rpc("getblockcount")
    ping_block = node.rpc("getblockhash", [height - 12])
    node.stop()

    # Announced and pinged five minutes ago, from the address the node will find for itself.
    mnb = fixture(ctx, "announce", collateral["txid"], collateral["vout"], collateral_key.wif, masternode.wif,
                  "127.0.0.5:%d" % node.port, ping_block, int(time.time()) - 300)["mnb"]
    outpoint, entry = cache_entry(mnb)
    write_cache_with(os.path.join(node.chain_dir(), "mncache.dat"), outpoint, entry)

    node.start(QUIET + ["-bind=127.0.0.5", "-masternode", "-masternodeprivkey=" + masternode.wif, "-externalip=127.0.0.5",
                        "-debug=masternode"])
    node.wait_for_log(r"Masternodes: 1, ", since=node.log_offset)
    since = finish_sync(node)
    node.wait_for_log(r"CActiveMasternode::ManageStateRemote -- STARTED!$", since=since)
    node.wait_for_log(r"CActiveMasternode::SendMasternodePing -- Too early to send Masternode Ping$", since=since)
    # The maintenance thread's next step shows the started state.
    node.wait_for_log(r"CActiveMasternode::ManageState -- status = Masternode successfully started, type = REMOTE, "
                      r"pinger enabled = 1$", since=since, timeout=60)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
