#!/usr/bin/python3
"""Checks the signatures of a pay-to-key-hash spend outside the node: the all-inputs signature
digest is rebuilt here from the transaction's bytes with hashlib, and each input's signature is
verified with python3-ecdsa over it. A copy of the transaction with one output value changed
must fail every input, so the check is seen to bite.

Debian's own interpreter runs it (the ecdsa module is Debian's package): /usr/bin/python3.
Input on stdin, JSON: {"tx": hex of the spend, "prev": [hex of each transaction it spends from]}.
Prints one line per input; exit status 0 only when every input verifies and every tampered one fails.
The parser is shared with the functional tests, which run under an interpreter without ecdsa."""

import hashlib
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size  # noqa: E402

SIGHASH_ALL = 1
# Outputs of versions above this carry an unlock height and a reserve; the digest covers them
# from version 102 on.
FORK_FIELDS_ABOVE = 100
SIGHASH_FORK_FIELDS_VERSION = 102


def dsha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated at byte %d" % self.pos)
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))[0]

    def compact(self):
        n = self.take(1)[0]
        if n < 253:
            return n
        return self.unpack({253: "H", 254: "I", 255: "Q"}[n])

    def varbytes(self):
        return self.take(self.compact())


def parse_tx(raw):
    r = Reader(raw)
    tx = {"version": r.unpack("i"), "vin": [], "vout": []}
    for _ in range(r.compact()):
        prev_hash = r.take(32)
        tx["vin"].append({"prev_hash": prev_hash, "n": r.unpack("I"), "script": r.varbytes(), "sequence": r.unpack("I")})
    fork = tx["version"] > FORK_FIELDS_ABOVE
    for _ in range(r.compact()):
        out = {"value": r.unpack("q"), "script": r.varbytes()}
        if fork:
            out["unlock"] = r.unpack("q")
            out["reserve"] = r.varbytes()
        tx["vout"].append(out)
    tx["locktime"] = r.unpack("I")
    if r.pos != len(raw):
        raise ValueError("%d bytes after the lock time" % (len(raw) - r.pos))
    return tx


def output_bytes(out, fork_fields):
    body = struct.pack("<q", out["value"]) + compact_size(len(out["script"])) + out["script"]
    if fork_fields:
        body += struct.pack("<q", out["unlock"]) + compact_size(len(out["reserve"])) + out["reserve"]
    return body


def signature_digest(tx, n_in, script_code):
    """The digest a SIGHASH_ALL signature of input n_in signs: every input, the signed one with
    the spent output's script (a pay-to-key-hash script has no separators to strip), the others
    with an empty one; every output; the lock time and the hash type."""
    body = struct.pack("<i", tx["version"]) + compact_size(len(tx["vin"]))
    for i, txin in enumerate(tx["vin"]):
        body += txin["prev_hash"] + struct.pack("<I", txin["n"])
        script = script_code if i == n_in else b""
        body += compact_size(len(script)) + script + struct.pack("<I", txin["sequence"])
    fork = tx["version"] >= SIGHASH_FORK_FIELDS_VERSION
    body += compact_size(len(tx["vout"])) + b"".join(output_bytes(o, fork) for o in tx["vout"])
    body += struct.pack("<I", tx["locktime"]) + struct.pack("<i", SIGHASH_ALL)
    return dsha256(body)


def pushes(script):
    """The data of a script made only of direct pushes (a pay-to-key-hash input script)."""
    r = Reader(script)
    items = []
    while r.pos < len(script):
        op = r.take(1)[0]
        if not 1 <= op <= 75:
            raise ValueError("opcode %d in an input script" % op)
        items.append(r.take(op))
    return items


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def verify_input(tx, n_in, spent_script):
    # Imported here: the functional tests' interpreter, which has no ecdsa, reads this file's parser.
    import ecdsa
    from ecdsa.util import sigdecode_der

    sig, pubkey = pushes(tx["vin"][n_in]["script"])
    if sig[-1] != SIGHASH_ALL:
        return False, "hash type %d" % sig[-1]
    if spent_script != b"\x76\xa9\x14" + hash160(pubkey) + b"\x88\xac":
        return False, "the public key does not match the spent output"
    key = ecdsa.VerifyingKey.from_string(pubkey, curve=ecdsa.SECP256k1)
    digest = signature_digest(tx, n_in, spent_script)
    try:
        return key.verify_digest(sig[:-1], digest, sigdecode=sigdecode_der), "verified"
    except ecdsa.BadSignatureError:
        return False, "bad signature"


def main():
    request = json.load(sys.stdin)
    tx = parse_tx(bytes.fromhex(request["tx"]))
    spent = {}
    for prev_hex in request["prev"]:
        prev_raw = bytes.fromhex(prev_hex)
        prev_hash = dsha256(prev_raw)
        for n, out in enumerate(parse_tx(prev_raw)["vout"]):
            spent[(prev_hash, n)] = out["script"]
    tampered = parse_tx(bytes.fromhex(request["tx"]))
    tampered["vout"][0]["value"] += 1

    ok = True
    for n_in, txin in enumerate(tx["vin"]):
        script = spent.get((txin["prev_hash"], txin["n"]))
        if script is None:
            print("input %d: the spent transaction was not given" % n_in)
            ok = False
            continue
        good, why = verify_input(tx, n_in, script)
        bad, _ = verify_input(tampered, n_in, script)
        print("input %d: %s; with an output changed: %s" % (n_in, why, "verified (wrong)" if bad else "refused"))
        ok = ok and good and not bad
    if not tx["vin"]:
        print("no inputs")
        ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
