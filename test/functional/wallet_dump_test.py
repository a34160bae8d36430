#!/usr/bin/env python3
"""The wallet's key export and import commands on running nodes. On regtest: dumpwallet writes
its header and footer, the labels escaped ("my label" as label=my%20label, "100%" as
label=100%25) and the pool's keys as reserve=1, in a file only its owner may read; a second dump
to the same name is refused and leaves the file as it was. Outside the node (wallet_dump_check.py,
Debian's python3-ecdsa and python3-mnemonic) each line's secret gives its address and dumphdinfo's
seed is the BIP39 seed of the -mnemonic the node was started with. A fresh node imports the dump
(with CR LF line ends and garbled lines) and then gives the same dumpprivkey for every address,
with the same labels; a line with label=a then reserve=1 gets no label. The refusals answer
their codes and texts. Neither node writes a secret to debug.log. A regtest node refuses a main
network's dump as a dump of another network, and a file of bare keys as lines without a time.
A dump without its end line (cut after its header, after whole key lines, inside a key's secret,
just before the end line) imports the keys before the cut and answers -8 that it is cut short
and how many keys it read. A key imported without a rescan and then again with one shows its
coins.
On the fork-era chain: a node that imports another's funded key holds what that key holds there,
and the import of the harness's lockholder key shows its 460 VESK available and its time-locked
outputs in getinfo's "locked_balance"."""

import hashlib
import json
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import fork_chain  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from wallet_receive_test import fund  # noqa: E402
from walletutil import ZELLS, coinbase_address, expect_error, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
CHECK_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wallet_dump_check.py")
DEBIAN_PYTHON = "/usr/bin/python3"
MNEMONIC = "legal winner thank year wave sausage worth useful legal winner thank yellow"
PASSPHRASE = "dump test"
# A full rescan of the fork-era chain reads 825,000 blocks.
RESCAN_TIMEOUT = 1200


def with_conf(node, lines):
    """Secrets go in the configuration file: on the command line other users could read them."""
    with open(os.path.join(node.datadir, "vesk.conf"), "a") as f:
        f.write("".join(line + "\n" for line in lines))
    return node


def file_sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def key_lines(path):
    with open(path) as f:
        return [line for line in f.read().split("\n") if line and not line.startswith("#")]


def address_of(line):
    return [f[len("addr="):] for f in line.split(" ") if f.startswith("addr=")][0]


def check_no_secret_logged(node, secrets):
    with open(node.log_path(), errors="replace") as f:
        log = f.read()
    for secret in secrets:
        check(secret not in log, "a secret (%s...) in node%d's debug.log" % (secret[:6], node.index))


