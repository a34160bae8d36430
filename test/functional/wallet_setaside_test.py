#!/usr/bin/env python3
"""An encrypted wallet of plain keys (no HD chain) whose pool keys and a paid key have their
encrypted secrets damaged in the file. The unlock with the own passphrase sets them aside: they
leave the key pool, in the file too, and the pool is topped up; the warning names the address
already handed out and the coins waiting there; getnewaddress, a send's change and dumpwallet
work, and every address handed out after it is the wallet's own, before and after a restart.
importprivkey of a set-aside key replaces its record and holds over a restart. The warning of a
salvage stays beside the set-aside warning in getinfo's errors. Killed before each file call of
that unlock (every call with VESK_SWEEP_EVERY_CALL, a sample otherwise), a plain start opens with
the own passphrase, loses nothing and leaves no plain secret in any file."""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, logged, run_tests, skip_script  # noqa: E402
from wallet_calls_kill_test import wallet_files  # noqa: E402
from wallet_encrypt_kill_test import holders, secret_needles  # noqa: E402
from wallet_salvage_hdunlock_test import AT_UNLOCK, DERIVED, damaged_copy, pages_of_derived_keys, salvaged_pages  # noqa: E402
from wallet_salvage_hdunlock_test import PASSPHRASE as HD_PASSPHRASE, QUIET as HD_ARGS, wallet_state  # noqa: E402
from wallet_salvage_test import DUMP, record_type, records_of, salvage_warning, text  # noqa: E402
from wallet_salvage_used_test import LOAD, copy_with_page_zeroed, leaf_pages_with, write_records  # noqa: E402
from wallet_address_test import past_the_chain_wait  # noqa: E402
from walletutil import coinbase_address, dumped_wifs, files_under, make_used_wallet  # noqa: E402

PASSPHRASE = "amber kettle under snow"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
POOL = 20
ARGS = QUIET + ["-keypool=%d" % POOL]
# The set-aside warning's own log line: the unlock has taken the keys out of the pool by then.
SET_ASIDE = "were set aside (their records stay in the file, out of the key pool)"


# The suite's sample of the sweeps: a kill before every Nth file call (a start under a sanitizer
# takes seconds); VESK_SWEEP_EVERY_CALL=1 kills before each.
PLAIN_EVERY = {"none": 3, "address": 6, "thread": 6}
HD_EVERY = {"none": 6, "address": 12, "thread": 12}


def sample(ctx, every):
    return 1 if os.environ.get("VESK_SWEEP_EVERY_CALL") else every[ctx.sanitizer]


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def rewrite(node, records):
    path = wallet_path(node)
    os.remove(path)
    shutil.rmtree(os.path.join(node.chain_dir(), "database"), ignore_errors=True)
    write_records(path, records)


def pool_entries(records):
    """[(index, public key, internal)] of the pool records, by index."""
    out = []
    for k, v in records.items():
        if record_type(k) != "pool":
            continue
        size = v[12]
        out.append((int.from_bytes(k[5:13], "little"), v[13:13 + size], bool(v[13 + size])))
    return sorted(out)


def pubkey_of(node, address):
    return bytes.fromhex(node.rpc("validateaddress", [address])["pubkey"])


