"""A scripted mixing user for functional tests and benchmarks, and the fork-era masternode it
mixes with: coins split into denominations by a transaction signed with the fork chain's test
key and mined at once, the session's messages framed by hand ("mxa", "mxi", "mxs" out; "mxsu",
"mxq", "mxf", "mxc", "mxtx" in), and the inputs signed through signrawtransaction with the
user's TestKey.

The masternode and its list entry are made as in active_masternode_test.py: a fork-chain node
whose mncache.dat holds the announcement vesk-mnfixture signs for a collateral output."""

import os
import struct
import subprocess
import time

from active_masternode_test import cache_entry, finish_sync, write_cache_with
from blockbuilder import TestKey, compact_size, dsha256, header_bytes, merkle_root, push_data, push_int
from forkchain import read_test_keys
from forkchain_import_test import REGTEST_BITS, out_bytes, tx_bytes
from mn_announce_test import wait_until
from p2p_relay_test import RawPeer
from test_framework import TestFailure, check, check_equal

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
# The masternode binds here beside 127.0.0.1 and announces this address: its inbound check
# reaches itself there.
MASTERNODE_HOST = "127.0.0.5"
MASTERNODE_KEY = TestKey(0x6d6e6b6579)

DENOMINATIONS = [1000010000, 100001000, 10000100, 1000010]
DENOM_BIT = 1  # 10.0001 VESK
DENOM_VALUE = DENOMINATIONS[0]
COLLATERAL_INPUT = 1000000
MIXING_COLLATERAL = 100000
SPLIT_FEE = 1000000
FUNDING_FEE = 1000000
MSG_INV_MIXTX = 16
STATUS_ACCEPTED = 1
MSG_NOERR = 19
MSG_SUCCESS = 20
MSG_ENTRIES_ADDED = 21


# ---- Transactions -------------------------------------------------------------------------------

def txid_of(raw):
    return dsha256(raw)[::-1].hex()


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        check(self.pos + n <= len(self.data), "a message ends early")
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def compact(self):
        first = self.take(1)[0]
        if first < 253:
            return first
        return struct.unpack("<" + {253: "H", 254: "I", 255: "Q"}[first], self.take({253: 2, 254: 4, 255: 8}[first]))[0]

    def blob(self):
        return self.take(self.compact())

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def txin(self):
        return {"txid": self.take(32)[::-1].hex(), "vout": struct.unpack("<I", self.take(4))[0], "script": self.blob(),
                "sequence": struct.unpack("<I", self.take(4))[0]}

    def tx(self):
        """A transaction: its fields and raw bytes."""
        start = self.pos
        version = self.int32()
        vin = [self.txin() for _ in range(self.compact())]
        vout = []
        for _ in range(self.compact()):
            out = {"value": struct.unpack("<q", self.take(8))[0], "script": self.blob()}
            if version > 100:
                out["unlock"] = struct.unpack("<q", self.take(8))[0]
                out["reserve"] = self.blob()
            vout.append(out)
        lock_time = struct.unpack("<I", self.take(4))[0]
        raw = self.data[start:self.pos]
        return {"version": version, "vin": vin, "vout": vout, "locktime": lock_time, "raw": raw, "txid": txid_of(raw)}


def txin_bytes(txid, vout, script=b"", sequence=0xFFFFFFFF):
    return (bytes.fromhex(txid)[::-1] + struct.pack("<I", vout) + compact_size(len(script)) + script +
            struct.pack("<I", sequence))


def signed(node, raw, keys, sighash="ALL"):
    return node.rpc("signrawtransaction", [raw.hex(), None, [k.wif for k in keys], sighash])


def mine_block(node, txs_hex=()):
    """A block on the tip stamped with the clock (the imported chain is old: a node on an old tip
    counts as downloading) holding the transactions; answers its height."""
    tip = node.rpc("getblock", [node.rpc("getbestblockhash")])
    height = tip["height"] + 1
    coinbase = tx_bytes(102, [("00" * 32, 0xFFFFFFFF, push_int(height) + push_data(b"\x01") + b"\0")],
                        [out_bytes(0, b"\x51")])
    txs = [coinbase] + [bytes.fromhex(t) for t in txs_hex]
    body = compact_size(len(txs)) + b"".join(txs)
    root = merkle_root([dsha256(t) for t in txs])
    when = max(int(time.time()), tip["time"] + 1)
    for nonce in range(200):
        result = node.rpc("submitblock", [(header_bytes(0x20000000, tip["hash"], root, when, REGTEST_BITS, nonce) +
                                           body).hex()])
        if result != "high-hash":
            check_equal(result, None, "submitblock")
            return height
    raise TestFailure("no nonce under 200 met the regtest target")


