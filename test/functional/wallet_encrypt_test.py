#!/usr/bin/env python3
"""Wallet encryption as the user sees it: encryptwallet answers and stops the node; the file then
holds only encrypted secrets, and an outside AES-256-CBC with the passphrase's SHA-512 rounds
opens the master key and, with it, the HD seed of the -mnemonic and an imported key; no file of
the data directory but the backups made before holds the raw bytes of either after the
encryption; backupwallet writes a copy another node loads; after a restart the commands
answer by lock state, the unlock timer relocks, wrong passphrases change nothing, a changed
passphrase replaces the old one, and no passphrase reaches the log; a kill at any point of the
encryption leaves the plain or the encrypted wallet with every key, and a full disk an error
(the node stops) and the plain wallet; after walletlock the key
that signed is in no readable mapping of the process; and the KeePass commands against a
stand-in for KeePassHttp."""

import base64
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, reserve_port, run_tests, skip_script, strip_timestamp, wait_until  # noqa: E402
from walletutil import expect_error, files_under, rpc_error  # noqa: E402
from cli_test import run_cli  # noqa: E402
from wallet_dump_check import b58encode_check  # noqa: E402
from wallet_keys_test import HARDENED, PHRASE, derived_key, mnemonic_seed, write_conf  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=10"]
DUMP = shutil.which("db5.3_dump")
PASS = "tundra lamp 73 violet"
NEW_PASS = "second cedar 19 amber"
WRONG = "not the passphrase %d"
ENCRYPTED_TEXT = ("Wallet encrypted; Vesk Core server stopping, restart to run with encrypted wallet. The keypool has "
                  "been flushed and a new HD seed was generated (if you are using HD). You need to make a new backup.")
INCORRECT = (-14, "Error: The wallet passphrase entered was incorrect.")
UNLOCK_NEEDED = (-13, "Error: Please enter the wallet passphrase with walletpassphrase first.")
INFO_KEYS = ["walletversion", "balance", "unconfirmed_balance", "immature_balance", "locked_balance", "txcount",
             "keypoololdest", "keypoolsize", "keypoolsize_hd_internal", "keys_left"]
INFO_TAIL = ["paytxfee", "hdchainid", "hdaccountcount", "hdaccounts"]


def have_outside_libraries():
    try:
        import Cryptodome.Cipher.AES  # noqa: F401
        return True
    except ImportError:
        return False


def use_debian_python():
    """pycryptodome is a Debian package, which the interpreter CTest runs may not see: the script
    then starts again, before any test, under the system's."""
    debian = "/usr/bin/python3"
    if not have_outside_libraries() and os.path.realpath(sys.executable) != os.path.realpath(debian) \
            and os.access(debian, os.X_OK) and not os.environ.get("VESK_REEXEC"):
        os.environ["VESK_REEXEC"] = "1"
        os.execv(debian, [debian] + sys.argv)


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def dumped_records(path):
    """(type, rest of the key, value) of every record, from the library's own dump tool."""
    r = subprocess.run([DUMP, path], capture_output=True, timeout=60)
    check_equal(r.returncode, 0, "db5.3_dump: %s" % r.stderr.decode(errors="replace"))
    lines = r.stdout.decode().splitlines()
    body = lines[lines.index("HEADER=END") + 1:]
    out = []
    for i in range(0, len(body) - 1, 2):
        if body[i] == "DATA=END":
            break
        key, value = bytes.fromhex(body[i].strip()), bytes.fromhex(body[i + 1].strip())
        out.append((key[1:1 + key[0]].decode(errors="replace"), key[1 + key[0]:], value))
    return out


def compact(data, pos):
    """A length-prefixed byte vector at pos: (bytes, next position)."""
    n = data[pos]
    pos += 1
    if n == 253:
        n, pos = int.from_bytes(data[pos:pos + 2], "little"), pos + 2
    return data[pos:pos + n], pos + n


def derive(passphrase, salt, rounds):
    digest = hashlib.sha512(passphrase + salt).digest()
    for _ in range(rounds - 1):
        digest = hashlib.sha512(digest).digest()
    return digest[:32], digest[32:48]


def aes_decrypt(key, iv, data):
    from Cryptodome.Cipher import AES
    from Cryptodome.Util.Padding import unpad
    return unpad(AES.new(key, AES.MODE_CBC, iv).decrypt(data), 16)


