#!/usr/bin/env python3
"""The regtest wallet: generate pays one key of its HD chain per call and the next key on the
next call; validateaddress knows the key; the keys equal an outside BIP39/BIP32 derivation of
the -mnemonic; a phrase with a wrong checksum word stops the start, one with other spaces
between its words is taken as the same words; words or a seed given to a wallet that is there
are ignored with a warning that getinfo shows too; the secret options never
reach the log, the error stream or an RPC answer; -disablewallet keeps generate refused; and a
masternode's VPOS producer finds its coinbase script."""

import hashlib
import hmac
import os
import re
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, skip_script, strip_timestamp  # noqa: E402
from rpc_chain_commands_test import check_error  # noqa: E402
from walletutil import coinbase_address  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
# Rare words, so that none of them turns up in a log by chance; the last one completes the checksum.
PHRASE = ("zebra umbrella volcano tornado ostrich lobster kangaroo giraffe dolphin buffalo tortoise squirrel "
          "raccoon panther mosquito jaguar gorilla hamster leopard lizard oyster pelican rhythm valve")
BAD_CHECKSUM = PHRASE.rsplit(" ", 1)[0] + " zoo"
PASSPHRASE = "Qx7-vesk-phrase-Kj2"
SEED_HEX = "5eed" * 16
PATH = re.compile(r"^m/44'/1'/0'/0/(\d+)$")


def have_outside_libraries():
    try:
        import ecdsa  # noqa: F401
    except ImportError:
        return False
    return True


# The derivation written here from the BIP39 and BIP32 texts, on python3-ecdsa's curve arithmetic,
# so that the node's keys are checked against code that shares nothing with its own.
MASTER_HMAC_KEY = bytes.fromhex("426974636f696e2073656564")  # BIP32's master-key HMAC key
HARDENED = 0x80000000


def mnemonic_seed(phrase, passphrase):
    normal = lambda text: unicodedata.normalize("NFKD", text).encode("utf-8")  # noqa: E731
    return hashlib.pbkdf2_hmac("sha512", normal(phrase), normal("mnemonic" + passphrase), 2048)


def derived_key(seed, path):
    """The private key and the compressed public key at the path (indexes, HARDENED added for
    hardened steps), derived outside the node."""
    from ecdsa import SECP256k1
    order, generator = SECP256k1.order, SECP256k1.generator

    def compressed(k):
        point = k * generator
        return bytes([2 + (point.y() & 1)]) + point.x().to_bytes(32, "big")

    digest = hmac.new(MASTER_HMAC_KEY, seed, hashlib.sha512).digest()
    key, chain_code = int.from_bytes(digest[:32], "big"), digest[32:]
    for index in path:
        data = (b"\0" + key.to_bytes(32, "big")) if index & HARDENED else compressed(key)
        digest = hmac.new(chain_code, data + index.to_bytes(4, "big"), hashlib.sha512).digest()
        key, chain_code = (int.from_bytes(digest[:32], "big") + key) % order, digest[32:]
    return key.to_bytes(32, "big"), compressed(key)


def use_debian_python():
    """The outside check's libraries are Debian packages, which the interpreter CTest runs may
    not see: the script then starts again, before any test, under the system's."""
    debian = "/usr/bin/python3"
    if not have_outside_libraries() and os.path.realpath(sys.executable) != os.path.realpath(debian) \
            and os.access(debian, os.X_OK) and not os.environ.get("VESK_REEXEC"):
        os.environ["VESK_REEXEC"] = "1"
        os.execv(debian, [debian] + sys.argv)


def write_conf(node, lines):
    with open(os.path.join(node.datadir, "vesk.conf"), "a") as f:
        f.write("".join(line + "\n" for line in lines))


def key_index(node, address):
    info = node.rpc("validateaddress", [address])
    check(info["ismine"] is True, "%s is not the wallet's: %r" % (address, info))
    m = PATH.match(info.get("hdkeypath", ""))
    check(m is not None, "a receiving key path: %r" % info.get("hdkeypath"))
    return int(m.group(1)), info


def secrets_absent(texts, what):
    for text in texts:
        for word in PHRASE.split() + [PASSPHRASE, SEED_HEX]:
            check(re.search(r"\b%s\b" % re.escape(word), text) is None, "%r in %s" % (word, what))