def plain_keys_wallet(ctx, damaged=("first", "second", "paid_pubkey"), pool=POOL):
    """A stopped node whose encrypted wallet holds plain keys only, 110 blocks mined to them,
    a key pool of pool keys; the damaged of its pool's first two receiving keys and its first
    block's key. What it holds and answered."""
    args = QUIET + ["-keypool=%d" % pool]
    if not (DUMP and LOAD):
        skip_script("db5.3-util is not installed")
    other = ctx.add_node().start(QUIET)
    seed_key = other.rpc("dumpprivkey", [other.rpc("getnewaddress")])
    other.stop()
    node = ctx.add_node().start(args)
    # A wallet that holds a plain key and no HD chain stays a wallet of plain keys.
    node.rpc("importprivkey", [seed_key, "", False])
    node.stop()
    # The chain's records and its keys' pool go.
    records = {k: v for k, v in records_of(wallet_path(node)).items()
               if record_type(k) not in ("hdchain", "hdpubkey", "pool", "defaultkey")}
    rewrite(node, records)
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
    node.start(args)
    check(node.rpc("getwalletinfo").get("hdchainid") in (None, ""), "a wallet without an HD chain")
    # A call's blocks pay one key: the first block's key is the one damaged, the rest stay spendable.
    paid = coinbase_address(node, node.rpc("generate", [1])[0])
    node.rpc("generate", [109])
    dump = os.path.join(ctx.tmpdir, "plain.dump")
    node.rpc("dumpwallet", [dump])
    wifs = dumped_wifs(dump)
    os.remove(dump)
    state = {"paid": paid, "paid_wif": node.rpc("dumpprivkey", [paid]), "wifs": wifs,
             "paid_pubkey": pubkey_of(node, paid),
             "paid_value": sum(u["amount"] for u in node.rpc("listunspent", [0, 9999999, [paid]]))}
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
    node.start(args)
    state["balance"] = node.rpc("getbalance")
    node.stop()
    records = records_of(wallet_path(node))
    external = [pub for _, pub, internal in pool_entries(records) if not internal]
    check(len(external) >= 2, "receiving keys in the pool")
    state["first"], state["second"] = external[0], external[1]
    for pub in (state[d] for d in damaged):
        key = text(b"ckey") + text(pub)
        check(key in records, "the encrypted key of %s is in the file" % pub.hex())
        value = bytearray(records[key])
        value[-1] ^= 0x5a
        records[key] = bytes(value)
    rewrite(node, records)
    return node, state


def check_own(node, addresses, what):
    for address in addresses:
        info = node.rpc("validateaddress", [address])
        check(info["ismine"], "%s: %s is the wallet's own" % (what, address))
        check(node.rpc("dumpprivkey", [address]), "%s: the key of %s" % (what, address))


def unlock(node):
    check_equal(node.rpc_call("walletpassphrase", [PASSPHRASE, 600])[1], None, "the own passphrase opens")


def test_set_aside_keys_leave_the_pool_and_every_later_address_is_the_wallets(ctx):
    node, state = plain_keys_wallet(ctx)
    node.start(ARGS)
    # Locked, the damage cannot show: the first pool key is handed out.
    handed = node.rpc("getnewaddress")
    check_equal(pubkey_of(node, handed), state["first"], "the locked wallet hands out its first pool key")
    unlock(node)
    after = [node.rpc("getnewaddress") for _ in range(3)]
    past_the_chain_wait(node)
    txid = node.rpc("sendtoaddress", [after[0], 1])
    change = [o["scriptPubKey"]["addresses"][0] for o in node.rpc("getrawtransaction", [txid, 1])["vout"]
              if o["scriptPubKey"]["addresses"][0] != after[0]]
    check_equal(len(change), 1, "the send has a change output")
    check_own(node, after + change, "after the unlock")
    dump = os.path.join(ctx.tmpdir, "after.dump")
    node.rpc("dumpwallet", [dump])
    with open(dump) as f:
        lines = f.read().splitlines()
    os.remove(dump)
    named = [l for l in lines if l.startswith("# Keys set aside")]
    check(len(named) == 1 and handed in named[0] and state["paid"] in named[0], "the dump names them: %r" % named)
    errors = node.rpc("getinfo")["errors"]
    check("3 keys of the wallet do not decrypt" in errors, "the count of keys set aside: %r" % errors)
    handed_part = errors.partition("already handed out")[2]
    check(handed in handed_part and state["paid"] in handed_part,
          "the addresses handed out are named as such: %r" % errors)
    check("VESK waits at the addresses set aside" in errors, "the coins waiting there: %r" % errors)
    check_equal(node.rpc("getwalletinfo")["keypoolsize"], POOL, "the pool topped up after the unlock")
    node.stop()
    pools = {pub for _, pub, _ in pool_entries(records_of(wallet_path(node)))}
    check(state["first"] not in pools and state["second"] not in pools, "the set-aside keys left the file's pool")

    # Locked after a restart, then unlocked: the pool hands out only keys that open.
    node.start(ARGS)
    locked = [node.rpc("getnewaddress") for _ in range(3)]
    unlock(node)
    check_own(node, locked + [node.rpc("getnewaddress")], "after a restart")
    node.stop()


