#!/usr/bin/env python3
"""A mined payment to the wallet on the fork-era chain survives the ways of finding it again: the
balance is the same after a restart with -rescan and after one with -zapwallettxes=1, its "tx"
record holds the bytes getrawtransaction gives, and a node killed in the middle of such a rescan
rescans from the position it last wrote on its next start and ends with the same balance."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain_import_test import fork_chain  # noqa: E402
from test_framework import check, check_equal, run_tests, skip_script, wait_until  # noqa: E402
from wallet_tx_test import coinbase_output, five_coins_to, zells  # noqa: E402
from walletdb_file_test import dump_records  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
DUMP = shutil.which("db5.3_dump")
LOAD = shutil.which("db5.3_load")
ZELLS = 100000000
RESCAN_LINE = r"Rescanning last (\d+) blocks \(from block (\d+)\)"


def text(b):
    return bytes([len(b)]) + b


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def wallet_records(node):
    r = subprocess.run([DUMP, "-p", wallet_path(node)], capture_output=True, timeout=60)
    check_equal(r.returncode, 0, "db5.3_dump: %s" % r.stderr.decode(errors="replace"))
    return dump_records(r.stdout.decode())


def tx_record(node, txid):
    """The value of the wallet's "tx" record of txid: its key is the type, then the hash as stored."""
    return wallet_records(node).get(text(b"tx") + bytes.fromhex(txid)[::-1])


def paid_node(ctx, chain):
    """A node on a copy of the chain whose wallet holds a mined payment of 5 coins; it is stopped.
    Answers (node, txid, block hash, balance in zells)."""
    node = chain.add_node(ctx)
    node.start(QUIET)
    # A's own block gives the payee (a key of its wallet; from the protocol-v1 height on, pooled
    # transactions are mined).
    mined = node.rpc("generate", [1])[0]
    _, payee = coinbase_output(node, mined)
    before = zells(node.rpc("getinfo")["balance"])
    txid = node.rpc("sendrawtransaction", [five_coins_to(node, chain, payee)["hex"]])
    block = node.rpc("generate", [1])[0]
    check(txid in node.rpc("getblock", [block])["tx"], "the block holds the payment")
    balance = zells(node.rpc("getinfo")["balance"])
    check_equal(balance, before + 5 * ZELLS, "the balance once the payment is mined")
    raw = node.rpc("getrawtransaction", [txid])
    node.stop()
    return node, txid, block, raw, balance


def restart_balance(node, extra):
    """The balance after a start with the options; the node is stopped again. Answers the balance
    and the start's log lines."""
    node.start(QUIET + extra)
    lines = node.log_lines()[node.log_offset:]
    balance = zells(node.rpc("getinfo")["balance"])
    node.stop()
    return balance, lines


def test_rescan_and_zap_keep_the_balance_and_the_record(ctx):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    chain = fork_chain(ctx)
    if chain is None:
        return
    node, txid, block, raw, balance = paid_node(ctx, chain)

    def check_record(when):
        value = tx_record(node, txid)
        check(value is not None, "no tx record of %s %s" % (txid, when))
        tx = bytes.fromhex(raw)
        check_equal(value[:len(tx)].hex(), raw, "the record's transaction bytes %s" % when)
        check_equal(value[len(tx):len(tx) + 32][::-1].hex(), block, "the record's block %s" % when)

    check_record("after the payment")
    for extra, said in ((["-rescan"], RESCAN_LINE), (["-zapwallettxes=1"], r"Zapped [1-9]\d* wallet transactions")):
        after, lines = restart_balance(node, extra)
        check(any(re.search(said, line) for line in lines), "%s: no line %r" % (extra[0], said))
        check_equal(after, balance, "the balance after a restart with %s" % extra[0])
        check_record("after %s" % extra[0])


def watch_from_the_start(node):
    """Gives the stopped node's wallet a watched script, which has no birth time: from then on a
    rescan reads every block of the chain instead of skipping those older than the wallet's keys
    (all of this chain's blocks are)."""
    watch_from_the_start_file(wallet_path(node))


def watch_from_the_start_file(path):
    """The same on a wallet file that no node has open; the library's own tools rewrite it."""
    r = subprocess.run([DUMP, path], capture_output=True, timeout=60)
    check_equal(r.returncode, 0, "db5.3_dump: %s" % r.stderr.decode(errors="replace"))
    lines = r.stdout.decode().splitlines()
    end = lines.index("DATA=END")
    # A pay-to-key-hash script of a hash nobody has a key for.
    script = bytes.fromhex("76a914") + bytes(range(20)) + bytes.fromhex("88ac")
    lines[end:end] = [" " + (text(b"watchs") + text(script)).hex(), " " + b"1".hex()]
    rebuilt = path + ".new"
    r = subprocess.run([LOAD, rebuilt], input=("\n".join(lines) + "\n").encode(), capture_output=True, timeout=60)
    check_equal(r.returncode, 0, "db5.3_load: %s" % r.stderr.decode(errors="replace"))
    os.replace(rebuilt, path)


def test_a_kill_during_a_rescan_resumes_from_the_written_position(ctx):
    if not (DUMP and LOAD):
        skip_script("db5.3-util is not installed")
    chain = fork_chain(ctx)
    if chain is None:
        return
    node, txid, _, _, balance = paid_node(ctx, chain)
    watch_from_the_start(node)
    tip = chain.tip + 2
    for option in ("-rescan", "-zapwallettxes=1"):
        node.start(QUIET + [option], wait=False)
        line = node.wait_for_log(RESCAN_LINE, timeout=120)
        m = re.search(RESCAN_LINE, line)
        # The count takes in the first block and the tip.
        check_equal(int(m.group(1)) + int(m.group(2)) - 1, tip, "%s: the rescan's end" % option)
        # Some way into the rescan of the whole chain (which takes far longer), so that it has
        # written a position on the way.
        time.sleep(3)
        check(not any(" rescan " in l and "wallet transactions" in l for l in node.log_lines()[node.log_offset:]),
              "%s: the rescan was over before the kill" % option)
        node.kill()

        node.start(QUIET, wait=False)
        line = node.wait_for_log(RESCAN_LINE, timeout=120)
        m = re.search(RESCAN_LINE, line)
        count, start = int(m.group(1)), int(m.group(2))
        check_equal(count + start - 1, tip, "%s: the next start's rescan ends at the tip" % option)
        check(0 < start < tip, "%s: the next start goes on from a written position, not from %d" % (option, start))
        node.wait_ready()
        # The transaction comes back, and once only.
        wait_until("the rescan's end", lambda: node.rpc("getblockcount") == tip)
        check_equal(zells(node.rpc("getinfo")["balance"]), balance, "%s: the balance after the resumed rescan" % option)
        node.stop()
        check(tx_record(node, txid) is not None, "%s: the payment's record after the resumed rescan" % option)


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="it rescans the 825,348 blocks of the fork-era chain three times")
