#!/usr/bin/env python3
"""The wallet in its file: after generate, the library's own tools show the records the wallet
wrote and accept the file; a restart goes on at the next key; a file with no record left to
read, or with a key record that does not read, stops the start with one line naming it and stays
as it was; so do a file too new and one whose entries' order cannot be written, while an encrypted
file of an old version is rewritten once and loads at the next start; -wallet stays inside the data
directory; the files are
owner-only whatever the umask; and a node killed during generate loses no key it handed out."""

import http.client
import os
import random
import shutil
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, skip_script  # noqa: E402
from walletdb_file_test import dump_records  # noqa: E402
from wallet_keys_test import coinbase_address, key_index  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-txindex", "-keypool=20"]
VERIFY = shutil.which("db5.3_verify")
DUMP = shutil.which("db5.3_dump")
LOAD = shutil.which("db5.3_load")
VERSION = bytes.fromhex("a86f1f00")  # 2060200
PASSPHRASE = "lantern 48 moss"
IMPORTED = TestKey(0x57a11e)


def text(b):
    return bytes([len(b)]) + b


def run(args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, timeout=60, **kwargs)


def wallet_path(node, name="wallet.dat"):
    return os.path.join(node.chain_dir(), name)


def verify(path):
    r = run([VERIFY, path])
    check_equal(r.returncode, 0, "db5.3_verify %s: %s" % (path, r.stderr.decode(errors="replace")))


def records_of(path):
    r = run([DUMP, "-p", path])
    check_equal(r.returncode, 0, "db5.3_dump: %s" % r.stderr.decode(errors="replace"))
    return dump_records(r.stdout.decode())


def by_type(records):
    out = {}
    for k, v in records.items():
        t = k[1:1 + k[0]].decode(errors="replace")
        out.setdefault(t, []).append((k[1 + k[0]:], v))
    return out


def test_records_after_generate_and_the_next_key_after_a_restart(ctx):
    if not (VERIFY and DUMP):
        skip_script("db5.3-util is not installed")
    node = ctx.add_node().start(QUIET)
    (block,) = node.rpc("generate", [1])
    address = coinbase_address(node, block)
    n, _ = key_index(node, address)
    default = node.rpc("validateaddress", [address])
    node.stop()

    path = wallet_path(node)
    verify(path)
    types = by_type(records_of(path))
    check_equal(types["version"], [(b"", VERSION)], "the version record")
    check_equal(len(types["hdchain"]), 1, "one plain HD chain")
    check_equal(types["hdchain"][0][1][:4], bytes.fromhex("01000000"), "the chain's version")
    pools = types["pool"]
    check(len(pools) >= 30, "pool records of both chains: %d" % len(pools))
    for key, value in pools:
        check_equal(len(key), 8, "a pool index")
        check_equal(value[:4], VERSION, "a pool entry's version")
        check_equal((len(value), value[12]), (4 + 8 + 34 + 1, 33), "a pool entry's layout")
    check_equal({v[-1] for _, v in pools}, {0, 1}, "external and internal pool entries")
    hdpubkeys = {k for k, _ in types["hdpubkey"]}
    check_equal({k for k, _ in types["keymeta"]}, hdpubkeys, "every derived key has its metadata")
    check({v[12:46] for _, v in pools} <= hdpubkeys, "every pool key is a derived key")
    for key, value in types["keymeta"]:
        check_equal((len(value), value[:4]), (12, bytes.fromhex("01000000")), "a metadata record")
    for key, value in types["hdpubkey"]:
        check_equal(value[4], 74, "an extended key's length")
        check_equal(value[5 + 41:5 + 74], key[1:], "the record's key is the extended key's public key")
    (dk, dv), = types["defaultkey"]
    check_equal((dk, len(dv), dv[0]), (b"", 34, 33), "the default key")
    check(dv in hdpubkeys, "the default key is a derived key")
    names = dict(types["name"])
    purposes = dict(types["purpose"])
    check(len(names) >= 1 and set(names) == set(purposes), "labels and purposes of the same addresses")
    for addr, label in names.items():
        check_equal(label, b"\x00", "the default address's empty label")
        check_equal(purposes[addr], text(b"receive"), "the default address's purpose")
    check(text(address.encode()) not in names, "the mined-to address has no label")
    check_equal(default["ismine"], True, "the coinbase address")

    node.start(QUIET)
    (block,) = node.rpc("generate", [1])
    m, _ = key_index(node, coinbase_address(node, block))
    check_equal(m, n + 1, "the key index after the restart")
    node.stop()