def test_an_import_puts_a_set_aside_key_back_for_good(ctx):
    node, state = plain_keys_wallet(ctx)
    node.start(ARGS)
    unlock(node)
    check(state["paid"] in node.rpc("getinfo")["errors"], "the paid key is set aside")
    check_equal(node.rpc_call("importprivkey", [state["paid_wif"], "back"])[1], None, "the import of its secret")
    check_own(node, [state["paid"]], "imported")
    check(state["paid"] not in node.rpc("getinfo")["errors"], "no longer named as set aside")
    balance = node.rpc("getbalance")
    node.stop()
    node.start(ARGS)
    unlock(node)
    check_own(node, [state["paid"]], "imported, after a restart")
    check_equal(node.rpc("dumpprivkey", [state["paid"]]), state["paid_wif"], "its secret after a restart")
    check_equal(node.rpc("getbalance"), balance, "the balance with it after a restart")
    check_equal(node.rpc("getaccount", [state["paid"]]), "back", "its label")
    node.stop()


def test_a_salvage_warning_stays_beside_the_set_aside_warning(ctx):
    node, state = plain_keys_wallet(ctx, damaged=("paid_pubkey",))
    # A backup would give the salvage the key's good secret, which the unlock would take.
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
    node.start(ARGS + ["-salvagewallet"])
    salvaged = node.rpc("getinfo")["errors"]
    check("-salvagewallet kept only the key records" in salvaged, "the salvage's warning: %r" % salvaged)
    unlock(node)
    errors = node.rpc("getinfo")["errors"]
    check(salvaged in errors and "Warning: 1 key of the wallet does not decrypt with its master key and was set aside"
          in errors, "both warnings in getinfo's errors, the one key named as one: %r" % errors)
    node.stop()


