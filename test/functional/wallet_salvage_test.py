#!/usr/bin/env python3
"""The guards of the wallet file: the flush thread writes a burst of changes down once (and not at
all with -flushwallet=0); the start-up backup keeps the newest -createwalletbackups copies and
goes on when this minute's copy is there already; a wallet.dat with a zeroed page starts with
every readable record rebuilt and the damaged file kept aside; -salvagewallet keeps the keys
alone; dumpwallet lists every key it listed before either; every copy is owner-only. A funded HD
wallet cut, flipped, emptied or filled with garbage starts with its balance, transactions and new
addresses (what it lost of its keys taken from its good backup), or is refused with the backup to
restore named, and the kept backups untouched."""

import os
import re
import shutil
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, check_threads_ended, run_tests, skip_script, strip_timestamp  # noqa: E402
from walletdb_file_test import dump_records  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=20"]
VERIFY = shutil.which("db5.3_verify")
DUMP = shutil.which("db5.3_dump")
BACKUP_NAME = re.compile(r"^wallet\.dat\.\d{4}-\d{2}-\d{2}-\d{2}-\d{2}$")
EXISTS_LINE = re.compile(r'Backup "(.*)" of this minute exists already: starting without a new one$')


def run(args):
    return subprocess.run([str(a) for a in args], capture_output=True, timeout=60)


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def run_lines(node, offset):
    return [strip_timestamp(line) for line in node.log_lines()[offset:]]


def records_of(path):
    r = run([DUMP, "-p", path])
    check_equal(r.returncode, 0, "db5.3_dump %s: %s" % (path, r.stderr.decode(errors="replace")))
    return dump_records(r.stdout.decode())


def record_type(key):
    return key[1:1 + key[0]].decode(errors="replace")


def addresses_with_keys(node, n, account):
    """n new addresses under the account, with the public key of each."""
    out = {}
    for _ in range(n):
        address = node.rpc("getnewaddress", [account])
        out[address] = bytes.fromhex(node.rpc("validateaddress", [address])["pubkey"])
    return out


def dumped_keys(ctx, node, name):
    """The keys and addresses dumpwallet lists (its file removed again: it holds the secrets)."""
    path = os.path.join(ctx.tmpdir, name)
    node.rpc("dumpwallet", [path])
    with open(path) as f:
        lines = [line.split(" ") for line in f.read().split("\n") if line and not line.startswith("#")]
    os.remove(path)
    keys = {(fields[0], [x for x in fields if x.startswith("addr=")][0]) for fields in lines}
    check(keys, "dumpwallet listed no key")
    return keys


def check_no_key_lost(ctx, node, before, name):
    after = dumped_keys(ctx, node, name)
    lost = sorted(address for _, address in before - after)
    check(not lost, "keys dumpwallet listed before and not after: %r" % lost)


def test_a_burst_of_changes_is_flushed_once_and_never_with_flushwallet_0(ctx):
    for flush in (True, False):
        node = ctx.add_node().start(QUIET + ["-debug=db"] + ([] if flush else ["-flushwallet=0"]))
        offset = node.log_offset
        node.wait_for_log(r"wallet thread (start|exit)$")
        if flush:
            # The start's own changes (the new wallet's keys) are written down first.
            node.wait_for_log(r"Flushed wallet\.dat \d+ms$")
            offset = len(node.log_lines())
        for _ in range(10):
            node.rpc("getnewaddress")
        after_burst = len(node.log_lines())
        if flush:
            node.wait_for_log(r"Flushed wallet\.dat \d+ms$", since=after_burst)
        else:
            node.wait_for_log(r"wallet thread exit$")
        # Longer than the flush's delay after the burst, so that a second flush would have come.
        time.sleep(4)
        lines = run_lines(node, offset)
        node.stop()
        flushes = [i for i, line in enumerate(lines) if line == "Flushing wallet.dat"]
        check_equal(len(flushes), 1 if flush else 0, "flushes with -flushwallet=%d" % flush)
        if flush:
            check(flushes[0] + offset >= after_burst, "the flush came after the burst")
        check_threads_ended(node)


