#!/usr/bin/python3
"""Checks a wallet dump file outside the node: every key line's secret is base58check-decoded
here with hashlib (version byte 239, 32 secret bytes, 0x01 for a compressed key, four checksum
bytes), its public key is made with python3-ecdsa, and RIPEMD-160 of SHA-256 of that key behind
version byte 140 must give the line's "addr=". The HD seed dumphdinfo answers must be the BIP39
seed python3-mnemonic makes of the phrase and passphrase the node was started with, and the dump
must hold the same seed. A secret with one bit flipped must give another address, so the check
is seen to bite.

Debian's own interpreter runs it (ecdsa and mnemonic are Debian's packages): /usr/bin/python3.
Input on stdin, JSON: {"dump": path, "hdinfo": dumphdinfo's answer, "mnemonic": text,
"passphrase": text}. Prints a summary line; exit status 0 only when everything holds."""

import hashlib
import json
import sys

ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
SECRET_VERSION = 239
ADDRESS_VERSION = 140


def dsha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def b58decode_check(text):
    n = 0
    for c in text:
        n = n * 58 + ALPHABET.index(c)
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    data = b"\x00" * (len(text) - len(text.lstrip("1"))) + body
    payload, checksum = data[:-4], data[-4:]
    if dsha256(payload)[:4] != checksum:
        raise ValueError("bad checksum in %s" % text)
    return payload


def b58encode_check(payload):
    data = payload + dsha256(payload)[:4]
    n = int.from_bytes(data, "big")
    out = ""
    while n:
        n, r = divmod(n, 58)
        out = ALPHABET[r] + out
    return "1" * (len(data) - len(data.lstrip(b"\x00"))) + out


def ripemd160(data):
    try:
        return hashlib.new("ripemd160", data).digest()
    except ValueError:
        # OpenSSL 3 may leave RIPEMD-160 out of hashlib; pycryptodome is Debian's too.
        from Crypto.Hash import RIPEMD160
        return RIPEMD160.new(data).digest()


def address_of_secret(payload):
    from ecdsa import SECP256k1, SigningKey
    if payload[0] != SECRET_VERSION:
        raise ValueError("version %d is no regtest secret" % payload[0])
    compressed = len(payload) == 34 and payload[33] == 1
    if len(payload) != 33 and not compressed:
        raise ValueError("a secret of %d bytes" % len(payload))
    point = SigningKey.from_string(payload[1:33], curve=SECP256k1).get_verifying_key()
    pubkey = point.to_string("compressed" if compressed else "uncompressed")
    return b58encode_check(bytes([ADDRESS_VERSION]) + ripemd160(hashlib.sha256(pubkey).digest()))


def main():
    from mnemonic import Mnemonic
    request = json.load(sys.stdin)
    failures = []
    keys = 0
    dump_seed = None
    with open(request["dump"]) as f:
        for line in f.read().split("\n"):
            if line.startswith("# HD seed: "):
                dump_seed = line[len("# HD seed: "):]
            if not line or line.startswith("#"):
                continue
            fields = line.split(" ")
            addr = [f[len("addr="):] for f in fields if f.startswith("addr=")]
            if len(addr) != 1:
                failures.append("no addr= in %r" % line[60:])
                continue
            payload = b58decode_check(fields[0])
            if address_of_secret(payload) != addr[0]:
                failures.append("the secret of %s gives another address" % addr[0])
            flipped = bytes([payload[0], payload[1] ^ 1]) + payload[2:]
            if address_of_secret(flipped) == addr[0]:
                failures.append("a flipped secret still gives %s" % addr[0])
            keys += 1
    if keys == 0:
        failures.append("no key lines")
    seed = Mnemonic("english").to_seed(request["mnemonic"], request["passphrase"]).hex()
    if request["hdinfo"]["hdseed"] != seed:
        failures.append("dumphdinfo's seed is not the BIP39 seed of the phrase")
    if dump_seed != seed:
        failures.append("the dump's HD seed is not the BIP39 seed of the phrase")
    if Mnemonic("english").to_seed(request["mnemonic"], request["passphrase"] + "x").hex() == seed:
        failures.append("another passphrase gives the same seed")
    for failure in failures:
        print("FAIL " + failure)
    print("%d key lines checked, seed %s" % (keys, "matches" if not failures else "checked"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