def test_generate_pays_the_next_pool_key(ctx):
    node = ctx.add_node().start(QUIET + ["-txindex"])
    hashes = node.rpc("generate", [3])
    check_equal(len(hashes), 3, "blocks generated")
    addresses = {coinbase_address(node, h) for h in hashes}
    check_equal(len(addresses), 1, "addresses paid by one generate call")
    address = addresses.pop()
    n, info = key_index(node, address)
    check_equal((info["isvalid"], info["iswatchonly"], info["isscript"], info["iscompressed"]), (True, False, False, True),
                "the key address")
    check_equal(len(info["hdchainid"]), 64, "chain id digits")
    check(len(info["pubkey"]) == 66, "the compressed public key")

    (nxt,) = node.rpc("generate", [1])
    m, _ = key_index(node, coinbase_address(node, nxt))
    check_equal(m, n + 1, "the next call's key index")
    # A foreign address is not the wallet's.
    other = node.rpc("validateaddress", ["yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7"])
    if other["isvalid"]:
        check(other["ismine"] is False and "hdkeypath" not in other, "a foreign address: %r" % other)
    node.stop()


def test_disabled_wallet_keeps_generate_refused(ctx):
    node = ctx.add_node().start(QUIET + ["-disablewallet"])
    check_error(node, "generate", [1], -12,
                "Error: No wallet is loaded (-disablewallet), so there is no address to pay the generated blocks to")
    check_equal(node.rpc("getblockcount"), 0, "no block made")
    node.stop()
    check(any(strip_timestamp(l) == "Wallet disabled!" for l in node.log_lines()), "the disabled wallet logged")


def test_main_network_wallet_lives_in_its_file(ctx):
    # Off regtest too the wallet keeps its keys in wallet.dat, and its secrets stay out of the log.
    node = ctx.add_node(chain="main")
    write_conf(node, ["mnemonic=" + PHRASE])
    node.start(QUIET + ["-debug=1"])
    check_error(node, "generate", [1], -32601, "This method can only be used on regtest")
    node.stop()
    lines = [strip_timestamp(l) for l in node.log_lines()]
    check(any("keypool added" in l for l in lines), "the pool was filled")
    wallets = [os.path.join(root, "wallet.dat") for root, _, files in os.walk(node.datadir) if "wallet.dat" in files]
    check_equal(len(wallets), 1, "wallet files in the data directory")
    # An unencrypted wallet holds its seed: only its owner may read the file.
    check_equal(os.stat(wallets[0]).st_mode & 0o777, 0o600, "the wallet file's mode")
    secrets_absent(lines + [node.stderr_text()], "the node's output")


def test_keys_match_outside_derivation(ctx):
    if not have_outside_libraries():
        skip_script("python3-ecdsa is not installed")

    node = ctx.add_node()
    # In the configuration file, where no other user reads it.
    write_conf(node, ["mnemonic=" + PHRASE, "mnemonicpassphrase=" + PASSPHRASE])
    node.start(QUIET + ["-txindex", "-debug=1"])
    seed = mnemonic_seed(PHRASE, PASSPHRASE)
    account = [44 + HARDENED, 1 + HARDENED, 0 + HARDENED]
    chain_id = hashlib.sha256(hashlib.sha256(seed).digest()).digest()[::-1].hex()
    seen = []
    for _ in range(3):
        (block,) = node.rpc("generate", [1])
        n, info = key_index(node, coinbase_address(node, block))
        expected = derived_key(seed, account + [0, n])[1].hex()
        check_equal(info["pubkey"], expected, "public key at m/44'/1'/0'/0/%d" % n)
        check_equal(info["hdchainid"], chain_id, "chain id")
        seen.append(n)
    check_equal(seen, list(range(seen[0], seen[0] + 3)), "consecutive key indexes")

    # Neither the log, nor the error stream, nor an RPC error repeats a secret.
    _, error = node.rpc_call("validateaddress", [PHRASE])
    _, error2 = node.rpc_call("generate", [PASSPHRASE])
    node.stop()
    secrets_absent(node.log_lines() + [node.stderr_text(), repr(error), repr(error2)], "the node's output")
    check(not any("given on the command line" in l for l in node.log_lines()), "a warning for the configuration file")