def test_startup_backups_keep_the_newest_and_a_second_start_goes_on(ctx):
    node = ctx.add_node().start(QUIET)
    node.stop()
    backups = os.path.join(node.chain_dir(), "backups")
    check(os.path.isdir(backups), "the first start made the backups folder")
    check_equal(os.listdir(backups), [], "a new wallet has nothing to copy")
    now = time.time()
    old = ["wallet.dat.2021-03-03-09-36", "wallet.dat.2021-03-03-09-37", "wallet.dat.2021-03-03-09-38"]
    for age, name in zip((300, 200, 100), old):
        path = os.path.join(backups, name)
        with open(path, "wb") as f:
            f.write(b"an older copy")
        os.utime(path, (now - age, now - age))

    offset = len(node.log_lines())
    node.start(QUIET + ["-createwalletbackups=2"])
    names = sorted(os.listdir(backups))
    check_equal(len(names), 2, "copies kept: %r" % names)
    check_equal(names[0], old[2], "the newest older copy stays")
    check(BACKUP_NAME.match(names[1]), "the new copy's name: %r" % names[1])
    made = os.path.join(backups, names[1])
    check_equal(mode(made), 0o600, "the copy's mode")
    # The running node goes on writing its file (the meta page's log position and page count move
    # with it), so the copy is matched by what stays: the kind of file, its page size and its file id.
    with open(made, "rb") as f, open(os.path.join(node.chain_dir(), "wallet.dat"), "rb") as g:
        copy, live = f.read(4096), g.read(4096)
    check_equal(copy[12:24], live[12:24], "the copy's magic, version and page size")
    check_equal(copy[52:72], live[52:72], "the copy's file id is the wallet's")
    lines = run_lines(node, offset)
    for name in old[:2]:
        check_equal(lines.count('Old backup deleted: "%s"' % os.path.join(backups, name)), 1, "deleted %s" % name)
    node.stop()

    # A second start within the same minute (made sure of: the names of this minute and the
    # next are taken) goes on with a log line, and no warning that a window would hold it with.
    taken = []
    for t in (time.time(), time.time() + 60):
        name = "wallet.dat." + time.strftime("%Y-%m-%d-%H-%M", time.gmtime(t))
        taken.append(os.path.join(backups, name))
        if not os.path.exists(taken[-1]):
            shutil.copy(made, taken[-1])
    offset = len(node.log_lines())
    node.start(QUIET + ["-createwalletbackups=2"])
    check("backup" not in node.stderr_text().lower(), "a backup warning on the console: %r" % node.stderr_text())
    lines = run_lines(node, offset)
    found = [m.group(1) for m in map(EXISTS_LINE.match, lines) if m]
    check(len(found) == 1 and found[0] in taken, "the line of the minute's backup: %r" % found)
    check(not any("Failed to create backup" in line for line in lines), "a backup warning in the log")
    check(node.rpc("getinfo")["walletversion"] > 0, "the wallet is loaded")
    node.stop()

    # -walletbackupsdir names another folder.
    elsewhere = os.path.join(ctx.tmpdir, "elsewhere")
    os.mkdir(elsewhere)
    node.start(QUIET + ["-walletbackupsdir=" + elsewhere])
    node.stop()
    names = os.listdir(elsewhere)
    check(len(names) == 1 and BACKUP_NAME.match(names[0]), "a copy in -walletbackupsdir: %r" % names)
    check_equal(mode(os.path.join(elsewhere, names[0])), 0o600, "its mode")


def leaf_page_without(body, avoid, prefer):
    """The offset of a leaf page holding none of the byte strings in avoid, one with prefer if any."""
    page = int.from_bytes(body[20:24], "little")
    candidates = []
    for at in range(page, len(body) - page + 1, page):
        chunk = body[at:at + page]
        if chunk[25] == 5 and not any(a in chunk for a in avoid):
            candidates.append(at)
    check(candidates, "a leaf page to zero")
    preferred = [at for at in candidates if prefer in body[at:at + page]]
    return (preferred or candidates)[0], page