def master_key_of(mkey_value, passphrase):
    encrypted, pos = compact(mkey_value, 0)
    salt, pos = compact(mkey_value, pos)
    method = int.from_bytes(mkey_value[pos:pos + 4], "little")
    rounds = int.from_bytes(mkey_value[pos + 4:pos + 8], "little")
    check_equal((len(encrypted), len(salt), method), (48, 8, 0), "the master key record's layout")
    check(rounds >= 25000, "derivation rounds %d" % rounds)
    key, iv = derive(passphrase.encode(), salt, rounds)
    return aes_decrypt(key, iv, encrypted), rounds


def unlocked_until(node):
    return node.rpc("getwalletinfo")["unlocked_until"]


def unlocked_for(node):
    return node.rpc("getwalletinfo")["unlocked_for"]


def log_text(node):
    return "\n".join(node.log_lines()) + node.stderr_text()


def encrypted_node(ctx, extra=()):
    """A node whose wallet, made from the -mnemonic, has been encrypted with PASS and which was
    started again; the addresses it had before."""
    node = ctx.add_node()
    write_conf(node, ["mnemonic=" + PHRASE])
    node.start(QUIET + ["-debug=1"] + list(extra))
    addresses = [node.rpc("getnewaddress") for _ in range(3)]
    check_equal(node.rpc("encryptwallet", [PASS]), ENCRYPTED_TEXT, "encryptwallet's answer")
    check_equal(node.wait_exit(), 0, "exit code after encryptwallet")
    return node, addresses


def test_the_encrypted_file_and_an_outside_decryption(ctx):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    if not have_outside_libraries():
        skip_script("python3-pycryptodome is not installed")
    node = ctx.add_node()
    write_conf(node, ["mnemonic=" + PHRASE])
    node.start(QUIET + ["-debug=1"])
    info = node.rpc("getwalletinfo")
    check_equal(list(info.keys()), INFO_KEYS + INFO_TAIL, "getwalletinfo of a plain wallet")
    expect_error(node, "settxfee", [37000000.00000001], -3, "Vesk amount out of range")
    check_equal(node.rpc("settxfee", [0.0001]), True, "settxfee")
    check_equal(node.rpc("getwalletinfo")["paytxfee"], 0.0001, "the fee rate set")
    expect_error(node, "walletpassphrase", [PASS, 10], -15,
                 "Error: running with an unencrypted wallet, but walletpassphrase was called.")
    expect_error(node, "walletlock", [], -15, "Error: running with an unencrypted wallet, but walletlock was called.")
    chain_id = info["hdchainid"]
    node.rpc("importprivkey", [IMPORTED_WIF, "imported", False])
    check_equal(node.rpc("encryptwallet", [PASS]), ENCRYPTED_TEXT, "encryptwallet's answer")
    check_equal(node.wait_exit(), 0, "exit code after encryptwallet")
    check(any(strip_timestamp(l).startswith("Encrypting Wallet with an nDeriveIterations of ") for l in node.log_lines()),
          "the derivation rounds logged")

    records = dumped_records(wallet_path(node))
    types = {t for t, _, _ in records}
    for wanted in ("mkey", "chdchain", "ckey", "minversion"):
        check(wanted in types, "a %r record: %r" % (wanted, sorted(types)))
    for unwanted in ("key", "wkey", "hdchain"):
        check(unwanted not in types, "no %r record: %r" % (unwanted, sorted(types)))
    check_equal([v.hex() for t, _, v in records if t == "minversion"], ["409c0000"], "the minimum version")

    # Outside: the passphrase opens the master key, and the master key the chain's seed.
    (mkey,) = [v for t, _, v in records if t == "mkey"]
    master, _ = master_key_of(mkey, PASS)
    check_equal(len(master), 32, "the master key's length")
    (chain,) = [v for t, _, v in records if t == "chdchain"]
    chain_id_bytes = chain[4:36]
    check_equal(chain_id_bytes[::-1].hex(), chain_id, "the chain record's id")
    check_equal(chain[36], 1, "the chain record's encrypted flag")
    crypted_seed, _ = compact(chain, 37)
    seed = aes_decrypt(master, chain_id_bytes[:16], crypted_seed)
    check_equal(seed.hex(), mnemonic_seed(PHRASE, "").hex(), "the decrypted seed")
    # Any key kept outside the chain: the master key opens it to the secret of its public key.
    secrets = []
    for t, key, value in records:
        if t == "ckey":
            pubkey, _ = compact(key, 0)
            crypted, _ = compact(value, 0)
            secret = aes_decrypt(master, hashlib.sha256(hashlib.sha256(pubkey).digest()).digest()[:16], crypted)
            check_equal(len(secret), 32, "a decrypted key's length")
            secrets.append(secret)
    check_equal(secrets, [IMPORTED_SECRET], "the imported key, decrypted outside")


