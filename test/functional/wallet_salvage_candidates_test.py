#!/usr/bin/env python3
"""An HD wallet, encrypted and plain, holding an imported key that holds coins. Its file is
damaged: a page lost, the key's record in use misread (one byte of its secret changed) and the
good copy of that record left on another page's unused space, as a record that moved away leaves
it. Of the plain key the salvage keeps the copy that matches its public key. Of the encrypted one
it keeps both secrets, and the unlock with the own passphrase (or that of a passphrase change)
takes the one that decrypts, writes it as the key's record and erases the other. Either way the balance is whole, dumpprivkey gives
the key, and the file holds just the good record. Killed before each file call of that unlock
(every call with VESK_SWEEP_EVERY_CALL, a sample otherwise), a plain start opens with the own
passphrase, loses nothing and leaves no plain secret in any file."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from test_framework import call_sweep, check, check_equal, logged, run_tests, skip_script, sweep_sample  # noqa: E402
from wallet_calls_kill_test import wallet_files  # noqa: E402
from wallet_encrypt_kill_test import holders, secret_needles  # noqa: E402
from wallet_salvage_change_key_test import live_pages, with_stale_copy  # noqa: E402
from wallet_salvage_hdunlock_test import wait_rescanned  # noqa: E402
from wallet_salvage_identity_test import read_file, wallet_path, write_file  # noqa: E402
from wallet_salvage_test import DUMP, VERIFY, leaf_page_without, record_type, records_of, salvage_warning, text  # noqa: E402
from walletutil import dumped_wifs, files_under  # noqa: E402

PASSPHRASE = "copper lantern tide"
NEW_PASSPHRASE = "slate harbour wind"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=20", "-createwalletbackups=0"]
# The unlock's own log line once the chosen secret is the key's record.
CHOSEN = "its record now holds that one"
# The suite's sample of the sweep: a kill before every Nth file call.
EVERY = {"none": 3, "address": 6, "thread": 6}


def salvaged_with_a_misread_key(ctx, encrypted=True, good_copy="stale"):
    """A stopped node that salvaged its damaged file, and what the wallet held before. good_copy:
    where the key's good record is, on a page's unused space ("stale") or in a backup ("backup")."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    node = ctx.add_node().start(QUIET)
    key = TestKey(0x5ca1d)
    node.rpc("importprivkey", [key.wif, "imported", False])
    node.rpc("generate", [110])
    sent = node.rpc("sendtoaddress", [key.address, 50])
    node.rpc("generate", [1])
    dump = os.path.join(ctx.tmpdir, "before.dump")
    node.rpc("dumpwallet", [dump])
    wifs = dumped_wifs(dump)
    os.remove(dump)
    if encrypted:
        node.rpc("encryptwallet", [PASSPHRASE])
        node.wait_exit()
        # The start's backup, of the encrypted wallet, when it is to hold the good copy.
        node.start(QUIET[:-1] if good_copy == "backup" else QUIET)
    state = {"encrypted": encrypted, "address": key.address, "wif": key.wif, "needles": secret_needles(wifs + [key.wif]),
             "balance": node.rpc("getbalance"),
             "pubkey": bytes.fromhex(node.rpc("validateaddress", [key.address])["pubkey"])}
    check(sum(u["amount"] for u in node.rpc("listunspent", [0, 9999999, [key.address]])) == 50,
          "the imported key holds its coins")
    node.stop()

    body = read_file(wallet_path(node))
    record_key = text(b"ckey" if encrypted else b"key") + text(state["pubkey"])
    live, page = live_pages(body, record_key)
    check_equal(len(live), 1, "the pages holding the key's record")
    live_at, (key_item, value_item) = live[0]
    state["good"] = value_item[3:]
    # A page of coinbases is lost (the rescan finds them again): the start salvages the file.
    lost, _ = leaf_page_without(body, [b"key", b"hdchain", b"version", b"bestblock", bytes.fromhex(sent)[::-1]], text(b"tx"))
    check(lost != live_at and text(b"tx") in body[lost:lost + page], "a page of transactions lost, not the key's")
    if good_copy == "stale":
        body = with_stale_copy(body, page, (key_item, value_item), {live_at, lost})
    chunk = body[live_at:live_at + page]
    at = chunk.index(value_item) + len(value_item) - 1
    misread = bytearray(chunk)
    misread[at] ^= 0x5a
    body = body[:live_at] + bytes(misread) + body[live_at + page:]
    body = body[:lost] + bytes(page) + body[lost + page:]
    write_file(wallet_path(node), body)

    offset = len(node.log_lines())
    node.start(QUIET)
    salvage_warning(node, offset)
    node.stop()
    records = records_of(wallet_path(node))
    if not encrypted:
        # A plain secret shows which copy is the key's: the one that matches its public key.
        check_equal(records.get(record_key), state["good"], "the key's record")
        return node, state
    # Both secrets kept: the misread one as the key's record, the good one beside it.
    check(records.get(record_key) not in (None, state["good"]), "the misread record kept as the key's")
    candidates = [v for k, v in records.items() if record_type(k) == "ckeycand" and k.startswith(text(b"ckeycand") + text(state["pubkey"]))]
    check_equal(candidates, [state["good"]], "the other secret kept beside it")
    return node, state