def test_a_salvage_without_a_backup_names_the_keys_it_lost_by_their_key_dates(ctx):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    source, _ = make_used_wallet(ctx, keys=300, pool=300)
    source.start(QUIET)
    dump = os.path.join(ctx.tmpdir, "used.dump")
    source.rpc("dumpwallet", [dump])
    with open(dump) as f:
        addresses = re.findall(r"# addr=(\S+)", f.read())
    os.remove(dump)
    source.stop()
    shutil.rmtree(os.path.join(source.chain_dir(), "backups"))
    with open(wallet_path(source), "rb") as f:
        body = f.read()
    found, page = leaf_pages_with(body, text(b"key"))
    # A page of plain keys whose key dates lie on other pages.
    pages = [at for at in found if text(b"keymeta") not in body[at:at + page]]
    check(pages, "a leaf page of plain keys without key dates")
    node = copy_with_page_zeroed(ctx, source, pages[len(pages) // 2], page, "lost-keys")
    node.start(QUIET)
    _, said = salvage_warning(node, 0)
    lost = sorted(a for a in addresses if not node.rpc("validateaddress", [a])["ismine"])
    check(lost, "keys lost with the page")
    named = re.search(r"the key dates that survive name (\d+) keys? that (?:is|are) lost: ([^;.]*)", said)
    check(named, "the warning names the keys lost: %r" % said)
    check_equal((int(named.group(1)), sorted(named.group(2).split(", "))), (len(lost), lost), "the count and the addresses")
    node.stop()


def test_the_unlock_killed_before_each_file_call_loses_nothing(ctx):
    source, state = plain_keys_wallet(ctx)
    needles = secret_needles(state["wifs"])
    every = sample(ctx, PLAIN_EVERY)

    def during(node):
        node.wait_ready()
        node.rpc("walletpassphrase", [PASSPHRASE, 600])

    def after(node, what):
        node.start(ARGS)
        unlock(node)
        check_equal(node.rpc("getbalance"), state["balance"] - state["paid_value"], "%s: the balance of the keys that open" % what)
        check_own(node, [node.rpc("getnewaddress") for _ in range(2)], what)
        check(state["paid"] in node.rpc("getinfo")["errors"], "%s: the paid key named as set aside" % what)
        dump = os.path.join(ctx.tmpdir, "sweep.dump")
        node.rpc("dumpwallet", [dump])
        mine = dumped_wifs(dump)
        os.remove(dump)
        lost = sorted(set(state["wifs"]) - set(mine) - {state["paid_wif"]})
        check_equal(lost, [], "%s: keys lost" % what)
        node.stop()
        held = holders(files_under(node.chain_dir()), needles + secret_needles(mine))
        check_equal(held, {}, "%s: plain secrets in the files" % what)

    def watched(node):
        # The environment's log takes the unlock's writes before the file does.
        return wallet_files(node) + [os.path.join(os.path.realpath(node.chain_dir()), "database*")]

    calls = call_sweep(ctx, source.datadir, ARGS, watched, after, name="set-aside unlock", until=logged(SET_ASIDE),
                       during=during, every=every)
    check(any("database/" in line for line in calls), "the log's calls among those swept: %r" % calls)


def hd_wallet_due_to_derive_and_set_aside(ctx):
    """A stopped node whose encrypted HD wallet was salvaged without a backup: derived keys its
    first unlock derives again, and an imported key whose secret is damaged. Its state unlocked
    (the imported key's coins none), the imported address and the damaged wallet's secrets."""
    prepared, _, _, _, _ = salvaged_pages(ctx, True)
    other = ctx.add_node().start(QUIET)
    # Two: a key that decrypts proves the master key beside the damaged one.
    imported, whole = other.rpc("getnewaddress"), other.rpc("getnewaddress")
    wif, whole_wif = other.rpc("dumpprivkey", [imported]), other.rpc("dumpprivkey", [whole])
    other.stop()
    prepared.start(HD_ARGS)
    prepared.rpc("walletpassphrase", [HD_PASSPHRASE, 600])
    prepared.rpc("importprivkey", [wif, "imported", False])
    prepared.rpc("importprivkey", [whole_wif, "whole", False])
    pubkey = pubkey_of(prepared, imported)
    prepared.rpc("walletlock")
    state = wallet_state(ctx, prepared, True)
    prepared.stop()
    body, pages, page = pages_of_derived_keys(wallet_path(prepared))
    for at in pages:
        node = damaged_copy(ctx, prepared, "due_%d" % at, body, at, page)
        node.start(HD_ARGS)
        _, said = salvage_warning(node, 0)
        node.stop()
        if AT_UNLOCK.search(said):
            break
        shutil.rmtree(node.datadir)
    else:
        check(False, "a zeroed page of derived keys that only the unlock derives again")
    records = records_of(wallet_path(node))
    key = text(b"ckey") + text(pubkey)
    check(key in records, "the imported key's record")
    value = bytearray(records[key])
    value[-1] ^= 0x5a
    records[key] = bytes(value)
    rewrite(node, records)
    return node, state, imported, secret_needles([wif] + [w for w, _ in state["keys"]])


def test_the_unlock_that_derives_keys_again_and_sets_one_aside_killed_before_each_file_call(ctx):
    if not (DUMP and LOAD):
        skip_script("db5.3-util is not installed")
    source, state, imported, needles = hd_wallet_due_to_derive_and_set_aside(ctx)
    every = sample(ctx, HD_EVERY)

    def during(node):
        node.wait_ready()
        node.rpc("walletpassphrase", [HD_PASSPHRASE, 600])
        node.rpc("stop")

    def after(node, what):
        node.start(HD_ARGS)
        node.rpc("walletpassphrase", [HD_PASSPHRASE, 600])
        check(imported in node.rpc("getinfo")["errors"], "%s: the imported key named as set aside" % what)
        now = wallet_state(ctx, node, False)
        lost = sorted(a for _, a in state["keys"] - now["keys"] if a != "addr=" + imported)
        check_equal(lost, [], "%s: keys lost" % what)
        check_equal(now["balance"], state["balance"], "%s: the balance" % what)
        check_own(node, [node.rpc("getnewaddress") for _ in range(2)], what)
        node.stop()
        held = holders(files_under(node.chain_dir()), needles)
        check_equal(held, {}, "%s: plain secrets in the files" % what)

    def watched(node):
        return wallet_files(node) + [os.path.join(os.path.realpath(node.chain_dir()), "database*")]

    calls = call_sweep(ctx, source.datadir, HD_ARGS, watched, after, name="derive-again unlock",
                       until=logged("Shutdown: done"), during=during, every=every)
    check(any("database/" in line for line in calls), "the log's calls among those swept: %r" % calls)


if __name__ == "__main__":
    run_tests(globals())
