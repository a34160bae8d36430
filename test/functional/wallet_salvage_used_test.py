#!/usr/bin/env python3
"""Salvages of a used wallet (blocks, another wallet's keys imported, a refilled pool: older
versions of records on unused page space), plain and encrypted, with one leaf page of its key
records, key dates, derived keys or pool entries zeroed: the encrypted wallet opens with its own
passphrase, no key is lost, and neither the rebuilt file nor the copy kept of an encrypted one
holds a record of a type the wallet has none of, or a private key in the clear; so too after
each kill of the salvaging start of a page of encrypted keys, before its file calls (a sample of
them in CI, each by hand). A file whose
encryption's rebuild failed (plain keys on its freed pages) keeps none of them in any file of the
data directory once a damaged page of it is salvaged. An encrypted key whose record holds another
key's secret is set aside by the unlock with the right passphrase, named in the node's warning,
and left in the file; a wrong passphrase is still refused."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, run_tests, skip_script, sweep_share  # noqa: E402
from wallet_calls_kill_test import wallet_files  # noqa: E402
from walletutil import dumped_wifs, expect_error, files_under, make_used_wallet, rpc_error  # noqa: E402
from wallet_encrypt_kill_test import holders, secret_needles  # noqa: E402
from wallet_rebuild_fail_test import marked_file_with_plain_keys  # noqa: E402
from wallet_salvage_test import DUMP, record_type, records_of, salvage_warning, text  # noqa: E402

LOAD = shutil.which("db5.3_load")

PASSPHRASE = "seven quiet lanterns"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
# Every type the wallet writes or once wrote.
KNOWN_TYPES = {"name", "purpose", "acentry", "acc", "watchs", "key", "wkey", "mkey", "ckey", "keymeta",
               "defaultkey", "pool", "version", "minversion", "cscript", "orderposnext", "destdata", "hdchain",
               "chdchain", "hdpubkey", "bestblock", "bestblock_nomerkle", "rebuilddue", "tx"}
# Pages whose loss no backup-less salvage survives, or that decide the encryption: never zeroed here.
AVOID = [text(b"mkey"), text(b"hdchain"), text(b"chdchain")]
# Zeroed in turn: the first, a middle and the last leaf page holding records of each kind.
KINDS = [b"ckey", b"key", b"keymeta", b"hdpubkey", b"pool"]


def leaf_pages_with(body, needle):
    page = int.from_bytes(body[20:24], "little")
    found = []
    for at in range(page, len(body) - page + 1, page):
        chunk = body[at:at + page]
        if chunk[25] == 5 and needle in chunk and not any(a in chunk for a in AVOID):
            found.append(at)
    return found, page


# Fewer would leave most of the pages of secrets unzeroed.
LEAST_ROWS = 15


def pages_to_zero(path):
    with open(path, "rb") as f:
        body = f.read()
    chosen = []
    spread = {}
    for kind in KINDS:
        found, page = leaf_pages_with(body, text(kind))
        spread[kind] = found
        for at in (found[:1] + found[len(found) // 2:len(found) // 2 + 1] + found[-1:]):
            if at not in [c[1] for c in chosen]:
                chosen.append((kind.decode(), at, page))
    # Then more pages of the secrets (encrypted or plain), spread over the file, up to the least.
    secrets = spread[b"ckey"] or spread[b"key"]
    kind = "ckey" if spread[b"ckey"] else "key"
    rest = [at for at in secrets if at not in [c[1] for c in chosen]]
    wanted = min(len(rest), LEAST_ROWS - len(chosen))
    for i in range(max(0, wanted)):
        chosen.append((kind, rest[(2 * i + 1) * len(rest) // (2 * wanted)], page))
    return chosen


def copy_with_page_zeroed(ctx, source, at, page, name):
    datadir = os.path.join(ctx.tmpdir, name)
    shutil.copytree(source.datadir, datadir, symlinks=True)
    node = ctx.add_node(datadir=datadir)
    with open(os.path.join(node.chain_dir(), "wallet.dat"), "r+b") as f:
        f.seek(at)
        f.write(bytes(page))
    return node


def foreign_types(path):
    return sorted({record_type(k) for k in records_of(path)} - KNOWN_TYPES)


def kept_copies(chain):
    return sorted(n for n in os.listdir(chain) if re.fullmatch(r"wallet\.\d+\.bak", n))


def salvage_rows(ctx, passphrase):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    source, imported = make_used_wallet(ctx, passphrase)
    needles = secret_needles(imported)
    rows = pages_to_zero(os.path.join(source.chain_dir(), "wallet.dat"))
    check(len(rows) >= LEAST_ROWS, "%d leaf pages to zero" % len(rows))
    kinds = {kind for kind, _, _ in rows}
    check({"keymeta", "pool", "hdpubkey", "ckey" if passphrase else "key"} <= kinds,
          "leaf pages of each kind of key record: %r" % sorted(kinds))
    failures = []
    for n, (kind, at, page) in enumerate(rows):
        what = "page %d (%s records) zeroed" % (at // page, kind)
        node = copy_with_page_zeroed(ctx, source, at, page, "row%d" % n)
        node.start(QUIET)
        moved, _ = salvage_warning(node, 0)
        if passphrase is not None:
            error = node.rpc_call("walletpassphrase", [passphrase, 600])[1]
            if error is not None:
                failures.append("%s: the own passphrase refused: %r" % (what, error))
                node.stop()
                continue
        dump = os.path.join(ctx.tmpdir, "row%d.dump" % n)
        node.rpc("dumpwallet", [dump])
        lost = set(imported) - set(dumped_wifs(dump))
        os.remove(dump)
        node.stop()
        if lost:
            failures.append("%s: %d imported keys lost" % (what, len(lost)))
        chain = node.chain_dir()
        checked = [os.path.join(chain, "wallet.dat")]
        # A plain file is kept as found, its bytes whole: no file of records to read.
        if passphrase is not None:
            checked.append(os.path.join(chain, moved))
        for path in checked:
            foreign = foreign_types(path)
            if foreign:
                failures.append("%s: %s holds records of no type of the wallet: %d, e.g. %r"
                                % (what, os.path.basename(path), len(foreign), foreign[0][:16]))
        if passphrase is not None:
            found = holders(files_under(chain), needles)
            if found:
                failures.append("%s: plain secrets in %r" % (what, {os.path.relpath(p, chain): c for p, c in found.items()}))
        shutil.rmtree(node.datadir, ignore_errors=True)
    check_equal(failures, [], "salvages of %d zeroed pages" % len(rows))


def test_an_encrypted_used_wallet_salvaged_opens_with_its_passphrase_and_keeps_only_its_records(ctx):
    salvage_rows(ctx, PASSPHRASE)


def test_a_plain_used_wallet_salvaged_keeps_its_keys_and_only_its_records(ctx):
    salvage_rows(ctx, None)


def test_a_salvaged_marked_file_leaves_no_plain_key_in_the_data_directory(ctx):
    source, needles = marked_file_with_plain_keys(ctx)
    path = os.path.join(source.chain_dir(), "wallet.dat")
    with open(path, "rb") as f:
        body = f.read()
    found, page = leaf_pages_with(body, text(b"keymeta"))
    # The first pages of key dates, and the last: those beside the freed pages differ.
    rows = sorted(set(found[:3] + found[-2:]))
    check(rows, "leaf pages of key dates")
    failures = []
    for n, at in enumerate(rows):
        node = copy_with_page_zeroed(ctx, source, at, page, "marked%d" % n)
        node.start(QUIET)
        moved, _ = salvage_warning(node, 0)
        node.stop()
        chain = node.chain_dir()
        held = holders(files_under(chain), needles)
        if held:
            failures.append("page %d: %r" % (at // page, {os.path.relpath(p, chain): c for p, c in held.items()}))
        foreign = foreign_types(os.path.join(chain, moved))
        if foreign:
            failures.append("page %d: the copy holds %d records of no type of the wallet" % (at // page, len(foreign)))
        shutil.rmtree(node.datadir, ignore_errors=True)
    check_equal(failures, [], "plain secrets after salvages of %d zeroed pages of the marked file" % len(rows))


def write_records(path, records):
    """A new file of the records, made by the library's own loader."""
    lines = ["VERSION=3", "format=bytevalue", "database=main", "type=btree", "HEADER=END"]
    for k, v in sorted(records.items()):
        lines += [" " + k.hex(), " " + v.hex()]
    lines.append("DATA=END")
    r = subprocess.run([LOAD, path], input=("\n".join(lines) + "\n").encode(), capture_output=True, timeout=60)
    check_equal(r.returncode, 0, "db5.3_load: %s" % r.stderr.decode(errors="replace"))