def mempool_in_order(nodes):
    """The transactions in the nodes' pools, parents before children. A masternode only tests a
    joint transaction against its pool; the users' nodes hold it."""
    raws = {}
    for node in nodes:
        for t in node.rpc("getrawmempool"):
            if t not in raws:
                raws[t] = node.rpc("getrawtransaction", [t, 1])
    done, ordered = set(), []
    while len(ordered) < len(raws):
        progressed = False
        for t, tx in raws.items():
            if t in done or any(i.get("txid") in raws and i["txid"] not in done for i in tx["vin"]):
                continue
            done.add(t)
            ordered.append(tx["hex"])
            progressed = True
        check(progressed, "the pool's transactions form no cycle")
    return ordered


def address_script(node, address):
    return bytes.fromhex(node.rpc("validateaddress", [address])["scriptPubKey"])


def funding_tx(node, change, payments, fee=FUNDING_FEE):
    """A transaction from change (the chain's change output, or the rest of an earlier funding:
    txid, vout, value) paying the (value, script) payments, the rest back to the lockholder,
    signed through node; answers (its hex, its txid, its rest as the next change)."""
    holder = read_test_keys()["lockholder"][0]
    outputs = [out_bytes(value, script) for value, script in payments]
    rest = change["value"] - sum(value for value, _ in payments) - fee
    check(rest > 0, "the change output pays for %d payments" % len(payments))
    outputs.append(out_bytes(rest, holder.script))
    result = signed(node, tx_bytes(103, [(change["txid"], change["vout"], b"")], outputs), [holder])
    check(result["complete"], "signing the funding: %r" % result.get("errors"))
    txid = txid_of(bytes.fromhex(result["hex"]))
    return result["hex"], txid, {"txid": txid, "vout": len(payments), "value": rest}


def start_mixing(wallet):
    """`quelmix start` on a wallet node, as its user does; the first step denominates at once."""
    check_equal(wallet.rpc("quelmix", ["start"]), "Mixing started successfully", "node%d: quelmix start" % wallet.index)


class UserCoins:
    """One user's key, its denominated input and the small output its collateral spends."""

    def __init__(self, key, denom, collateral_input):
        self.key = key
        self.denom = denom
        self.collateral_input = collateral_input


def split_for_users(node, chain, count):
    """Splits the chain's unlocked change output into count users' coins, signs the split and
    mines it; answers the UserCoins."""
    change = chain.outputs("change")[0]
    holder = read_test_keys()["lockholder"][0]
    keys = [TestKey(0x6d697800 + i) for i in range(count)]
    outputs = []
    for key in keys:
        outputs.append(out_bytes(DENOM_VALUE, key.script))
        outputs.append(out_bytes(COLLATERAL_INPUT, key.script))
    rest = change["value"] - count * (DENOM_VALUE + COLLATERAL_INPUT) - SPLIT_FEE
    check(rest > 0, "the change output pays for %d users" % count)
    outputs.append(out_bytes(rest, holder.script))
    raw = tx_bytes(103, [(change["txid"], change["vout"], b"")], outputs)
    result = signed(node, raw, [holder])
    check(result["complete"], "signing the split: %r" % result.get("errors"))
    txid = txid_of(bytes.fromhex(result["hex"]))
    mine_block(node, [result["hex"]])
    return [UserCoins(key, (txid, 2 * i), (txid, 2 * i + 1)) for i, key in enumerate(keys)]


def collateral_tx(node, coins):
    """The user's collateral: its small output back to itself less the mixing fee."""
    txid, vout = coins.collateral_input
    raw = tx_bytes(103, [(txid, vout, b"")], [out_bytes(COLLATERAL_INPUT - MIXING_COLLATERAL, coins.key.script)])
    result = signed(node, raw, [coins.key])
    check(result["complete"], "signing a collateral: %r" % result.get("errors"))
    return bytes.fromhex(result["hex"])


# ---- The user ------------------------------------------------------------------------------------