def test_dump_and_import_on_regtest(ctx):
    # Every log category on: not even the most detailed log may show a secret.
    a = with_conf(ctx.add_node(), ["mnemonic=" + MNEMONIC, "mnemonicpassphrase=" + PASSPHRASE]).start(QUIET + ["-debug=1"])
    labelled = {a.rpc("getnewaddress", ["my label"]): "my%20label", a.rpc("getnewaddress", ["100%"]): "100%25"}
    path = os.path.join(ctx.tmpdir, "dump.txt")
    check_equal(a.rpc("dumpwallet", [path]), None, "dumpwallet")

    with open(path) as f:
        lines = f.read().split("\n")
    check(lines[0].startswith("# Wallet dump created by Vesk Core "), "first line %r" % lines[0])
    check_equal(lines[-2:], ["# End of dump", ""], "the last line and its end")
    check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "the dump file's mode")
    keys = key_lines(path)
    roles = {address_of(line): line.split(" ")[2] for line in keys}
    for address, escaped in labelled.items():
        check_equal(roles[address], "label=" + escaped, "the role of " + address)
    reserve = [address for address, role in roles.items() if role == "reserve=1"]
    check_equal(len(reserve), a.rpc("getinfo")["keypoolsize"], "pool keys written reserve=1")

    # Never over an existing file; a missing folder cannot be written.
    before = file_sha256(path)
    code_message = a.rpc_call("dumpwallet", [path])[1]
    check_equal(code_message["code"], -8, "dumpwallet to an existing file")
    check(code_message["message"].startswith("Cannot open wallet dump file"), code_message["message"])
    check_equal(file_sha256(path), before, "the existing file after the refused dump")
    missing = os.path.join(ctx.tmpdir, "missing")
    expect_error(a, "dumpwallet", [os.path.join(missing, "d.txt")], -8,
                 "Cannot open wallet dump file: the folder %s does not exist" % missing)
    # A relative name goes beside the wallet file, not wherever the node was started from; the
    # import takes it from the same place.
    check_equal(a.rpc("dumpwallet", ["relative-dump.txt"]), None, "dumpwallet to a relative name")
    relative_keys = set(key_lines(os.path.join(a.chain_dir(), "relative-dump.txt")))
    check(set(keys) <= relative_keys, "the relative dump lacks keys of the first one")
    check(not os.path.exists(os.path.join(os.getcwd(), "relative-dump.txt")), "a dump in the node's working directory")
    check_equal(a.rpc("importwallet", ["relative-dump.txt"], timeout=RESCAN_TIMEOUT), None, "importwallet of a relative name")

    hdinfo = a.rpc("dumphdinfo")
    check_equal((hdinfo["mnemonic"], hdinfo["mnemonicpassphrase"]), (MNEMONIC, PASSPHRASE), "dumphdinfo's texts")
    done = subprocess.run([DEBIAN_PYTHON, CHECK_SCRIPT], capture_output=True, text=True, timeout=120,
                          input=json.dumps({"dump": path, "hdinfo": hdinfo, "mnemonic": MNEMONIC,
                                            "passphrase": PASSPHRASE}))
    print(done.stdout.strip())
    check(done.returncode == 0, "the dump outside the node:\n%s%s" % (done.stdout, done.stderr))

    # The file as another system may hand it back: CR LF, a garbled line, a key marked after its label.
    late = TestKey(0x5eed)
    with open(path) as f:
        text = f.read()
    text += "garbled\nnot-a-key 2016-01-02T03:04:05Z label=x\n%s 2016-01-02T03:04:05Z label=a reserve=1\n" % late.wif
    edited = os.path.join(ctx.tmpdir, "edited.txt")
    with open(edited, "w", newline="") as f:
        f.write(text.replace("\n", "\r\n"))

    b = ctx.add_node().start(QUIET + ["-debug=1"])
    check_equal(b.rpc("importwallet", [edited], timeout=RESCAN_TIMEOUT), None, "importwallet")
    secrets = {}
    for address in roles:
        secrets[address] = a.rpc("dumpprivkey", [address])
        check_equal(b.rpc("dumpprivkey", [address]), secrets[address], "dumpprivkey of %s on both" % address)
    for address, escaped in labelled.items():
        check_equal(b.rpc("validateaddress", [address]).get("account"), a.rpc("getaccount", [address]),
                    "the label of %s after the import" % address)
    check_equal(b.rpc("dumpprivkey", [late.address]), late.wif, "the key marked reserve after its label")
    check("account" not in b.rpc("validateaddress", [late.address]), "label=a then reserve=1 gives no label")

    # The refusals.
    expect_error(b, "importelectrumwallet", ["x.CSV"], -8, "File has wrong extension, should be .json or .csv")
    expect_error(b, "importelectrumwallet", ["x"], -8, "File has no extension, should be .json or .csv")
    listing = os.path.join(ctx.tmpdir, "keys.json")
    with open(listing, "w") as f:
        f.write('["%s"]' % late.wif)
    expect_error(b, "importelectrumwallet", [listing], -8, "The export file must hold one JSON object of addresses and keys")
    expect_error(b, "importelectrumwallet", [listing, -1], -8, "Block index must not be negative")
    expect_error(b, "importpubkey", ["04" + "ab" * 32], -5, "Pubkey is not a valid public key")
    expect_error(b, "importprivkey", ["notakey"], -5, "Invalid private key encoding")
    expect_error(b, "importaddress", ["abc"], -5, "Invalid Vesk address or script")
    expect_error(b, "dumpprivkey", ["yNotAnAddress"], -5, "Invalid Vesk address")

    secret_texts = list(secrets.values()) + [late.wif, MNEMONIC, hdinfo["hdseed"]]
    for node in (a, b):
        node.stop()
        check_no_secret_logged(node, secret_texts)