def test_an_unlock_sets_aside_a_key_that_does_not_decrypt_and_names_it(ctx):
    if not (DUMP and LOAD):
        skip_script("db5.3-util is not installed")
    # Imported keys: the HD wallet's own have no record of their secret.
    other = ctx.add_node().start(QUIET)
    addresses = [other.rpc("getnewaddress") for _ in range(3)]
    wifs = [other.rpc("dumpprivkey", [a]) for a in addresses]
    other.stop()
    node = ctx.add_node().start(QUIET)
    for wif in wifs:
        node.rpc("importprivkey", [wif, "", False])
    pubkeys = {a: bytes.fromhex(node.rpc("validateaddress", [a])["pubkey"]) for a in addresses}
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    path = os.path.join(node.chain_dir(), "wallet.dat")
    records = records_of(path)
    ckey = {pub: text(b"ckey") + bytes([len(pub)]) + pub for pub in pubkeys.values()}
    check(all(k in records for k in ckey.values()), "the addresses' encrypted keys are in the file")
    # The first address's record given the second's secret: its public key no longer matches.
    broken, other, whole = addresses
    records[ckey[pubkeys[broken]]] = records[ckey[pubkeys[other]]]
    os.remove(path)
    shutil.rmtree(os.path.join(node.chain_dir(), "database"), ignore_errors=True)
    write_records(path, records)

    for start in range(2):
        node.start(QUIET)
        expect_error(node, "walletpassphrase", ["not " + PASSPHRASE, 600], -14,
                     "Error: The wallet passphrase entered was incorrect.")
        check_equal(node.rpc_call("walletpassphrase", [PASSPHRASE, 600])[1], None, "the own passphrase, start %d" % start)
        errors = node.rpc("getinfo")["errors"]
        check(broken in errors and other not in errors and whole not in errors,
              "getinfo's errors name the key set aside, and only it: %r" % errors)
        check(any(broken in line and "set aside" in line for line in node.log_lines()[node.log_offset:]),
              "the log names the key set aside")
        code, _ = rpc_error(node, "dumpprivkey", [broken])
        check(code != 0, "no private key for the address set aside")
        for address in (other, whole):
            check(node.rpc("dumpprivkey", [address]), "%s signs as before" % address)
        node.stop()
        # Set aside, not lost: the record stays for a later look.
        check_equal(records_of(path).get(ckey[pubkeys[broken]]), records[ckey[pubkeys[broken]]],
                    "the record set aside, in the file after start %d" % start)


