#!/usr/bin/env python3
"""A wallet killed (-9) while it runs, then a start refused before the wallet loads (its RPC port
held by another program, or "Error loading block database" for a block file gone, and the
-reindex that follows once it is back), then a plain start: the wallet file passes the start's
check as it is (no salvage, no damaged copy beside it) with the same keys, HD chain and balance.
A wallet whose log was removed after its recovery without the file being detached (as a refused
start of an earlier release left it) is read as it is too. An encrypted wallet with an imported
key keeps all of that under kills every few tens of milliseconds over whole starts, plain,
refused and of such a file, and over ten starts after them."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import HeldPort, check, check_equal, run_tests, skip_script, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-listenonion=0"]
PASSPHRASE = "correct horse"
SALVAGE_LINES = ("failed the check", "was damaged and has been rebuilt")
RECOVER = shutil.which("db5.3_recover")
# Ten of their coinbases mature.
BLOCKS = 110


def start_held(node, extra):
    """A start whose RPC port another program holds, for as long as the holder is open."""
    node.wait_ports_free()
    holder = HeldPort(node.rpcport)
    # The held port is the point: the start must not wait for it.
    node.wait_ports_free = lambda: None
    try:
        node.start(extra, wait=False)
    except BaseException:
        holder.__exit__()
        raise
    finally:
        del node.wait_ports_free
    return holder


def refused_by_held_port(node):
    with start_held(node, QUIET):
        check(node.wait_exit() != 0, "the start with its RPC port held was refused")
    check("Cannot listen for RPC on" in node.stderr_text(), "the refusal's reason: %r" % node.stderr_text())
    return []


def refused_by_lost_block_file(node, then_reindex):
    """The first block file moved away: the block database does not load. Put back, the next start
    is a -reindex when then_reindex, as the refusal asks."""
    blocks = os.path.join(node.chain_dir(), "blocks")
    shutil.move(os.path.join(blocks, "blk00000.dat"), os.path.join(blocks, "blk00000.dat.away"))
    node.start(QUIET, wait=False)
    check(node.wait_exit() != 0, "the start without its block file was refused")
    check(any("Error loading block database" in l for l in node.log_lines()[node.log_offset:]),
          "the refusal's reason: %r" % node.log_lines()[node.log_offset:][-5:])
    shutil.move(os.path.join(blocks, "blk00000.dat.away"), os.path.join(blocks, "blk00000.dat"))
    return ["-reindex"] if then_reindex else []


def log_removed_after_recovery(node):
    """What a refused start of an earlier release left of a killed wallet: the log applied to the
    file by a recovery, then removed with the file still dated in it."""
    if RECOVER is None:
        skip_script("db5.3-util is not installed")
    chain = node.chain_dir()
    config = os.path.join(chain, "DB_CONFIG")
    with open(config, "w") as f:
        f.write("set_lg_dir database\n")
    done = subprocess.run([RECOVER, "-h", chain], capture_output=True, timeout=60)
    check(done.returncode == 0, "the recovery: %r" % done.stderr)
    os.remove(config)
    for name in os.listdir(chain):
        if name.startswith("__db."):
            os.remove(os.path.join(chain, name))
    shutil.rmtree(os.path.join(chain, "database"))


def wallet_state(node, addresses, encrypted):
    # A node killed before its chain state was written answers while it connects its stored blocks
    # again: the balances are read at the tip.
    wait_until("the chain back at its tip", lambda: node.rpc("getblockcount") == BLOCKS)
    if encrypted:
        info = node.rpc("getwalletinfo")
        check("unlocked_for" in info, "the wallet is not encrypted any more: %r" % info)
        if info["unlocked_for"] != "all":
            node.rpc("walletpassphrase", [PASSPHRASE, 600])
    info = node.rpc("getwalletinfo")
    return {
        "keys": [node.rpc("dumpprivkey", [a]) for a in addresses],
        "hdchainid": info.get("hdchainid"),
        "balance": info["balance"],
        "immature": info["immature_balance"],
        "txcount": info["txcount"],
    }


def check_no_salvage(node, what):
    lines = [l for l in node.log_lines()[node.log_offset:] if any(s in l for s in SALVAGE_LINES)]
    check(not lines, "%s: the start salvaged the wallet: %r" % (what, lines))
    # A file read as it is after its log was removed is kept as found first: no damaged copy.
    as_found = re.findall(r"Keeping wallet\.dat as found as (\S+) ", "\n".join(node.log_lines()))
    kept = [n for n in os.listdir(node.chain_dir()) if n.endswith(".bak") and n not in as_found]
    check_equal(kept, [], "%s: damaged copies beside the wallet" % what)


def killed_wallet(ctx, encrypted=False):
    """A node with blocks, three new addresses (and, encrypted, an imported key), killed while it
    runs right after its last change; its addresses and its wallet's state."""
    node = ctx.add_node().start(QUIET)
    addresses = []
    if encrypted:
        other = ctx.add_node().start(QUIET)
        imported = other.rpc("getnewaddress")
        secret = other.rpc("dumpprivkey", [imported])
        other.stop()
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
        node.start(QUIET)
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
        node.rpc("importprivkey", [secret, "imported", False])
        addresses.append(imported)
    node.rpc("generate", [BLOCKS])
    addresses += [node.rpc("getnewaddress") for _ in range(3)]
    state = wallet_state(node, addresses, encrypted)
    check(state["balance"] > 0, "the wallet holds mature coins: %r" % state)
    node.kill()
    return node, addresses, state


