#!/usr/bin/env python3
"""An HD wallet with no backup, paid on many of its derived keys, has one leaf page of derived
public keys zeroed, each such page in turn. Encrypted, its salvage cannot derive them (the seed is
locked): the warning says they come back at the first unlock, a start in between (with its
transactions zapped, every other time) keeps them due, the unlock derives every one again (as
many as the warning said) and rescans, the balance, coins and transactions are the undamaged
wallet's, and a later start has them without another unlock. The plain
twin derives them again at the salvage itself, as it did."""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script, wait_until  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, dumped_keys, run_lines, salvage_warning, text  # noqa: E402

PASSPHRASE = "lantern quarry"
# No backup to complete the file from: what the page held comes from the HD chain or not at all.
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=100", "-createwalletbackups=0"]
AT_UNLOCK = re.compile(r"; (\d+) keys of the encrypted HD chain whose records were lost come back at the wallet's "
                       r"first unlock")
DERIVED = re.compile(r"Derived again (\d+) keys of the HD chain whose records were lost")


def wallet_state(ctx, node, encrypted):
    if encrypted:
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
        wait_rescanned(node)
    state = {
        "balance": node.rpc("getbalance"),
        "immature": node.rpc("getwalletinfo")["immature_balance"],
        "txcount": node.rpc("getwalletinfo")["txcount"],
        "unspent": sorted((u["txid"], u["vout"]) for u in node.rpc("listunspent")),
        "keys": dumped_keys(ctx, node, "keys.txt"),
    }
    if encrypted:
        node.rpc("walletlock")
    return state


def wait_rescanned(node):
    """Until the rescan an unlock started beside its call has read to the tip."""
    wait_until("the unlock's rescan ends", lambda: "rescan_height" not in node.rpc("getwalletinfo"), timeout=300)


def make_hd_wallet(ctx, encrypted, args=QUIET):
    """A stopped node whose HD wallet holds 110 coinbases on as many derived keys, five labels and
    a full key pool, and its state unlocked."""
    node = ctx.add_node().start(args)
    for i in range(5):
        node.rpc("getnewaddress", ["label %d" % i])
    # One block a call: each coinbase on a key of its own, the keys of every page paid.
    for _ in range(110):
        node.rpc("generate", [1])
    if encrypted:
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
        node.start(args)
    state = wallet_state(ctx, node, encrypted)
    check(state["balance"] > 0 and len(state["unspent"]) > 5, "the wallet holds coins on many keys: %r" % state)
    node.stop()
    return node, state


def pages_of_derived_keys(path):
    """The file's bytes, and its leaf pages holding derived keys' records but for those holding the
    HD chain or the master key too: without either no salvage rebuilds the wallet."""
    with open(path, "rb") as f:
        body = f.read()
    page = int.from_bytes(body[20:24], "little")
    pages = []
    for at in range(page, len(body) - page + 1, page):
        chunk = body[at:at + page]
        if chunk[25] == 5 and text(b"hdpubkey") in chunk and not any(
                t in chunk for t in (text(b"hdchain"), text(b"chdchain"), text(b"mkey"))):
            pages.append(at)
    return body, pages, page


def wallet_file(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def damaged_copy(ctx, prepared, name, body, at, page):
    datadir = ctx.make_datadir(name)
    shutil.rmtree(datadir)
    shutil.copytree(prepared.datadir, datadir)
    node = ctx.add_node(datadir=datadir)
    with open(wallet_file(node), "wb") as f:
        f.write(body[:at] + bytes(page) + body[at + page:])
    return node


def check_whole(ctx, node, state, kind, encrypted):
    now = wallet_state(ctx, node, encrypted)
    lost = sorted(address for _, address in state["keys"] - now["keys"])
    wrong = ["%d keys the undamaged wallet held are missing: %r" % (len(lost), lost[:3])] if lost else []
    wrong += ["the %s is %r, undamaged %r" % (what, now[what], state[what])
              for what in ("balance", "immature", "txcount") if now[what] != state[what]]
    if now["unspent"] != state["unspent"]:
        wrong.append("%d unspent outputs, undamaged %d" % (len(now["unspent"]), len(state["unspent"])))
    check(not wrong, "%s: %s" % (kind, "; ".join(wrong)))


def salvaged_pages(ctx, encrypted, args=QUIET):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    prepared, state = make_hd_wallet(ctx, encrypted, args)
    body, pages, page = pages_of_derived_keys(wallet_file(prepared))
    check(len(pages) >= 5, "the derived keys fill several pages: %r" % pages)
    return prepared, state, body, pages, page


def test_encrypted_wallet_derives_its_lost_keys_again_at_the_first_unlock(ctx):
    prepared, state, body, pages, page = salvaged_pages(ctx, True)
    pages_due = zapped_paid = 0
    for i, at in enumerate(pages):
        # Every other time the start in between drops the transactions too: those of the lost
        # keys then come back only from the unlock's rescan.
        zap = ["-zapwallettxes=2"] if i % 2 else []
        kind = "page at %d zeroed%s" % (at, ", transactions zapped" if zap else "")
        node = damaged_copy(ctx, prepared, "encrypted_%d" % at, body, at, page)
        offset = len(node.log_lines())
        node.start(QUIET)
        _, line = salvage_warning(node, offset)
        due = AT_UNLOCK.search(line)
        # A page whose records a freed page still holds loses nothing.
        due = int(due.group(1)) if due else 0
        pages_due += due != 0
        check(not due or "from: keys on the damaged pages are lost" not in line,
              "%s: the warning calls the keys due at the unlock lost: %r" % (kind, line))
        node.stop()

        # A start between the salvage and the unlock: the file alone shows what is due.
        offset = len(node.log_lines())
        node.start(QUIET + zap)
        # A page of keys none of which a block paid loses no coinbase.
        if zap and due and node.rpc("getwalletinfo")["txcount"] < state["txcount"]:
            zapped_paid += 1
        node.rpc("walletpassphrase", [PASSPHRASE, 600])
        derived = [DERIVED.search(line) for line in run_lines(node, offset)]
        derived = [int(m.group(1)) for m in derived if m]
        check_equal(derived, [due] if due else [], "%s: the keys derived again at the unlock" % kind)
        node.rpc("walletlock")
        check_whole(ctx, node, state, kind + ", unlocked once", True)
        node.stop()

        # Written at the unlock: a start has them, its balance before any unlock too.
        offset = len(node.log_lines())
        node.start(QUIET)
        check_equal(node.rpc("getbalance"), state["balance"], "%s, started again: the balance while locked" % kind)
        check_whole(ctx, node, state, kind + ", started again", True)
        check(not any(DERIVED.search(line) for line in run_lines(node, offset)),
              "%s, started again: nothing was left to derive at the next unlock" % kind)
        node.stop()
    check(pages_due >= len(pages) // 2, "most pages lose keys only an unlock derives: %d of %d" % (pages_due, len(pages)))
    check(zapped_paid > 0, "a page whose keys were paid lost their coinbases with the transactions zapped")


def test_plain_wallet_derives_its_lost_keys_again_at_the_salvage(ctx):
    prepared, state, body, pages, page = salvaged_pages(ctx, False)
    for at in pages:
        kind = "plain, page at %d zeroed" % at
        node = damaged_copy(ctx, prepared, "plain_%d" % at, body, at, page)
        offset = len(node.log_lines())
        node.start(QUIET)
        _, line = salvage_warning(node, offset)
        check(not AT_UNLOCK.search(line), "%s: a plain wallet has nothing due at an unlock: %r" % (kind, line))
        check_whole(ctx, node, state, kind, False)
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
