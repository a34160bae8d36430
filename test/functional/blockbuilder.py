"""Blocks for functional tests before a wallet exists: templates from getblocktemplate, a coinbase
paying a test key whose secret lives here, the merkle root with hashlib, and the nonce found with
x11.py (a regtest target is met by about every second header), so only a solved block is submitted
and the node logs no refusal."""

import hashlib
import socket
import struct
import time

from test_framework import TestFailure
from x11 import x11_hash

# ---- Keys: enough of secp256k1 and base58 for a regtest key and its address ------------------

P = 2**256 - 2**32 - 977
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)
B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
REGTEST_KEY_PREFIX = 140
REGTEST_SECRET_PREFIX = 239


def point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        lam = 3 * a[0] * a[0] * pow(2 * a[1], P - 2, P) % P
    else:
        lam = (b[1] - a[1]) * pow(b[0] - a[0], P - 2, P) % P
    x = (lam * lam - a[0] - b[0]) % P
    return x, (lam * (a[0] - x) - a[1]) % P


def pubkey_of(secret):
    result, addend, k = None, G, secret
    while k:
        if k & 1:
            result = point_add(result, addend)
        addend = point_add(addend, addend)
        k >>= 1
    return bytes([2 + (result[1] & 1)]) + result[0].to_bytes(32, "big")