# (what refuses the start, the refusal: it answers the options of the start after it)
REFUSALS = [
    ("its RPC port held", refused_by_held_port),
    ("a block file gone, then -reindex", lambda node: refused_by_lost_block_file(node, True)),
    ("a block file gone, then a plain start", lambda node: refused_by_lost_block_file(node, False)),
]


def test_a_killed_wallet_passes_the_check_after_a_refused_start(ctx):
    for what, refuse in REFUSALS:
        node, addresses, state = killed_wallet(ctx)
        after = refuse(node)
        node.start(QUIET + after)
        check_no_salvage(node, what)
        if after:
            node.wait_for_log("Reindexing finished")
        check_equal(wallet_state(node, addresses, False), state, "%s: the wallet after the start" % what)
        node.stop()
        node.start(QUIET)
        check_no_salvage(node, what + ", the start after")
        node.stop()


def test_a_sound_wallet_whose_log_was_removed_after_its_recovery_is_read_as_it_is(ctx):
    node, addresses, state = killed_wallet(ctx)
    log_removed_after_recovery(node)
    node.start(QUIET)
    check_no_salvage(node, "the log removed")
    check(any("is sound, its pages dated in a log that is gone" in l for l in node.log_lines()[node.log_offset:]),
          "the start did not say it read the file as it is")
    check_equal(wallet_state(node, addresses, False), state, "the wallet whose log was removed")
    node.stop()


def test_under_kills_over_whole_starts_the_encrypted_wallet_stays_whole(ctx):
    """Each round makes a change and kills the node at once, leaves the file dated in its log
    (or in a log removed after its recovery), and kills the next start, plain or refused, at a
    later moment each round; the start after it finds every change of the rounds before."""
    if RECOVER is None:
        skip_script("db5.3-util is not installed")
    node, addresses, state = killed_wallet(ctx, encrypted=True)
    started = time.monotonic()
    node.start(QUIET)
    whole_start = time.monotonic() - started
    node.kill()
    first_line = len(node.log_lines())
    kills = 0
    delay = 0.0
    last = "the start after the first kill"
    while delay < whole_start + 0.1:
        for kind in ("plain", "refused", "log removed"):
            node.start(QUIET)
            check_equal(wallet_state(node, addresses, True), state, last)
            last = "the start after a %s start killed after %.3f s" % (kind, delay)
            addresses.append(node.rpc("getnewaddress"))
            state = wallet_state(node, addresses, True)
            node.kill()
            if kind == "log removed":
                log_removed_after_recovery(node)
            if kind == "refused":
                with start_held(node, QUIET):
                    time.sleep(delay)
                    node.kill()
            else:
                node.start(QUIET, wait=False)
                time.sleep(delay)
                node.kill()
            kills += 1
        delay += 0.02
    salvaged = [l for l in node.log_lines()[first_line:] if any(s in l for s in SALVAGE_LINES)]
    check(not salvaged, "a start under the kills salvaged the wallet: %r" % salvaged)
    for start in range(10):
        node.start(QUIET)
        what = "start %d after %d kills" % (start + 1, kills)
        check_no_salvage(node, what)
        check_equal(wallet_state(node, addresses, True), state, what)
        if start % 2 == 0:
            node.kill()
        else:
            node.stop()


if __name__ == "__main__":
    run_tests(globals())