# A key the wallet did not make: after the encryption it is a "ckey" of its own.
IMPORTED_SECRET = hashlib.sha256(b"an imported key that must not stay plain").digest()
IMPORTED_WIF = b58encode_check(bytes([239]) + IMPORTED_SECRET + b"\x01")


def files_holding(root, needles):
    """The files under root, outside the backups folder, that hold any of the byte strings."""
    found = []
    for path in files_under(root):
        if os.sep + "backups" + os.sep in path:
            continue
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            # Gone since the walk: a running node's temporary.
            continue
        found += ["%s:%s" % (os.path.relpath(path, root), label) for label, n in needles if n in data]
    return sorted(found)


def test_no_plain_secret_stays_in_the_data_directory(ctx):
    # 5,000 pool keys are made at the first start: minutes under a sanitizer on a busy machine.
    node = ctx.add_node(start_timeout=300)
    write_conf(node, ["mnemonic=" + PHRASE])
    # A large pool: a file of many pages, whose buffers the rebuild's copy passes through.
    node.start(QUIET + ["-keypool=2500"])
    node.rpc("importprivkey", [IMPORTED_WIF, "imported", False])
    (imported,) = node.rpc("getaddressesbyaccount", ["imported"])
    seed = bytes.fromhex(node.rpc("dumphdinfo")["hdseed"])
    needles = [("imported key", IMPORTED_SECRET), ("seed head", seed[:32]), ("seed tail", seed[-32:])]
    addresses = [node.rpc("getnewaddress") for _ in range(2)]
    node.stop()
    # The scan sees the plain secrets where they are, so its silence later means something.
    before = files_holding(node.datadir, needles)
    check(any(f.startswith("regtest/wallet.dat:") for f in before), "the plain wallet holds the secrets: %r" % before)

    node.start(QUIET + ["-keypool=2500"])
    check_equal(node.rpc("encryptwallet", [PASS]), ENCRYPTED_TEXT, "encryptwallet's answer")
    # Killed before its shutdown can tidy anything: what the answer leaves on disk must be clean
    # already (the log of the plain records, for one).
    node.kill()
    check_equal(files_holding(node.datadir, needles), [], "files holding a plain secret after the encryption")
    node.start(QUIET)
    check_equal(files_holding(node.datadir, needles), [], "files holding a plain secret after the restart")
    node.rpc("walletpassphrase", [PASS, 30])
    check_equal(node.rpc("dumpprivkey", [imported]), IMPORTED_WIF, "dumpprivkey gives the imported key back")
    check_equal(bytes.fromhex(node.rpc("dumphdinfo")["hdseed"]), seed, "the seed after the restart")
    for a in addresses:
        check(node.rpc("validateaddress", [a])["ismine"], "%s is still the wallet's" % a)
    node.stop()
    check_equal(files_holding(node.datadir, needles), [], "files holding a plain secret after the last stop")