def base58check(payload):
    data = payload + dsha256(payload)[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def dsha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


class TestKey:
    """A compressed key of the harness: its secret text for signrawtransaction, its address and script."""

    def __init__(self, secret):
        self.secret = secret
        self.pubkey = pubkey_of(secret)
        self.keyhash = hash160(self.pubkey)
        self.address = base58check(bytes([REGTEST_KEY_PREFIX]) + self.keyhash)
        self.wif = base58check(bytes([REGTEST_SECRET_PREFIX]) + secret.to_bytes(32, "big") + b"\x01")
        self.script = b"\x76\xa9\x14" + self.keyhash + b"\x88\xac"


# ---- Serialization ------------------------------------------------------------------------------

def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    if n <= 0xFFFFFFFF:
        return b"\xfe" + struct.pack("<I", n)
    return b"\xff" + struct.pack("<Q", n)


def script_number(n):
    """Minimal little-endian sign-magnitude bytes; empty for 0."""
    if n == 0:
        return b""
    neg, n = n < 0, abs(n)
    out = bytearray()
    while n:
        out.append(n & 0xFF)
        n >>= 8
    if out[-1] & 0x80:
        out.append(0x80 if neg else 0)
    elif neg:
        out[-1] |= 0x80
    return bytes(out)


def push_int(n):
    """The node's integer push: OP_0, OP_1..OP_16, or a data push of the script number."""
    if n == 0:
        return b"\x00"
    if 1 <= n <= 16:
        return bytes([0x50 + n])
    data = script_number(n)
    return bytes([len(data)]) + data


def push_data(data):
    assert len(data) < 76
    return bytes([len(data)]) + data


def coinbase_tx(height, value, script, extra):
    """A version-1 coinbase (no fork output fields) paying value zells to script."""
    script_sig = push_int(height) + push_data(script_number(extra) or b"\x00") + b"\x00"
    return (struct.pack("<i", 1) + compact_size(1) + b"\x00" * 32 + struct.pack("<I", 0xFFFFFFFF) +
            compact_size(len(script_sig)) + script_sig + struct.pack("<I", 0xFFFFFFFF) +
            compact_size(1) + struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<I", 0))


def spend_tx(txid_hex, vout, value, script):
    """An unsigned version-1 transaction (the version blocks below the protocol-v1 height take)
    spending one output into one output."""
    return (struct.pack("<i", 1) + compact_size(1) + bytes.fromhex(txid_hex)[::-1] + struct.pack("<I", vout) +
            compact_size(0) + struct.pack("<I", 0xFFFFFFFF) + compact_size(1) + struct.pack("<q", value) +
            compact_size(len(script)) + script + struct.pack("<I", 0))


def merkle_root(txids):
    """txids as 32 stored bytes each; a level of odd length repeats its last hash."""
    level = list(txids)
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [dsha256(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


def compact_target(bits_hex):
    """The target that compact bits stand for; 0 (met by no hash) for a negative one."""
    bits = int(bits_hex, 16)
    if bits & 0x00800000:
        return 0
    size, mantissa = bits >> 24, bits & 0x007fffff
    return mantissa >> 8 * (3 - size) if size <= 3 else mantissa << 8 * (size - 3)


def header_bytes(version, prev_hex, merkle, ntime, bits_hex, nonce):
    return (struct.pack("<i", version) + bytes.fromhex(prev_hex)[::-1] + merkle + struct.pack("<I", ntime) +
            struct.pack("<I", int(bits_hex, 16)) + struct.pack("<I", nonce))


# ---- The builder --------------------------------------------------------------------------------

class PeerHold:
    """An open inbound socket, so that getblocktemplate sees a peer without a second node."""

    def __init__(self, node):
        self.node = node
        self.sock = None

    def ensure(self):
        if self.sock is not None:
            return
        self.sock = socket.create_connection(("127.0.0.1", self.node.port), timeout=10)

    def reset(self):
        if self.sock is not None:
            self.sock.close()
        self.sock = None
        self.ensure()

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None


class BlockBuilder:
    """Mines on one node through getblocktemplate and submitblock; coinbases pay key."""

    def __init__(self, node, key, rpc):
        self.node = node
        self.key = key
        self.rpc = rpc  # rpc(method, params) -> (result, error)
        self.peer = PeerHold(node)
        self.extra = 0

    def close(self):
        self.peer.close()

    def template_call(self, request=None):
        """(result, error) of getblocktemplate once the node sees the held peer."""
        deadline = time.monotonic() + 30
        params = [request] if request is not None else []
        tries = 0
        while True:
            self.peer.ensure()
            result, error = self.rpc("getblocktemplate", params)
            if error is not None and error["code"] == -9 and time.monotonic() < deadline:
                # The peer is not accepted yet, or a silent one was dropped: hold a new one.
                time.sleep(0.1)
                tries += 1
                if tries % 20 == 0:
                    self.peer.reset()
                continue
            return result, error

    def template(self, request=None):
        result, error = self.template_call(request)
        if error is not None:
            raise TestFailure("getblocktemplate: %r" % (error,))
        return result

    def build(self, tmpl, txs_hex=None, value=None, script=None):
        """(block hex, header-without-nonce pieces) of a block on the template; txs_hex defaults
        to the template's transactions."""
        self.extra += 1
        if txs_hex is None:
            txs_hex = [t["data"] for t in tmpl["transactions"]]
        cb = coinbase_tx(tmpl["height"], tmpl["coinbasevalue"] if value is None else value,
                         self.key.script if script is None else script, self.extra)
        txs = [cb] + [bytes.fromhex(t) for t in txs_hex]
        root = merkle_root([dsha256(t) for t in txs])
        body = compact_size(len(txs)) + b"".join(txs)
        return root, body

    def solve(self, tmpl, root, body):
        """Searches the nonce whose header's hash meets the template's target and submits that
        block alone; answers (block hash hex, block hex)."""
        target = compact_target(tmpl["bits"])
        for nonce in range(200):
            header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], nonce)
            if int.from_bytes(x11_hash(header), "little") <= target:
                break
        else:
            raise TestFailure("no nonce under 200 met the regtest target")
        block_hex = (header + body).hex()
        result, error = self.rpc("submitblock", [block_hex])
        if error is not None:
            raise TestFailure("submitblock: %r" % (error,))
        if result is not None:
            raise TestFailure("submitblock answered %r" % (result,))
        best = self.node.rpc("getbestblockhash")
        return best, block_hex

    def mine(self, n=1, txs_hex=None):
        hashes = []
        for _ in range(n):
            tmpl = self.template()
            root, body = self.build(tmpl, txs_hex)
            hashes.append(self.solve(tmpl, root, body)[0])
            txs_hex = None
        return hashes


def fresh_chain_builder(node, key, call):
    """A block builder on a fresh regtest chain. Its genesis is old, so the node counts as
    downloading until a clock near the genesis time lets it latch that off; then the real clock
    is back."""
    genesis = node.rpc("getblockheader", [node.rpc("getblockhash", [0])])
    node.rpc("setmocktime", [genesis["time"] + 1])
    node.rpc("getblockchaininfo")
    builder = BlockBuilder(node, key, call)
    builder.template()
    node.rpc("setmocktime", [0])
    return builder