def test_upgradewallet_writes_the_minimum_version(ctx):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    node = ctx.add_node().start(QUIET)
    node.stop()
    check("minversion" not in by_type(records_of(wallet_path(node))), "no minimum version before the upgrade")
    node.start(QUIET + ["-upgradewallet"])
    node.stop()
    check_equal(by_type(records_of(wallet_path(node)))["minversion"], [(b"", VERSION)], "the minimum version")


def good_wallet_path(ctx):
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [1])
    node.stop()
    return wallet_path(node)


def good_wallet(ctx):
    with open(good_wallet_path(ctx), "rb") as f:
        return f.read()


def bad_key_file(path):
    """A B-tree file made by the library's loader alone, with a "key" record whose check hash is wrong."""
    pubkey = bytes([0x21, 0x02]) + bytes(range(1, 33))
    key = text(b"key") + pubkey
    value = bytes([3]) + b"\x01\x02\x03" + b"\x5a" * 32
    lines = ["VERSION=3", "format=bytevalue", "database=main", "type=btree", "HEADER=END"]
    lines += [" " + b.hex() for b in (text(b"version"), VERSION, key, value)] + ["DATA=END"]
    r = run([LOAD, path], input=("\n".join(lines) + "\n").encode())
    check_equal(r.returncode, 0, "db5.3_load: %s" % r.stderr.decode(errors="replace"))
    with open(path, "rb") as f:
        return f.read()


def test_damaged_wallet_stops_the_start_and_stays_as_it_was(ctx):
    if not LOAD:
        skip_script("db5.3-util is not installed")
    good = good_wallet(ctx)
    # A file the library can still read records from is rebuilt instead (wallet_salvage_test.py).
    variants = [
        ("random bytes", lambda p: random.Random(67).randbytes(len(good))),
        ("empty", lambda p: b""),
        ("a bad key record", bad_key_file),
    ]
    for what, make in variants:
        node = ctx.add_node()
        os.makedirs(node.chain_dir(), exist_ok=True)
        path = wallet_path(node)
        body = make(path)
        with open(path, "wb") as f:
            f.write(body)
        node.start(QUIET, wait=False)
        code = node.wait_exit()
        check_equal(code, 1, "exit code with %s" % what)
        err = node.stderr_text().strip().splitlines()
        check_equal(len(err), 1, "error lines with %s: %r" % (what, err))
        check(path in err[0] or "wallet.dat" in err[0], "the line names the file with %s: %r" % (what, err[0]))
        with open(path, "rb") as f:
            check(f.read() == body, "the file with %s changed" % what)


def compact_text(b):
    n = len(b)
    size = bytes([n]) if n < 0xfd else b"\xfd" + n.to_bytes(2, "little")
    return size + b


def loaded_file(path, records):
    """A B-tree file made by the library's loader from (key, value) pairs; answers its bytes."""
    lines = ["VERSION=3", "format=bytevalue", "database=main", "type=btree", "HEADER=END"]
    for k, v in records:
        lines += [" " + k.hex(), " " + v.hex()]
    r = run([LOAD, path], input=("\n".join(lines + ["DATA=END"]) + "\n").encode())
    check_equal(r.returncode, 0, "db5.3_load: %s" % r.stderr.decode(errors="replace"))
    with open(path, "rb") as f:
        return f.read()