class MixUser:
    """A mixing user on its own connection to the masternode."""

    def __init__(self, node, coins, out_key):
        self.node = node
        self.coins = coins
        self.out_key = out_key
        self.peer = RawPeer(node)
        self.peer.handshake()
        self.collateral = collateral_tx(node, coins)
        self.session = None

    def close(self):
        self.peer.close()

    def wait_for(self, command, accept=lambda payload: True, timeout=60):
        """The payload of the next message of that command that accept takes; others pass by."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TestFailure("no %s within %d s" % (command, timeout))
            message = self.peer.receive(timeout=left)
            check(message is not None, "the masternode closed the connection while waiting for %s" % command)
            if message[0] == "ping":
                self.peer.send("pong", message[1])
            elif message[0] == command and accept(message[1]):
                return message[1]

    def status(self, timeout=60):
        """The next status update: (session, state, entries, status, message code)."""
        return struct.unpack("<iiiii", self.wait_for("mxsu", timeout=timeout))

    def accept(self, denom=DENOM_BIT):
        self.peer.send("mxa", struct.pack("<i", denom) + self.collateral)

    def entry_payload(self):
        txid, vout = self.coins.denom
        return (compact_size(1) + txin_bytes(txid, vout) + self.collateral + compact_size(1) +
                out_bytes(DENOM_VALUE, self.out_key.script))

    def send_entry(self):
        self.peer.send("mxi", self.entry_payload())

    def sign_final(self, timeout=60):
        """Waits for the final transaction, signs this user's input of it and sends the signature;
        answers the final transaction as received."""
        reader = Reader(self.wait_for("mxf", timeout=timeout))
        self.session = reader.int32()
        final = reader.tx()
        result = signed(self.node, final["raw"], [self.coins.key], "ALL|ANYONECANPAY")
        mine = [i for i, txin in enumerate(final["vin"]) if (txin["txid"], txin["vout"]) == self.coins.denom]
        check_equal(len(mine), 1, "this user's inputs in the final transaction")
        signed_in = Reader(bytes.fromhex(result["hex"])).tx()["vin"][mine[0]]
        check(signed_in["script"], "the user's input was signed")
        self.peer.send("mxs", compact_size(1) + txin_bytes(signed_in["txid"], signed_in["vout"], signed_in["script"],
                                                           signed_in["sequence"]))
        return final

    def completion(self, timeout=60):
        """(session, message code) of the completion message."""
        return struct.unpack("<ii", self.wait_for("mxc", timeout=timeout))

    def fetch_broadcast(self, timeout=60):
        """Waits for the announced mixing broadcast, asks for it and answers (transaction, rest of
        the record)."""
        hashes = []
        while not hashes:
            hashes = [h for kind, h in inv_items(self.wait_for("inv", timeout=timeout)) if kind == MSG_INV_MIXTX]
        self.peer.send("getdata", compact_size(1) + struct.pack("<I", MSG_INV_MIXTX) + hashes[0])
        reader = Reader(self.wait_for("mxtx", timeout=timeout))
        tx = reader.tx()
        check_equal(tx["txid"], hashes[0][::-1].hex(), "the served broadcast is the announced one")
        vin = reader.txin()
        sig = reader.blob()
        sig_time = struct.unpack("<q", reader.take(8))[0]
        return tx, {"vin": vin, "sig": sig, "sigTime": sig_time}


def inv_items(payload):
    reader = Reader(payload)
    return [(struct.unpack("<I", reader.take(4))[0], reader.take(32)) for _ in range(reader.compact())]


def run_session(users, accepted=False):
    """One whole session of the users (their accept requests already answered when accepted is
    set); answers (final transaction as sent for signing, completion codes, seconds from the
    first "mxa", or from the ready queue, to the last code)."""
    start = time.monotonic()
    if not accepted:
        for user in users:
            user.accept()
            session, _, _, status, code = user.status()
            check_equal((status, code), (STATUS_ACCEPTED, MSG_NOERR), "the accept answer")
            check(session != 0, "a session number")
    # The session is full: the masternode's next step relays its ready queue.
    for user in users:
        user.wait_for("mxq", is_ready_queue)
    for user in users:
        user.send_entry()
        _, _, _, status, code = user.status()
        check_equal((status, code), (STATUS_ACCEPTED, MSG_ENTRIES_ADDED), "the entry answer")
    finals = [user.sign_final() for user in users]
    codes = [user.completion() for user in users]
    return finals[0], codes, time.monotonic() - start


def is_ready_queue(payload):
    """A queue announcement whose ready flag is set (denom, input, time, ready, signature)."""
    reader = Reader(payload)
    reader.int32()
    reader.txin()
    reader.take(8)
    return reader.take(1) == b"\x01"


# ---- The masternode --------------------------------------------------------------------------------

# An entry is enabled once its last ping is ten minutes younger than its announcement.
ENABLED_ANNOUNCE_AGE = 1000


def masternode_network(ctx, chain, others=1, extra=(), others_extra=(), enabled=False, prepare=None):
    """node0 a started masternode (its entry in every node's list, from mncache.dat), and others
    plain nodes in a line behind it, each connected to the one before; every sync finished.

    By default the entry is announced and pinged five minutes ago: every node lists it, but as
    pre-enabled, which suits users that talk to the masternode directly. With enabled the
    announcement is older and its ping fresh, so every node takes the entry as enabled from the
    start, as a mixing wallet needs to pick it (the masternode itself pings only every ten
    minutes, and only to the peers it has then). prepare(node), if given, runs on each other
    node's stopped data folder before its start behind the masternode."""
    collateral = chain.outputs("collateral")[0]
    collateral_key = read_test_keys()["masternode"][0]
    nodes = [chain.add_node(ctx) for _ in range(1 + others)]
    nodes[0].start(QUIET + ["-bind=" + MASTERNODE_HOST])
    ping_block = nodes[0].rpc("getblockhash", [nodes[0].rpc("getblockcount") - 12])
    tool = os.path.join(ctx.bindir, "vesk-mnfixture")
    if not os.path.exists(tool):
        raise TestFailure("no vesk-mnfixture in %s" % ctx.bindir)

    def fixture(*args):
        p = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True, timeout=60)
        check_equal(p.returncode, 0, "vesk-mnfixture %s: %s" % (args[0], p.stderr))
        return {k: bytes.fromhex(v) for k, v in (line.split(" ", 1) for line in p.stdout.splitlines())}

    # From the address the masternode finds for itself.
    now = int(time.time())
    announced = fixture("announce", collateral["txid"], collateral["vout"], collateral_key.wif, MASTERNODE_KEY.wif,
                        "%s:%d" % (MASTERNODE_HOST, nodes[0].port), ping_block,
                        now - (ENABLED_ANNOUNCE_AGE if enabled else 300))
    mnb = announced["mnb"]
    if enabled:
        check(mnb.endswith(announced["mnp"]), "the announcement ends with its ping")
        fresh = fixture("ping", collateral["txid"], collateral["vout"], MASTERNODE_KEY.wif, ping_block, now)["mnp"]
        mnb = mnb[:len(mnb) - len(announced["mnp"])] + fresh
    outpoint, entry = cache_entry(mnb)
    nodes[0].stop()
    for node in nodes[1:]:
        node.start(QUIET + ["-listen=0", "-connect=127.0.0.1:1"])
        node.stop()
    for node in nodes:
        write_cache_with(os.path.join(node.chain_dir(), "mncache.dat"), outpoint, entry)
    for node in nodes[1:] if prepare else ():
        prepare(node)

    debug = ["-debug=quelmix", "-debug=net", "-debug=mempool"]
    nodes[0].start(QUIET + debug + list(extra) + ["-bind=" + MASTERNODE_HOST, "-bind=127.0.0.1", "-masternode",
                                                  "-masternodeprivkey=" + MASTERNODE_KEY.wif,
                                                  "-externalip=" + MASTERNODE_HOST])
    # A masternode takes no inbound connection before its sync is done.
    nodes[0].wait_for_log(r"Masternodes: 1, ", since=nodes[0].log_offset)
    since = finish_sync(nodes[0])
    nodes[0].wait_for_log(r"CActiveMasternode::ManageStateRemote -- STARTED!$", since=since)
    # One at a time: a node on the old tip takes its first peer for the headers, which must be
    # the one before it, not the next node that is just as far behind.
    for before, node in zip(nodes, nodes[1:]):
        node.start(QUIET + debug + list(others_extra) + ["-bind=127.0.0.1", "-connect=127.0.0.1:%d" % before.port])
        wait_until("node%d connected to node%d" % (node.index, before.index),
                   lambda n=node: any(p.get("version", 0) > 0 for p in n.rpc("getpeerinfo")))
        node.wait_for_log(r"Masternodes: 1, ", since=node.log_offset)
        finish_sync(node)
    return nodes, outpoint