def check_opens_whole(node, state, what, passphrase=PASSPHRASE):
    """The node started: the own passphrase opens it with the key and every coin."""
    if state["encrypted"]:
        node.rpc("walletpassphrase", [passphrase, 600])
    wait_rescanned(node)
    check(state["address"] not in node.rpc("getinfo")["errors"], "%s: the key is not set aside" % what)
    check_equal(node.rpc("dumpprivkey", [state["address"]]), state["wif"], "%s: the key dumpprivkey gives" % what)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % what)


def check_file_holds_the_good_record(node, state, what):
    records = records_of(wallet_path(node))
    record_key = text(b"ckey" if state["encrypted"] else b"key") + text(state["pubkey"])
    check_equal(records.get(record_key), state["good"], "%s: the key's record" % what)
    check_equal([k for k in records if record_type(k) == "ckeycand"], [], "%s: other secrets left in the file" % what)


def test_the_unlock_takes_the_good_copy_of_a_misread_key(ctx):
    for encrypted in (True, False):
        kind = "encrypted" if encrypted else "plain"
        node, state = salvaged_with_a_misread_key(ctx, encrypted)
        node.start(QUIET)
        check_opens_whole(node, state, "%s, after the salvage" % kind)
        node.stop()
        check_file_holds_the_good_record(node, state, "%s, after the unlock" % kind)
        node.start(QUIET)
        check_opens_whole(node, state, "%s, started again" % kind)
        node.stop()
        if encrypted:
            check_equal(holders(files_under(node.chain_dir()), state["needles"]), {}, "plain secrets in the files")


def test_the_unlock_takes_the_good_copy_a_backup_holds(ctx):
    node, state = salvaged_with_a_misread_key(ctx, good_copy="backup")
    node.start(QUIET)
    check_opens_whole(node, state, "after the salvage")
    node.stop()
    check_file_holds_the_good_record(node, state, "after the unlock")


def test_a_passphrase_change_as_the_first_unlock_keeps_the_good_copy(ctx):
    node, state = salvaged_with_a_misread_key(ctx)
    node.start(QUIET)
    node.rpc("walletpassphrasechange", [PASSPHRASE, NEW_PASSPHRASE])
    node.stop()
    check_file_holds_the_good_record(node, state, "after the change")
    node.start(QUIET)
    check_opens_whole(node, state, "under the new passphrase", NEW_PASSPHRASE)
    node.stop()
    check_equal(holders(files_under(node.chain_dir()), state["needles"]), {}, "plain secrets in the files")


def test_the_unlock_that_rewrites_the_record_killed_before_each_file_call_loses_nothing(ctx):
    source, state = salvaged_with_a_misread_key(ctx)
    every = sweep_sample(EVERY[ctx.sanitizer], 1)

    def during(node):
        node.wait_ready()
        node.rpc("walletpassphrase", [PASSPHRASE, 600])

    def after(node, what):
        node.start(QUIET)
        check_opens_whole(node, state, what)
        node.stop()
        check_file_holds_the_good_record(node, state, what)
        check_equal(holders(files_under(node.chain_dir()), state["needles"]), {}, "%s: plain secrets in the files" % what)

    def watched(node):
        # The environment's log takes the unlock's writes before the file does.
        return wallet_files(node) + [os.path.join(os.path.realpath(node.chain_dir()), "database*")]

    calls = call_sweep(ctx, source.datadir, QUIET, watched, after, name="candidate unlock", until=logged(CHOSEN),
                       during=during, every=every)
    check(any("database/" in line for line in calls), "the log's calls among those swept: %r" % calls)
    shutil.rmtree(source.datadir, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
