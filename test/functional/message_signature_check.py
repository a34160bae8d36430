#!/usr/bin/python3
"""Checks signmessage's answers outside the node: the message digest is rebuilt here with hashlib
(double SHA-256 of the signed-message text and the message, each behind its compact-size length),
and the 65-byte signature's r and s are verified with python3-ecdsa against the public key; the
header byte must name a compressed key and the recovery id that gives that key back. The same
signature over the message with one character added must fail, so the check is seen to bite.

Debian's own interpreter runs it (the ecdsa module is Debian's package): /usr/bin/python3.
Input on stdin, JSON: [{"pubkey": hex, "signature": base64, "message": text}, ...].
Prints one line per signature; exit status 0 only when every one verifies and every tampered one fails."""

import base64
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size  # noqa: E402

# The text the node puts before every signed message (key/messagesigner.h).
MAGIC = b"Zentavor Signed Message:\n"


def message_digest(message):
    data = message.encode("utf-8")
    body = compact_size(len(MAGIC)) + MAGIC + compact_size(len(data)) + data
    return hashlib.sha256(hashlib.sha256(body).digest()).digest()


def verifies(pubkey, signature, message):
    from ecdsa import BadSignatureError, SECP256k1, VerifyingKey
    from ecdsa.util import sigdecode_string
    key = VerifyingKey.from_string(pubkey, curve=SECP256k1)
    digest = message_digest(message)
    try:
        if not key.verify_digest(signature[1:], digest, sigdecode=sigdecode_string):
            return False
    except BadSignatureError:
        return False
    # The header: 27, plus 4 for a compressed key, plus the recovery id.
    if not 31 <= signature[0] <= 34:
        return False
    candidates = VerifyingKey.from_public_key_recovery_with_digest(signature[1:], digest, SECP256k1,
                                                                    sigdecode=sigdecode_string)
    recid = signature[0] - 31
    return recid < len(candidates) and candidates[recid].to_string("compressed") == pubkey


def main():
    ok = True
    for item in json.load(sys.stdin):
        pubkey = bytes.fromhex(item["pubkey"])
        signature = base64.b64decode(item["signature"], validate=True)
        good = len(signature) == 65 and verifies(pubkey, signature, item["message"])
        tampered = len(signature) == 65 and verifies(pubkey, signature, item["message"] + ".")
        print("%r: %d bytes, verifies %s, tampered verifies %s" % (item["message"][:20], len(signature), good, tampered))
        ok = ok and good and not tampered
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
