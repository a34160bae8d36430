#!/usr/bin/env python3
"""The wallet crypter against independent implementations.

The passphrase key and vector are computed with hashlib as the derivation is defined
(SHA-512 of passphrase and salt, then rounds - 1 further SHA-512 rounds; key = bytes 0-31,
vector = bytes 32-47), the cipher with pycryptodome's AES-256-CBC and PKCS#7 padding. The
crypter's answers come from the vesk-crypter-vectors helper. Besides the whole cipher, the
crypter's key and vector are recovered from its output and compared on their own, so a fault in
one is named as such.

Needs Debian's python3-pycryptodome (module Cryptodome); run with Debian's interpreter.
"""

import argparse
import hashlib
import os
import random
import subprocess
import sys

try:
    from Cryptodome.Cipher import AES
    from Cryptodome.Util.Padding import pad, unpad
except ImportError:
    sys.exit("crypter_crosscheck: python3-pycryptodome is missing (scripts/install-deps.sh installs it)")


def derive(passphrase, salt, rounds):
    digest = hashlib.sha512(passphrase + salt).digest()
    for _ in range(rounds - 1):
        digest = hashlib.sha512(digest).digest()
    return digest[:32], digest[32:48]


def cbc(key, iv, plain):
    return AES.new(key, AES.MODE_CBC, iv).encrypt(pad(plain, 16))


def field(data):
    return data.hex() if data else "-"


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


class Checker:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL: %s %s" % (what, detail))


def check_cipher(checker, what, got_hex, key, iv, plain):
    """Compares the crypter's cipher with the reference, then its key and vector separately."""
    if got_hex == "fail":
        checker.check(what, False, "helper refused the request")
        return
    got = bytes.fromhex(got_hex)
    expected = cbc(key, iv, plain)
    checker.check(what + ": cipher", got == expected, "got %s expected %s" % (got.hex(), expected.hex()))
    # Decrypting the first block with the reference key and no chaining leaves the crypter's
    # vector xor the first plain block: a right key gives the vector back, a wrong key garbage.
    first = pad(plain, 16)[:16]
    recovered_iv = xor(AES.new(key, AES.MODE_ECB).decrypt(got[:16]), first)
    checker.check(what + ": vector", recovered_iv == iv, "recovered %s expected %s" % (recovered_iv.hex(), iv.hex()))
    try:
        back = unpad(AES.new(key, AES.MODE_CBC, recovered_iv).decrypt(got), 16)
        checker.check(what + ": key and padding", back == plain, "decrypted %s" % back.hex())
    except ValueError as e:
        checker.check(what + ": key and padding", False, str(e))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--helper", required=True, help="path of vesk-crypter-vectors")
    parser.add_argument("--seed", type=int, default=None, help="seed of the random cases (default: random)")
    args = parser.parse_args()

    seed = args.seed if args.seed is not None else int.from_bytes(os.urandom(4), "little")
    rng = random.Random(seed)
    print("seed %d" % seed)

    def rand_bytes(n):
        return bytes(rng.getrandbits(8) for _ in range(n))

    requests = []
    expectations = []
    # Passphrase derivations: empty, ASCII, non-ASCII and NUL-bearing passphrases; one round,
    # a few, and the wallet's default; plain texts around the block size.
    passphrases = [b"", b"p", b"correct horse battery staple", "pässwörd €".encode(), b"nul\x00inside", rand_bytes(70)]
    for i, passphrase in enumerate(passphrases):
        for rounds in (1, 2, 3, 25000 if i < 2 else 17):
            salt = rand_bytes(8)
            plain = rand_bytes(rng.choice([0, 1, 15, 16, 17, 32, 48, 63]))
            key, iv = derive(passphrase, salt, rounds)
            requests.append("derive %s %s %d %s" % (field(passphrase), field(salt), rounds, field(plain)))
            expectations.append(("derive pass=%r rounds=%d plain=%d" % (passphrase, rounds, len(plain)), key, iv, plain))
    # Secrets under a master key: the vector is the first half of the 32-byte iv source.
    for n in (0, 16, 32, 32, 64, 100):
        master, source, plain = rand_bytes(32), rand_bytes(32), rand_bytes(n)
        requests.append("secret %s %s %s" % (field(master), field(source), field(plain)))
        expectations.append(("secret plain=%d" % n, master, source[:16], plain))
    # The text form.
    for n in (0, 5, 16, 40):
        key, iv, plain = rand_bytes(32), rand_bytes(16), rand_bytes(n)
        requests.append("text %s %s %s" % (field(key), field(iv), field(plain)))
        expectations.append(("text plain=%d" % n, key, iv, plain))

    proc = subprocess.run([args.helper], input="\n".join(requests) + "\n", capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        sys.exit("helper failed (%d): %s" % (proc.returncode, proc.stderr))
    answers = proc.stdout.split()
    checker = Checker()
    checker.check("one answer per request", len(answers) == len(requests), "%d answers, %d requests" % (len(answers), len(requests)))
    for answer, (what, key, iv, plain) in zip(answers, expectations):
        check_cipher(checker, what, answer, key, iv, plain)

    # Requests the crypter must refuse.
    refusals = ["derive %s %s 0 %s" % (field(b"p"), field(rand_bytes(8)), field(b"x")),
                "derive %s %s 1 %s" % (field(b"p"), field(rand_bytes(7)), field(b"x")),
                "derive %s %s 1 %s" % (field(b"p"), field(rand_bytes(9)), field(b"x")),
                "secret %s %s %s" % (field(rand_bytes(31)), field(rand_bytes(32)), field(b"x")),
                "text %s %s %s" % (field(rand_bytes(31)), field(rand_bytes(16)), field(b"x")),
                "text %s %s %s" % (field(rand_bytes(32)), field(rand_bytes(15)), field(b"x"))]
    proc = subprocess.run([args.helper], input="\n".join(refusals) + "\n", capture_output=True, text=True, timeout=60)
    checker.check("refusals answered", proc.returncode == 0, proc.stderr)
    for request, answer in zip(refusals, proc.stdout.split()):
        checker.check("refused: " + request.split()[0], answer == "fail", "answered %s" % answer)
    checker.check("one answer per refusal", len(proc.stdout.split()) == len(refusals), proc.stdout)

    print("%d passed, %d failed" % (checker.passed, checker.failed))
    return 0 if checker.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