def test_dumps_that_hold_no_key_of_this_network_say_why(ctx):
    # A real main-network dump offered to a regtest node, and a file of bare keys.
    main = ctx.add_node(chain="main").start(QUIET)
    main_dump = os.path.join(ctx.tmpdir, "main-network.dump")
    check_equal(main.rpc("dumpwallet", [main_dump]), None, "dumpwallet on the main network")
    main.stop()
    node = ctx.add_node().start(QUIET)
    expect_error(node, "importwallet", [main_dump], -8, "Not a wallet dump of this network: the keys of %s are "
                                                        "encoded for another network" % main_dump)
    own_dump = os.path.join(ctx.tmpdir, "regtest.dump")
    check_equal(node.rpc("dumpwallet", [own_dump]), None, "dumpwallet on regtest")
    bare = os.path.join(ctx.tmpdir, "bare-keys.txt")
    with open(bare, "w") as f:
        f.write("".join(line.split(" ")[0] + "\n" for line in key_lines(own_dump)))
    expect_error(node, "importwallet", [bare], -8, "Not a wallet dump: the lines of %s hold keys without a time "
                                                   "(importprivkey takes a bare key)" % bare)
    node.stop()


def test_a_cut_dump_imports_what_it_holds_and_says_it_is_cut(ctx):
    a = ctx.add_node().start(QUIET)
    whole = os.path.join(ctx.tmpdir, "whole.dump")
    check_equal(a.rpc("dumpwallet", [whole]), None, "dumpwallet")
    a.stop()
    with open(whole) as f:
        text = f.read()
    lines = text.split("\n")
    first = [i for i, line in enumerate(lines) if line and not line.startswith("#")][0]
    keys = key_lines(whole)
    before_key = len("\n".join(lines[:first])) + 1

    def cut_after_keys(count):
        return before_key + len("\n".join(keys[:count])) + 1 if count else before_key

    # (where the file ends, the keys it holds whole)
    cases = [
        ("after the header", before_key, 0),
        ("after two whole key lines", cut_after_keys(2), 2),
        ("in the third key's secret", cut_after_keys(2) + 20, 2),
        ("after the last key line, before the end line", cut_after_keys(len(keys)), len(keys)),
    ]
    b = ctx.add_node()
    for number, (where, size, count) in enumerate(cases):
        cut = os.path.join(ctx.tmpdir, "cut.%d.dump" % number)
        with open(cut, "w") as f:
            f.write(text[:size])
        b.start(QUIET + ["-wallet=cut%d.dat" % number])
        expect_error(b, "importwallet", [cut], -8, "Wallet dump file %s is cut short: it has no \"# End of dump\" line. "
                                                   "Keys read from it before the cut, now in the wallet: %d" % (cut, count))
        mine = [b.rpc("validateaddress", [address_of(line)])["ismine"] for line in keys]
        check_equal(mine, [True] * count + [False] * (len(keys) - count), "the dump's keys in the wallet, cut %s" % where)
        b.stop()
    # A list of keys made by hand has no header that promises an end line: it imports as it did.
    listed = os.path.join(ctx.tmpdir, "listed.keys")
    with open(listed, "w") as f:
        f.write("\n".join(keys[:2]) + "\n")
    b.start(QUIET + ["-wallet=listed.dat"])
    check_equal(b.rpc("importwallet", [listed]), None, "importwallet of a list of keys made by hand")
    mine = [b.rpc("validateaddress", [address_of(line)])["ismine"] for line in keys]
    check_equal(mine, [True] * 2 + [False] * (len(keys) - 2), "the listed keys in the wallet")
    b.stop()