def text(b):
    return bytes([len(b)]) + b


def salvage_warning(node, offset):
    for line in run_lines(node, offset):
        m = re.search(r"kept as (wallet\.\d+\.bak) in ", line)
        if m:
            return m.group(1), line
    node.fail("no warning naming the damaged copy")


def test_zeroed_page_is_salvaged_and_the_keys_stay(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    node = ctx.add_node().start(QUIET)
    keys = addresses_with_keys(node, 10, "acct")
    node.rpc("generate", [40])
    listed = sorted(node.rpc("getaddressesbyaccount", ["acct"]))
    pool = node.rpc("getinfo")["keypoolsize"]
    dumped = dumped_keys(ctx, node, "before-zeroing.txt")
    node.stop()
    path = os.path.join(node.chain_dir(), "wallet.dat")
    before = records_of(path)
    with open(path, "rb") as f:
        body = f.read()
    at, page = leaf_page_without(body, list(keys.values()) + [text(b"hdchain"), text(b"version")], text(b"tx"))
    # One page zeroed, as dd would: the rest of the file as it was.
    subprocess.run(["dd", "if=/dev/zero", "of=" + path, "bs=%d" % page, "seek=%d" % (at // page), "count=1",
                    "conv=notrunc"], check=True, capture_output=True)
    check(run([VERIFY, path]).returncode != 0, "the zeroed page fails the library's check")

    offset = len(node.log_lines())
    node.start(QUIET)
    moved, line = salvage_warning(node, offset)
    check(moved in node.stderr_text(), "the warning on the console")
    check(moved in node.rpc("getinfo")["errors"], "the warning in getinfo")
    check_equal(mode(os.path.join(node.chain_dir(), moved)), 0o600, "the damaged copy's mode")
    for address in keys:
        check(node.rpc("validateaddress", [address])["ismine"] is True, "%s is still the wallet's" % address)
    check_equal(sorted(node.rpc("getaddressesbyaccount", ["acct"])), listed, "the account's addresses")
    check(node.rpc("getinfo")["keypoolsize"] >= pool, "the key pool lost no key")
    check_no_key_lost(ctx, node, dumped, "after-salvage.txt")
    node.stop()

    check_equal(mode(path), 0o600, "the rebuilt file's mode")
    check_equal(run([VERIFY, path]).returncode, 0, "db5.3_verify of the rebuilt file")
    after = records_of(path)
    zeroed = body[at:at + page]
    lost = [k for k in before if k not in after]
    check(all(k in zeroed for k in lost), "only records of the zeroed page are gone: %r" % [record_type(k) for k in lost
                                                                                          if k not in zeroed])


def test_salvagewallet_keeps_only_the_keys(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    source = ctx.add_node().start(QUIET)
    keys = addresses_with_keys(source, 5, "acct")
    source.rpc("generate", [5])
    pool = source.rpc("getinfo")["keypoolsize"]
    dumped = dumped_keys(ctx, source, "source.txt")
    source.stop()
    before = {record_type(k) for k in records_of(os.path.join(source.chain_dir(), "wallet.dat"))}
    check({"tx", "name", "hdchain", "hdpubkey"} <= before, "the file holds transactions, labels and keys: %r" % before)

    # On a node without those blocks: no rescan puts the transactions back.
    node = ctx.add_node()
    os.makedirs(node.chain_dir())
    path = os.path.join(node.chain_dir(), "wallet.dat")
    shutil.copy(os.path.join(source.chain_dir(), "wallet.dat"), path)
    node.start(QUIET + ["-salvagewallet"])
    moved, _ = salvage_warning(node, 0)
    check_equal(mode(os.path.join(node.chain_dir(), moved)), 0o600, "the copy set aside")
    for address in keys:
        check(node.rpc("validateaddress", [address])["ismine"] is True, "%s is still the wallet's" % address)
    check(node.rpc("getinfo")["keypoolsize"] >= pool, "the key pool is filled again")
    check_no_key_lost(ctx, node, dumped, "key-only.txt")
    node.stop()

    check_equal(run([VERIFY, path]).returncode, 0, "db5.3_verify")
    after = {record_type(k) for k in records_of(path)}
    check("tx" not in after and "name" not in after and "purpose" not in after, "records left: %r" % after)
    check({"hdchain", "hdpubkey"} <= after, "the key records stay: %r" % after)
    check_equal(mode(path), 0o600, "the rebuilt file's mode")


def cut_in_half(body):
    return body[:len(body) // 2]


def flip_record_bytes(prefer):
    """Inverts the upper half of the first leaf page holding prefer and no HD chain: its records."""
    def damage(body):
        at, page = leaf_page_without(body, [text(b"hdchain")], prefer)
        check(prefer in body[at:at + page], "a leaf page with %r" % prefer)
        half = at + page // 2
        return body[:half] + bytes(b ^ 0xFF for b in body[half:at + page]) + body[at + page:]
    return damage


def emptied(body):
    return b""


def garbage(body):
    return os.urandom(len(body))


def funded_hd_wallet(ctx):
    """A stopped node whose HD wallet has coins on many of its keys and a good start-up backup.
    Its coins are the blocks' own: below the protocol-v1 height no block takes a pooled payment,
    and a payment that stays pooled is on no block a rescan could find it in again."""
    node = ctx.add_node().start(QUIET + ["-keypool=100"])
    for i in range(5):
        node.rpc("getnewaddress", ["label %d" % i])
    node.rpc("generate", [110])
    node.stop()
    # This start's copy of the file is the good backup a refusal has to name.
    node.start(QUIET)
    state = {
        "balance": node.rpc("getbalance"),
        "txcount": node.rpc("getwalletinfo")["txcount"],
        "hdchainid": node.rpc("getwalletinfo")["hdchainid"],
        "unspent": sorted((u["txid"], u["vout"]) for u in node.rpc("listunspent")),
    }
    check(state["balance"] > 0 and len(state["unspent"]) > 1, "the wallet holds coins: %r" % state)
    node.stop()
    return node, state


def backups_of(node):
    folder = os.path.join(node.chain_dir(), "backups")
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def check_wallet_as_before(node, state, kind):
    info = node.rpc("getwalletinfo")
    check_equal(info.get("hdchainid"), state["hdchainid"], "%s: the HD chain" % kind)
    check_equal(node.rpc("getbalance"), state["balance"], "%s: the balance" % kind)
    check_equal(info["txcount"], state["txcount"], "%s: the transactions" % kind)
    check_equal(sorted((u["txid"], u["vout"]) for u in node.rpc("listunspent")), state["unspent"],
                "%s: the unspent outputs" % kind)
    address = node.rpc("getnewaddress")
    check(node.rpc("validateaddress", [address])["ismine"] is True, "%s: a new address of the wallet" % kind)
    check(node.rpc("getrawchangeaddress"), "%s: a change address" % kind)


def test_damaged_funded_wallet_starts_whole_or_refuses_naming_the_backup(ctx):
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    prepared, state = funded_hd_wallet(ctx)
    with open(os.path.join(prepared.chain_dir(), "wallet.dat"), "rb") as f:
        good = f.read()
    cases = [
        # What the half lost of its keys (the HD chain among them) the good backup gives back.
        ("cut in half", cut_in_half, True),
        ("a page of transactions flipped", flip_record_bytes(text(b"tx")), True),
        ("a page of derived keys flipped", flip_record_bytes(text(b"hdpubkey")), True),
        ("emptied", emptied, False),
        ("filled with garbage", garbage, False),
    ]
    for kind, damage, starts in cases:
        datadir = ctx.make_datadir(kind.replace(" ", "_"))
        shutil.rmtree(datadir)
        shutil.copytree(prepared.datadir, datadir)
        node = ctx.add_node(datadir=datadir)
        path = os.path.join(node.chain_dir(), "wallet.dat")
        # The good copy from an earlier minute: this start's own copy would have a name of its own.
        folder = os.path.join(node.chain_dir(), "backups")
        for i, name in enumerate(sorted(os.listdir(folder))):
            older = os.path.join(folder, "wallet.dat.2021-03-03-09-%02d" % i)
            os.rename(os.path.join(folder, name), older)
            os.utime(older, (time.time() - 3600 + i, time.time() - 3600 + i))
        damaged = damage(good)
        with open(path, "wb") as f:
            f.write(damaged)
        backups = backups_of(node)
        check(backups, "%s: a backup to fall back on" % kind)
        offset = len(node.log_lines())
        node.start(QUIET, wait=False)
        if starts:
            node.wait_ready()
            moved, line = salvage_warning(node, offset)
            check("the HD chain and its counters" in line and "are lost" in line, "%s: what was kept and lost: %r" % (kind, line))
            check_wallet_as_before(node, state, kind)
            node.stop()
            # Started again: the rebuilt file is whole, nothing more to salvage, and it is backed up.
            offset = len(node.log_lines())
            node.start(QUIET)
            check(not any("kept as wallet." in l for l in run_lines(node, offset)), "%s: a second salvage" % kind)
            check_wallet_as_before(node, state, kind)
            node.stop()
            continue
        check(node.wait_exit() != 0, "%s: the start is refused" % kind)
        newest = os.path.join(node.chain_dir(), "backups", sorted(backups)[-1])
        check(newest in node.stderr_text(), "%s: the refusal names the backup %s: %r" % (kind, newest, node.stderr_text()))
        check_equal(backups_of(node), backups, "%s: the kept backups" % kind)
        with open(path, "rb") as f:
            check(f.read() == damaged, "%s: the wallet file is left as it was" % kind)
        # The user's way back: the named backup in its place.
        shutil.copy(newest, path)
        node.start(QUIET)
        check_wallet_as_before(node, state, kind + ", restored")
        node.stop()


def first_page_of_type(page_type):
    """Damage that zeroes the file's first page of the type (5 a leaf of records, 7 an overflow page)."""
    def damage(body):
        page = int.from_bytes(body[20:24], "little")
        at = next((at for at in range(page, len(body), page) if body[at + 25] == page_type), None)
        check(at is not None, "a page of type %d" % page_type)
        return body[:at] + bytes(page) + body[at + page:]
    return damage


def test_a_rebuilt_file_is_read_whole(ctx):
    """A payment to 80 addresses is larger than a page, and its record goes on overflow pages: with
    such a page zeroed the salvage's careful pass gives the record with bytes that no longer make
    the transaction; with the first leaf page zeroed, it gives bytes of the page as records. The
    rebuilt file leaves those out: the start shows the salvage's warning alone, the next none."""
    if not (DUMP and VERIFY):
        skip_script("db5.3-util is not installed")
    prepared = ctx.add_node().start(QUIET)
    prepared.rpc("generate", [110])
    prepared.rpc("sendmany", ["", {prepared.rpc("getnewaddress"): 0.1 for _ in range(80)}])
    prepared.stop()
    with open(os.path.join(prepared.chain_dir(), "wallet.dat"), "rb") as f:
        good = f.read()
    for kind, damage in (("an overflow page zeroed", first_page_of_type(7)), ("the first leaf page zeroed", first_page_of_type(5))):
        datadir = ctx.make_datadir(kind.replace(" ", "_"))
        shutil.rmtree(datadir)
        shutil.copytree(prepared.datadir, datadir)
        node = ctx.add_node(datadir=datadir)
        with open(os.path.join(node.chain_dir(), "wallet.dat"), "wb") as f:
            f.write(damage(good))
        offset = len(node.log_lines())
        node.start(QUIET)
        salvage_warning(node, offset)
        said = node.stderr_text()
        check("could not be read" not in said, "%s: records of the rebuilt file could not be read: %r" % (kind, said))
        node.stop()
        node.start(QUIET)
        check("could not be read" not in node.stderr_text(), "%s, started again: %r" % (kind, node.stderr_text()))
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