def test_backupwallet_writes_a_loadable_owner_only_copy_and_replaces_no_other_file(ctx):
    node = ctx.add_node()
    node.start(QUIET)
    node.rpc("importprivkey", [IMPORTED_WIF, "imported", False])
    addresses = [node.rpc("getnewaddress") for _ in range(3)] + node.rpc("getaddressesbyaccount", ["imported"])
    copies = os.path.join(ctx.tmpdir, "copies")
    os.mkdir(copies)
    check_equal(node.rpc("backupwallet", [copies]), None, "backupwallet into a folder")
    copy = os.path.join(copies, "wallet.dat")
    check_equal(os.stat(copy).st_mode & 0o777, 0o600, "the copy's mode")
    # A file that is no wallet database stays as it was; each refusal says what was wrong.
    other = os.path.join(ctx.tmpdir, "notes.txt")
    with open(other, "wb") as f:
        f.write(b"not a wallet\n")
    missing = os.path.join(ctx.tmpdir, "no-such-folder")
    for destination, why in [
            (other, "%s exists and is not a wallet database file; it is left as it is" % other),
            (os.path.join(missing, "w.dat"), "the folder %s does not exist" % missing)]:
        expect_error(node, "backupwallet", [destination], -4, "Error: Wallet backup failed! (%s)" % why)
    with open(other, "rb") as f:
        check_equal(f.read(), b"not a wallet\n", "the other file after the refused backup")
    # A relative name goes beside the wallet file, not wherever the node was started from.
    check_equal(node.rpc("backupwallet", ["relative.dat"]), None, "backupwallet to a relative name")
    check(os.path.isfile(os.path.join(node.chain_dir(), "relative.dat")), "no relative.dat beside the wallet file")
    check(not os.path.exists(os.path.join(os.getcwd(), "relative.dat")), "a backup in the node's working directory")
    check_equal(rpc_error(node, "backupwallet", [])[0], -1, "no destination: the help text")
    node.stop()

    restored = ctx.add_node()
    os.makedirs(restored.chain_dir(), exist_ok=True)
    shutil.copyfile(copy, wallet_path(restored))
    restored.start(QUIET)
    for a in addresses:
        check(restored.rpc("validateaddress", [a])["ismine"], "%s is the restored wallet's" % a)
    check_equal(restored.rpc("dumpprivkey", addresses[-1:]), IMPORTED_WIF, "the imported key in the copy")
    restored.stop()


def test_commands_after_the_restart(ctx):
    node, addresses = encrypted_node(ctx)
    node.start(QUIET + ["-debug=1"])
    info = node.rpc("getwalletinfo")
    check_equal(list(info.keys()), INFO_KEYS + ["unlocked_until", "unlocked_for"] + INFO_TAIL,
                "getwalletinfo of an encrypted wallet")
    check_equal((info["unlocked_until"], info["unlocked_for"]), (0, "none"), "locked after the restart")
    for address in addresses:
        check_equal(node.rpc("validateaddress", [address])["ismine"], True, "%s still the wallet's" % address)
    expect_error(node, "encryptwallet", ["x"], -15, "Error: running with an encrypted wallet, but encryptwallet was called.")

    # Wrong passphrases: each refused, nothing written.
    with open(wallet_path(node), "rb") as f:
        before = hashlib.sha256(f.read()).hexdigest()
    for i in range(10):
        check_equal(rpc_error(node, "walletpassphrase", [WRONG % i, 5]), INCORRECT, "wrong passphrase %d" % i)
    expect_error(node, "walletpassphrasechange", [WRONG % 0, NEW_PASS], *INCORRECT)
    with open(wallet_path(node), "rb") as f:
        check_equal(hashlib.sha256(f.read()).hexdigest(), before, "wallet.dat after wrong passphrases")

    # A short unlock runs out by itself.
    now = int(time.time())
    check_equal(node.rpc("walletpassphrase", [PASS, 2]), None, "walletpassphrase")
    until = unlocked_until(node)
    check(now + 2 <= until <= int(time.time()) + 2, "unlocked_until %d, now %d" % (until, now))
    check_equal(unlocked_for(node), "all", "unlocked_for after a full unlock")
    expect_error(node, "walletpassphrase", [PASS, 2], -17, "Error: Wallet is already fully unlocked.")
    wait_until("the relock", lambda: unlocked_until(node) == 0, timeout=30)
    check_equal(unlocked_for(node), "none", "unlocked_for after the relock")
    check_equal(rpc_error(node, "signmessage", [addresses[0], "hello"]), UNLOCK_NEEDED, "signmessage when relocked")

    # Mixing only counts as locked for payments.
    # Its term runs like a full unlock's; what it allows is told beside it, so a script that
    # reads the term can tell that exporting or spending would be refused.
    now = int(time.time())
    node.rpc("walletpassphrase", [PASS, 60, True])
    expect_error(node, "walletpassphrase", [PASS, 60, True], -17, "Error: Wallet is already unlocked for mixing only.")
    check_equal(rpc_error(node, "signmessage", [addresses[0], "hello"]), UNLOCK_NEEDED, "signmessage when mixing only")
    check_equal(rpc_error(node, "dumpprivkey", [addresses[0]]), UNLOCK_NEEDED, "dumpprivkey when mixing only")
    info = node.rpc("getwalletinfo")
    check(now + 60 <= info["unlocked_until"] <= int(time.time()) + 60, "unlocked_until %d of a mixing-only unlock"
          % info["unlocked_until"])
    check_equal(info["unlocked_for"], "mixing", "unlocked_for of a mixing-only unlock")
    # The help says the term is that of any unlock, and where to read what it allows.
    term = [line for line in node.rpc("help", ["getwalletinfo"]).splitlines() if line.lstrip().startswith('"unlocked_until"')]
    check(len(term) == 1 and "unlocked_for" in term[0] and "mixing-only" in term[0]
          and "unlocked for transfers" not in term[0], "help of unlocked_until: %r" % term)
    code, out, err = run_cli(ctx, ["-regtest", "-datadir=" + node.datadir, "getwalletinfo"])
    check_equal((code, err), (0, ""), "vesk-cli getwalletinfo")
    cli_info = json.loads(out)
    check_equal(cli_info["unlocked_for"], "mixing", "unlocked_for through vesk-cli")
    node.rpc("walletlock")
    check_equal((unlocked_until(node), unlocked_for(node)), (0, "none"), "after walletlock")

    # Timeouts are clamped to 0 .. 100000000 s.
    node.rpc("walletpassphrase", [PASS, 500000000])
    check(unlocked_until(node) <= int(time.time()) + 100000000, "a clamped unlock time")
    node.rpc("walletlock")

    # After a change only the new passphrase unlocks.
    check_equal(node.rpc("walletpassphrasechange", [PASS, NEW_PASS]), None, "walletpassphrasechange")
    check_equal(rpc_error(node, "walletpassphrase", [PASS, 5]), INCORRECT, "the old passphrase")
    node.rpc("walletpassphrase", [NEW_PASS, 5])
    node.rpc("walletlock")
    node.stop()

    text = log_text(node)
    for secret in [PASS, NEW_PASS] + [WRONG % i for i in range(10)]:
        check(secret not in text, "%r in the log or the error stream" % secret)