def test_secrets_on_the_command_line(ctx):
    node = ctx.add_node()
    node.start(QUIET + ["-txindex", "-debug=1", "-hdseed=" + SEED_HEX, "-mnemonic=" + PHRASE,
                        "-mnemonicpassphrase=" + PASSPHRASE])
    # The seed wins over the words.
    (block,) = node.rpc("generate", [1])
    _, info = key_index(node, coinbase_address(node, block))
    seed = bytes.fromhex(SEED_HEX)
    check_equal(info["hdchainid"], hashlib.sha256(hashlib.sha256(seed).digest()).digest()[::-1].hex(), "chain of the seed")
    node.stop()
    lines = [strip_timestamp(l) for l in node.log_lines()]
    for name in ("-hdseed", "-mnemonic", "-mnemonicpassphrase"):
        check(any(l.startswith("Warning: %s was given on the command line" % name) for l in lines), "warning for %s" % name)
    secrets_absent(lines + [node.stderr_text()], "the node's output")


def test_wrong_checksum_word_stops_the_start(ctx):
    node = ctx.add_node()
    node.start(QUIET + ["-debug=1", "-mnemonic=" + BAD_CHECKSUM], wait=False)
    check(node.wait_exit() != 0, "the start failed")
    err = node.stderr_text().strip()
    check_equal(len(err.splitlines()), 1, "lines on the error stream: %r" % err)
    check(err.startswith("Error: Cannot create the wallet's HD chain: -mnemonic is not a valid phrase"), "the reason: %r" % err)
    lines = node.log_lines()
    check(not any("keypool added" in l for l in lines), "no key was made")
    secrets_absent(lines + [err], "the failed start's output")


def test_phrase_with_other_spaces_is_the_same_phrase(ctx):
    node = ctx.add_node()
    # Two spaces, a tab and a no-break space between words: the same words, the standard seed of
    # the phrase with single spaces.
    words = PHRASE.split(" ")
    spaced = words[0] + "  " + words[1] + "\t" + words[2] + "\u00a0" + " ".join(words[3:])
    write_conf(node, ["mnemonic=" + spaced])
    node.start(QUIET)
    info = node.rpc("dumphdinfo")
    check_equal((info["mnemonic"], info["hdseed"]), (PHRASE, mnemonic_seed(PHRASE, "").hex()),
                "the phrase kept and its seed")
    node.stop()


def test_words_given_to_a_wallet_that_is_there_are_ignored_with_a_warning(ctx):
    node = ctx.add_node()
    write_conf(node, ["mnemonic=" + PHRASE])
    node.start(QUIET)
    seed = node.rpc("dumphdinfo")["hdseed"]
    node.stop()
    # Given again, words or a seed are ignored by the wallet that is there: the start says so on
    # the error stream (a box in the window) and in getinfo's errors, without the secret.
    node.start(QUIET + ["-hdseed=" + SEED_HEX])
    warning = ("Warning: wallet wallet.dat already holds keys: -hdseed, -mnemonic and -mnemonicpassphrase are "
               "ignored, and it is not restored from them.")
    check(warning in node.stderr_text(), "the warning on the error stream: %r" % node.stderr_text())
    check(node.rpc("getinfo")["errors"].startswith(warning), "getinfo's errors: %r" % node.rpc("getinfo")["errors"])
    check_equal(node.rpc("dumphdinfo")["hdseed"], seed, "the wallet's seed")
    node.stop()
    secrets_absent([node.stderr_text()], "the warning")


def test_masternode_vpos_producer_has_a_script(ctx):
    from active_masternode_test import masternode_key  # noqa: E402
    key = masternode_key(0)
    node = ctx.add_node()
    node.start(QUIET + ["-bind=127.0.0.4", "-listen=1", "-masternode", "-masternodeprivkey=" + key.wif,
                        "-externalip=127.0.0.4"])
    node.wait_for_log(r"VPOS_Message:VeskVposMiner is -- started")
    node.stop()
    lines = [strip_timestamp(l) for l in node.log_lines()]
    check(not any("No coinbase script available" in l for l in lines), "the producer found no script")


if __name__ == "__main__":
    use_debian_python()
    run_tests(globals())