def test_a_held_key_imported_again_with_a_rescan_shows_its_coins(ctx):
    a = ctx.add_node().start(QUIET[:-1] + ["-bind=127.0.0.1"])
    b = ctx.add_node().start(QUIET + ["-connect=127.0.0.1:%d" % a.port])
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)
    blocks = a.rpc("generate", [101])
    wait_until("A's blocks at B", lambda: b.rpc("getbestblockhash") == blocks[-1])
    paid = coinbase_address(a, blocks[0])
    on_a = sorted((u["txid"], u["vout"], zells(u["amount"])) for u in a.rpc("listunspent", [1, 9999999, [paid]]))
    check(on_a, "A's first coinbase key holds nothing spendable")
    secret = a.rpc("dumpprivkey", [paid])
    check_equal(b.rpc("importprivkey", [secret, "", False]), None, "importprivkey without a rescan")
    check_equal(zells(b.rpc("getbalance")), 0, "B's balance after the import without a rescan")
    check_equal(b.rpc("importprivkey", [secret, "again", True], timeout=RESCAN_TIMEOUT), None, "the same key with a rescan")
    on_b = sorted((u["txid"], u["vout"], zells(u["amount"])) for u in b.rpc("listunspent", [1, 9999999, [paid]]))
    check_equal(on_b, on_a, "the held key's outputs on B, after its import with a rescan, and on A")
    check_equal(zells(b.rpc("getbalance")), sum(v for _, _, v in on_a), "B's balance")
    check_equal(b.rpc("getaccount", [paid]), "", "the held key keeps the label of its first import")
    a.stop()
    b.stop()


def test_imported_keys_on_the_fork_era_chain(ctx):
    if ctx.sanitizer != "none":
        # Each import rescans 825,000 blocks: minutes in the release build, too long under a sanitizer.
        print("not under the %s sanitizer: the release build rescans the fork-era chain" % ctx.sanitizer)
        return
    chain = fork_chain(ctx)
    if chain is None:
        return
    a = chain.add_node(ctx).start(QUIET[:-1] + ["-bind=127.0.0.1"])
    b = chain.add_node(ctx).start(QUIET + ["-connect=127.0.0.1:%d" % a.port])
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)

    # The lockholder's coins: 460 spendable, four outputs of 10 time-locked beyond the tip.
    lockholder = read_test_keys()["lockholder"][0]
    check_equal(b.rpc("importprivkey", [lockholder.wif, "lockholder"], timeout=RESCAN_TIMEOUT), None, "importprivkey")
    locked = sum(o["value"] for o in chain.outputs("lock-v102-shortest") + chain.outputs("lock-v102-12-months") +
                 chain.outputs("lock-v103-1-month") + chain.outputs("lock-v103-6-months"))
    info = b.rpc("getinfo")
    check_equal(zells(b.rpc("getbalance")), 460 * ZELLS, "the lockholder's available balance")
    check_equal(zells(info["balance"]), 460 * ZELLS, "getinfo's balance")
    check_equal(zells(info["locked_balance"]), locked, "getinfo's locked_balance")
    check_equal(locked, 40 * ZELLS, "the chain's locked outputs")

    # A's key, funded on A: B that imports it holds what it holds there.
    fund(a, b, chain)
    # fund pays the coinbase key of A's block, the one before B's funding block.
    funded = coinbase_address(a, a.rpc("getblockhash", [a.rpc("getblockcount") - 1]))
    on_a = sorted((u["txid"], u["vout"], zells(u["amount"])) for u in a.rpc("listunspent", [1, 9999999, [funded]]))
    check(on_a, "A's funded key holds nothing")
    before = zells(b.rpc("getbalance"))
    check_equal(b.rpc("importprivkey", [a.rpc("dumpprivkey", [funded]), "", True], timeout=RESCAN_TIMEOUT), None,
                "importprivkey of A's key")
    on_b = sorted((u["txid"], u["vout"], zells(u["amount"])) for u in b.rpc("listunspent", [1, 9999999, [funded]]))
    check_equal(on_b, on_a, "the key's outputs on B and on A")
    check_equal(zells(b.rpc("getbalance")) - before, sum(v for _, _, v in on_a), "what the import added to B's balance")
    a.stop()
    b.stop()
    check_no_secret_logged(b, [lockholder.wif])


if __name__ == "__main__":
    run_tests(globals())