def test_a_full_disk_during_encryption_leaves_the_plain_wallet(ctx):
    from wallet_full_disk_test import mount_small_tmpfs, unmount
    node = ctx.add_node()
    write_conf(node, ["mnemonic=" + PHRASE])
    node.start(QUIET)
    addresses = [node.rpc("getnewaddress") for _ in range(2)]
    node.stop()
    logdir = os.path.join(node.chain_dir(), "database")
    os.makedirs(logdir, exist_ok=True)
    why = mount_small_tmpfs(logdir)
    if why:
        skip_script(why)
    saved = os.path.join(ctx.tmpdir, "database.saved")
    try:
        node.start(QUIET)
        # The library's log gets no more room. The filler stays open: the rebuild before the
        # encryption removes what is in the log folder, which frees nothing of an open file.
        filler = os.path.join(logdir, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            try:
                while os.write(fd, b"\0" * 512) > 0:
                    pass
            except OSError:
                pass
            # The wallet's database stops the node when its disk is full; the answer, if one comes, is an error.
            try:
                result, error = node.rpc_call("encryptwallet", [PASS])
                check(error is not None, "encryptwallet on a full disk answered %r" % result)
            except (ConnectionError, OSError):
                pass
            check_equal(node.wait_exit(), 1, "exit code on a full disk")
        finally:
            os.close(fd)
        check("No space left on device" in node.stderr_text(), "the error names the full disk: %r" % node.stderr_text())
        check(any("CWallet::EncryptWallet -- the encrypted records could not be committed; the wallet stays unencrypted"
                  in line for line in node.log_lines()), "the encryption put the plain key store back")
        # The stop empties the log folder, the filler with it.
        if os.path.exists(filler):
            os.remove(filler)
        shutil.copytree(logdir, saved)
    finally:
        unmount(logdir)
    os.rmdir(logdir)
    shutil.copytree(saved, logdir)
    node.start(QUIET)
    check("unlocked_until" not in node.rpc("getwalletinfo"), "unencrypted after the restart")
    for address in addresses:
        check_equal(node.rpc("validateaddress", [address])["ismine"], True, "%s still the wallet's" % address)
    expect_error(node, "walletlock", [], -15, "Error: running with an unencrypted wallet, but walletlock was called.")
    node.stop()


def encrypt_quietly(node):
    # The node is killed under the call: its dropped connection is expected.
    try:
        node.rpc_call("encryptwallet", [PASS], timeout=120)
    except Exception:
        pass


def test_a_kill_during_encryption_leaves_one_whole_wallet(ctx):
    rng = random.Random(73)
    first = ctx.add_node()
    write_conf(first, ["mnemonic=" + PHRASE])
    first.start(QUIET)
    addresses = [first.rpc("getnewaddress") for _ in range(3)]
    first.stop()
    outcomes = []
    for round_ in range(10):
        node = ctx.add_node(datadir=ctx.make_datadir("kill%d" % round_))
        shutil.rmtree(node.datadir)
        shutil.copytree(first.datadir, node.datadir)
        node.start(QUIET)
        call = threading.Thread(target=encrypt_quietly, args=(node,))
        call.daemon = True
        call.start()
        time.sleep(rng.uniform(0, 0.8))
        node.kill()
        call.join(timeout=30)
        node.start(QUIET)
        encrypted = "unlocked_until" in node.rpc("getwalletinfo")
        outcomes.append(encrypted)
        if encrypted:
            expect_error(node, "signmessage", [addresses[0], "hello"], *UNLOCK_NEEDED)
            node.rpc("walletpassphrase", [PASS, 30])
        for address in addresses:
            check_equal(node.rpc("validateaddress", [address])["ismine"], True, "round %d: %s" % (round_, address))
        node.rpc("getnewaddress")
        node.stop()
    print("kill rounds, encrypted afterwards: %r" % outcomes)


def readable_memory_holds(pid, needles):
    """Which of the byte strings some readable mapping of the process holds."""
    found = set()
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if not fields[1].startswith("r") or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except (OSError, ValueError, OverflowError):
                continue
            for name, needle in needles.items():
                if needle in data:
                    found.add(name)
    return found


def test_after_walletlock_the_process_holds_no_secret_that_signed(ctx):
    if os.geteuid() != 0 or not os.path.exists("/proc/self/mem"):
        skip_script("reading another process's memory needs root and /proc")
    try:
        import ecdsa  # noqa: F401
    except ImportError:
        skip_script("python3-ecdsa is not installed")
    if not DUMP or not have_outside_libraries():
        skip_script("db5.3-util or python3-pycryptodome is not installed")
    if ctx.sanitizer != "none":
        # A sanitizer's shadow maps terabytes and its allocator keeps a memory of its own: the
        # release build's run reads the process as it ships.
        print("not under the %s sanitizer: the release build reads the process's memory" % ctx.sanitizer)
        return
    node, _ = encrypted_node(ctx)
    (mkey,) = [v for t, _, v in dumped_records(wallet_path(node)) if t == "mkey"]
    master, _ = master_key_of(mkey, PASS)
    node.start(QUIET)
    address = node.rpc("getnewaddress")
    info = node.rpc("validateaddress", [address])
    m = re.fullmatch(r"m/44'/1'/0'/0/(\d+)", info.get("hdkeypath", ""))
    check(m is not None, "a receiving key path: %r" % info)
    seed = mnemonic_seed(PHRASE, "")
    secret, public = derived_key(seed, [44 + HARDENED, 1 + HARDENED, 0 + HARDENED, 0, int(m.group(1))])
    check_equal(public.hex(), info["pubkey"], "the outside derivation of the signing key")
    node.rpc("walletpassphrase", [PASS, 60])
    node.rpc("signmessage", [address, "hello"])
    needles = {"the master key": master, "the signing key": secret}
    # While unlocked the master key is there to be found: the search sees what it looks for.
    check("the master key" in readable_memory_holds(node.process.pid, needles), "the master key while unlocked")
    node.rpc("walletlock")
    found = readable_memory_holds(node.process.pid, needles)
    node.stop()
    check_equal(sorted(found), [], "secrets in the memory of the locked node")


def test_keepass_commands_against_a_stand_in(ctx):
    if not have_outside_libraries():
        skip_script("python3-pycryptodome is not installed")
    from keepass_responder import Responder
    port = reserve_port()
    responder = Responder(port)
    try:
        node, _ = encrypted_node(ctx, ["-keepassport=%d" % port])
        node.start(QUIET + ["-debug=1", "-keepassport=%d" % port])
        genkey = node.rpc("keepass", ["genkey"])
        check(genkey.startswith("Generated Key: "), genkey)
        key_text = genkey[len("Generated Key: "):]
        check_equal((len(key_text), key_text[-1], len(base64.b64decode(key_text))), (44, "=", 32), "a generated key")
        expect_error(node, "keepass", ["GENKEY"], -1, "keepass <genkey|init|setpassphrase>\n")
        check_equal(node.rpc("keepass", ["setpassphrase"]), "setlogin: invalid number of parameters. Requires a passphrase",
                    "setpassphrase without one")

        init = node.rpc("keepass", ["init"])
        m = re.fullmatch(r"Association successful\. Id: (\S+) - Key: (\S+)", init)
        check(m is not None, init)
        check_equal(m.group(1), responder.association_id, "the association id")
        check_equal(base64.b64decode(m.group(2)), responder.key, "the key the stand-in received")
        node.stop()

        settings = ["-keepass", "-keepassport=%d" % port, "-keepasskey=" + m.group(2),
                    "-keepassid=" + m.group(1), "-keepassname=vesk-wallet"]
        node.start(QUIET + ["-debug=1"] + settings)
        check_equal(rpc_error(node, "walletpassphrase", ["keepass", 10]), INCORRECT, "no entry yet")
        check(any("KeePassHttp returned 0 matches, please verify the keepassurl setting." in l for l in node.log_lines()),
              "the missing entry logged")
        check_equal(node.rpc("keepass", ["setpassphrase", PASS]), "setlogin: Updated credentials.", "setpassphrase")
        check_equal(responder.entries["http://vesk-wallet/"][0]["Password"], PASS, "the stored passphrase")
        node.rpc("walletpassphrase", ["keepass", 10])
        check(unlocked_until(node) > 0, "unlocked with the passphrase from KeePass")
        node.rpc("walletlock")
        # The literal word cannot become the passphrase while it stands for KeePass.
        expect_error(node, "walletpassphrasechange", [PASS, "keepass"], *INCORRECT)
        # A change stores the new passphrase in the one entry.
        node.rpc("walletpassphrasechange", ["keepass", NEW_PASS])
        check_equal([e["Password"] for e in responder.entries["http://vesk-wallet/"]], [NEW_PASS], "the updated entry")

        cases = [
            ("404", 'Error returned by KeePassHttp: HTTP code 404 - Response:  response: [{"Success":false}]'),
            ("403", "server returned HTTP error 403"),
            ("empty", "no response from server"),
            ("{}", "expected reply to have result, error and id properties"),
            ("failure", "KeePassHttp returned failure status"),
            ("forged", "KeePassHttp reply does not answer the request"),
            ("othertype", "KeePassHttp reply does not answer the request"),
        ]
        for mode, message in cases:
            responder.mode = mode
            expect_error(node, "keepass", ["setpassphrase", "x"], -1, message)
        responder.mode = "ok"
        check_equal([e["Password"] for e in responder.entries["http://vesk-wallet/"]], [NEW_PASS], "entry kept")
        node.stop()
    finally:
        responder.close()

    nonces = [r["body"]["Nonce"] for r in responder.requests]
    check_equal(len(set(nonces)), len(nonces), "distinct request nonces")
    check_equal(responder.bad_verifiers, 0, "requests with a bad Verifier")
    for r in responder.requests:
        check_equal(list(r["body"].keys())[:3], ["Nonce", "Verifier", "RequestType"], "a request's first fields")
        check_equal(len(r["body"]["Nonce"]), 24, "a request nonce's length")
        check(r["headers"].get("User-Agent", "").startswith("vesk-json-rpc/"), "the user agent")
    text = log_text(node)
    for secret in (PASS, NEW_PASS):
        check(secret not in text, "%r in the log" % secret)


if __name__ == "__main__":
    use_debian_python()
    run_tests(globals())