# The release run kills before every other call; under a sanitizer, where a start of this wallet
# takes seconds, before every fourth, of those between: together every call (VESK_SWEEP_EVERY_CALL=1:
# each build before each).
SHARE = (2, 4)


def test_a_salvage_of_a_key_page_killed_before_each_call_opens_with_its_passphrase(ctx):
    """The encrypted used wallet with a leaf page of its encrypted keys zeroed, its salvaging start
    killed just before each of its calls on the wallet's files: after each, a plain start has
    every imported key under the own passphrase and the balance, and no file holds a plain
    secret or a record of no type of the wallet."""
    if not DUMP:
        skip_script("db5.3-util is not installed")
    source, imported = make_used_wallet(ctx, PASSPHRASE)
    needles = secret_needles(imported)
    source.start(QUIET)
    balance = source.rpc("getbalance")
    source.stop()
    ckey = [(at, page) for kind, at, page in pages_to_zero(os.path.join(source.chain_dir(), "wallet.dat"))
            if kind == "ckey"]
    check(ckey, "a leaf page of encrypted keys")
    at, page = ckey[0]
    damaged = copy_with_page_zeroed(ctx, source, at, page, "damaged")

    def after(node, what):
        failures = []
        node.start(QUIET)
        error = node.rpc_call("walletpassphrase", [PASSPHRASE, 600])[1]
        if error is not None:
            failures.append("the own passphrase refused: %r" % error)
        else:
            dump = os.path.join(ctx.tmpdir, "sweep.dump")
            node.rpc("dumpwallet", [dump])
            lost = set(imported) - set(dumped_wifs(dump))
            os.remove(dump)
            if lost:
                failures.append("%d imported keys lost" % len(lost))
        if node.rpc("getbalance") != balance:
            failures.append("the balance %r, not %r" % (node.rpc("getbalance"), balance))
        node.stop()
        chain = node.chain_dir()
        found = holders(files_under(chain), needles)
        if found:
            failures.append("plain secrets in %r" % {os.path.relpath(p, chain): c for p, c in found.items()})
        kept = kept_copies(chain)
        if not kept:
            failures.append("no copy of the damaged file kept: %r" % sorted(os.listdir(chain)))
        for name in ["wallet.dat"] + kept:
            foreign = foreign_types(os.path.join(chain, name))
            if foreign:
                failures.append("%s holds records of no type of the wallet: %d, e.g. %r"
                                % (name, len(foreign), foreign[0][:16]))
        check_equal(failures, [], "%s (page %d zeroed)" % (what, at // page))

    every, first = sweep_share(ctx.sanitizer, *SHARE)
    call_sweep(ctx, damaged.datadir, QUIET, wallet_files, after, name="salvage of the used wallet",
               every=every, first=first)


if __name__ == "__main__":
    run_tests(globals())