def refused_start(node, what, expected):
    """Starts node, which must refuse with one line holding expected; answers that line."""
    node.start(QUIET, wait=False)
    check_equal(node.wait_exit(), 1, "exit code with %s" % what)
    err = node.stderr_text().strip().splitlines()
    check(len(err) >= 1 and expected in err[-1], "the refusal with %s: %r" % (what, err))
    check(not any("Assertion" in line or "terminate" in line for line in err), "a crash with %s: %r" % (what, err))
    return err[-1]


def test_the_loaders_refusals_through_start_up(ctx):
    if not (LOAD and DUMP):
        skip_script("db5.3-util is not installed")
    # Too new: a minimum version above this program's; the file stays as it was.
    node = ctx.add_node()
    os.makedirs(node.chain_dir(), exist_ok=True)
    records = list(records_of(good_wallet_path(ctx)).items()) + [(text(b"minversion"), (2060201).to_bytes(4, "little"))]
    body = loaded_file(wallet_path(node), records)
    refused_start(node, "a minimum version from the future", "wallet requires newer version")
    with open(wallet_path(node), "rb") as f:
        check(f.read() == body, "the too-new file changed")

    # An encrypted file of version 40000 (an imported key makes it hold an encrypted key record)
    # is rewritten at the first start, which asks for a restart; the second start loads it, with
    # every key and without the old key pool.
    node = ctx.add_node().start(QUIET)
    node.rpc("importprivkey", [IMPORTED.wif, "", False])
    address = IMPORTED.address
    node.rpc("encryptwallet", [PASSPHRASE])
    check_equal(node.wait_exit(), 0, "exit code after encryptwallet")
    old = records_of(wallet_path(node))
    check(any(k[1:1 + k[0]] == b"pool" for k in old), "the encrypted file has a key pool")
    check(any(k[1:1 + k[0]] == b"ckey" for k in old), "the encrypted file has an encrypted key")
    old[text(b"version")] = (40000).to_bytes(4, "little")
    os.remove(wallet_path(node))
    loaded_file(wallet_path(node), sorted(old.items()))
    refused_start(node, "an encrypted file of version 40000", "needed to be rewritten: restart")
    kept = {k: v for k, v in old.items() if k[1:1 + k[0]] != b"pool"}
    kept[text(b"version")] = VERSION
    got = records_of(wallet_path(node))
    changed = sorted(k for k in set(got) | set(kept) if got.get(k) != kept.get(k))
    check_equal(changed, [], "records the rewrite changed, lost or added (all but the key pool stay)")
    node.start(QUIET)
    check_equal(node.rpc("validateaddress", [address])["ismine"], True, "the imported address after the rewrite")
    node.rpc("walletpassphrase", [PASSPHRASE, 60])
    check_equal(node.rpc("dumpprivkey", [address]), IMPORTED.wif, "the imported key after the rewrite")
    node.stop()

    # Failed: the order positions of old entries cannot be written, the wallet's log folder
    # being full (a 1 MiB tmpfs).
    if os.geteuid() != 0:
        print("SKIP the failed write: not root, a tmpfs needs mount rights")
        return
    node = ctx.add_node()
    os.makedirs(node.chain_dir(), exist_ok=True)
    comment = b"c" * 60000
    entries = [(text(b"acentry") + text(b"") + n.to_bytes(8, "little"),
                (2060200).to_bytes(4, "little") + (n * 1000).to_bytes(8, "little") + (1600000000 + n).to_bytes(8, "little") +
                text(b"") + compact_text(comment))
               for n in range(1, 41)]
    loaded_file(wallet_path(node), [(text(b"version"), VERSION)] + entries)
    logdir = os.path.join(node.chain_dir(), "database")
    os.makedirs(logdir, exist_ok=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", logdir], capture_output=True, text=True)
    if r.returncode != 0:
        print("SKIP the failed write: mount refused: %s" % r.stderr.strip())
        return
    try:
        refused_start(node, "entries whose order cannot be written", "the order of its entries could not be written")
    finally:
        subprocess.run(["umount", logdir], check=True, capture_output=True)


def test_a_record_it_cannot_read_warns_and_the_start_goes_on(ctx):
    if not (LOAD and DUMP):
        skip_script("db5.3-util is not installed")
    node = ctx.add_node().start(QUIET)
    address = coinbase_address(node, node.rpc("generate", [1])[0])
    node.stop()
    records = records_of(wallet_path(node))
    # A label whose text claims nine bytes and holds five: the one record the loader cannot read.
    records[text(b"name") + text(address.encode())] = b"\x09short"
    os.remove(wallet_path(node))
    loaded_file(wallet_path(node), sorted(records.items()))
    node.start(QUIET)
    err = node.stderr_text()
    check("some records of" in err and "could not be read" in err, "the warning on the console: %r" % err)
    check(any("could not be read" in l for l in node.log_lines()), "the warning in the log")
    check_equal(node.rpc("validateaddress", [address])["ismine"], True, "the key beside the unreadable label")
    check_equal(node.rpc("getblockcount"), 1, "the chain after the start")
    node.stop()


def test_wallet_option_stays_in_the_data_directory(ctx):
    node = ctx.add_node()
    outside = os.path.join(os.path.dirname(node.datadir), "outside.dat")
    for bad in ("../outside.dat", "/tmp/outside.dat", "sub/w.dat", ".."):
        node.start(QUIET + ["-wallet=" + bad], wait=False)
        check_equal(node.wait_exit(), 1, "exit code with -wallet=%s" % bad)
        err = node.stderr_text().strip()
        check("must be a file name inside the data directory" in err, "the reason for %s: %r" % (bad, err))
    check(not os.path.exists(outside), "no file outside the data directory")
    node.start(QUIET + ["-wallet=other.dat"])
    node.rpc("generate", [1])
    node.stop()
    check(os.path.exists(wallet_path(node, "other.dat")), "the named wallet file")
    check(not os.path.exists(wallet_path(node)), "no wallet.dat beside it")


def test_files_are_owner_only_under_umask_000(ctx):
    node = ctx.add_node()
    old = os.umask(0)
    try:
        node.start(QUIET)
    finally:
        os.umask(old)
    node.rpc("generate", [1])
    logdir = os.path.join(node.chain_dir(), "database")
    files = [wallet_path(node)] + [os.path.join(logdir, n) for n in os.listdir(logdir)]
    check(len(files) >= 2, "the wallet file and its log: %r" % files)
    for path in files:
        check_equal(os.stat(path).st_mode & 0o777, 0o600, "mode of %s" % path)
    check_equal(os.stat(logdir).st_mode & 0o777, 0o700, "mode of the log folder")
    node.stop()


def test_kill_during_generate_loses_no_key(ctx):
    if not VERIFY:
        skip_script("db5.3-util is not installed")
    rng = random.Random(6767)
    node = ctx.add_node()
    answered = []  # every coinbase address generate answered, in order
    for round_ in range(20):
        node.start(QUIET)
        for address in answered:
            info = node.rpc("validateaddress", [address])
            check(info["ismine"] is True, "round %d: %s is no longer the wallet's" % (round_, address))
        stop = threading.Event()

        def mine():
            # The kill ends the loop with whatever error the broken connection gives.
            while not stop.is_set():
                try:
                    result, error = node.rpc_call("generate", [1])
                    if error is not None or not result:
                        return
                    answered.append(coinbase_address(node, result[0]))
                except (TestFailure, OSError, ValueError, http.client.HTTPException):
                    return

        worker = threading.Thread(target=mine)
        worker.start()
        try:
            threading.Event().wait(rng.uniform(0.05, 1.0))
        finally:
            stop.set()
            node.kill()
            worker.join(timeout=120)
        check(not worker.is_alive(), "the generate loop ended with the node")
        # The next start recovers the file; a clean stop leaves it whole for the library's check.
        node.start(QUIET)
        node.stop()
        verify(wallet_path(node))
    check(len(answered) > 0, "some blocks were mined")
    check_equal(len(set(answered)), len(answered), "addresses handed out twice")
    node.start(QUIET)
    for address in answered:
        check(node.rpc("validateaddress", [address])["ismine"] is True, "%s is not the wallet's" % address)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
