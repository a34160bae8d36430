#!/usr/bin/env python3
"""Message processing between real veskd processes on loopback: the handshake both ways, block
sync across three nodes and back, transaction relay into a peer's pool, an orphan accepted once
its parent arrives, an invalid orphan that costs its own sender, blocks sent before their parents
that cost their sender nothing (also without work while the node's headers lag behind the clock)
where an invalid block, or one on an unknown parent without its work once the headers are current,
costs it the connection, framing faults that drop only their own connection, and the framing
of every message on the wire as a packet capture shows it."""

import os
import shutil
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import BlockBuilder, TestKey, coinbase_tx, dsha256, fresh_chain_builder, header_bytes  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-debug=net", "-debug=mempool"]
KEY = TestKey(0x5eed)
MAGIC = bytes([0x42, 0x49, 0x4E, 0xAA])
PROTOCOL_VERSION = 70210


def wait_until(predicate, what, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def frame(command, payload):
    return (MAGIC + command.encode().ljust(12, b"\0") + struct.pack("<I", len(payload)) + dsha256(payload)[:4] +
            payload)


def net_address(host="0.0.0.0", port=0):
    return struct.pack("<Q", 1) + b"\0" * 10 + b"\xff\xff" + socket.inet_aton(host) + struct.pack(">H", port)


class RawPeer:
    """A peer of the test's own: a socket from the given loopback source, messages framed by hand."""

    def __init__(self, node, source="127.0.0.1", host="127.0.0.1"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind((source, 0))
        self.sock.settimeout(10)
        self.sock.connect((host, node.port))
        self.buffer = b""

    def send(self, command, payload=b""):
        self.sock.sendall(frame(command, payload))

    def receive(self, timeout=30):
        """The next (command, payload); None when the node closed the connection."""
        deadline = time.monotonic() + timeout
        while True:
            if len(self.buffer) >= 24:
                size = struct.unpack("<I", self.buffer[16:20])[0]
                if len(self.buffer) >= 24 + size:
                    command = self.buffer[4:16].rstrip(b"\0").decode()
                    payload = self.buffer[24:24 + size]
                    self.buffer = self.buffer[24 + size:]
                    return command, payload
            self.sock.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise AssertionError("no message from the node within %d s" % timeout)
            except ConnectionResetError:
                return None
            if not chunk:
                return None
            self.buffer += chunk

    def handshake(self):
        payload = (struct.pack("<iQq", PROTOCOL_VERSION, 1, int(time.time())) + net_address() + net_address() +
                   struct.pack("<Q", 0x1234) + b"\x06/test/" + struct.pack("<i", 0) + b"\x01")
        self.send("version", payload)
        seen = set()
        while "verack" not in seen:
            message = self.receive()
            check(message is not None, "the node closed the handshake")
            seen.add(message[0])
        self.send("verack")

    def pong(self):
        """Pings and waits for the answer; False when the node closed the connection instead."""
        nonce = struct.pack("<Q", 0x706f6e67)
        self.send("ping", nonce)
        while True:
            message = self.receive()
            if message is None:
                return False
            if message == ("pong", nonce):
                return True

    def closed_by_node(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if self.receive(timeout=max(1, deadline - time.monotonic())) is None:
                    return True
            except AssertionError:
                return False
        return False

    def close(self):
        self.sock.close()


def start_miner(ctx, extra):
    node = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"] + list(extra))
    builder = fresh_chain_builder(node, KEY, lambda m, p: call(node, m, p))
    return node, builder


def pool(node):
    return set(node.rpc("getrawmempool"))


def spend(node, txid, value, prevtxs=None):
    """A signed new-version spend of txid:0 paying value (coins) back to the harness key."""
    raw = node.rpc("createrawtransaction", [[{"txid": txid, "vout": 0}], {KEY.address: value}])
    params = [raw, prevtxs or [], [KEY.wif]]
    signed = node.rpc("signrawtransaction", params)
    check(signed["complete"], "signed: %r" % (signed,))
    return signed["hex"], node.rpc("decoderawtransaction", [signed["hex"]])["txid"]


def test_sync_relay_and_orphans(ctx):
    a, builder = start_miner(ctx, [])
    hashes = builder.mine(150)
    b = ctx.add_node().start(QUIET + ["-bind=127.0.0.1", "-connect=127.0.0.1:%d" % a.port])
    builder.close()
    wait_until(lambda: b.rpc("getbestblockhash") == a.rpc("getbestblockhash"), "B to reach A's best block")

    # The handshake both ways: B's outbound link is A's inbound one.
    peers_a, peers_b = a.rpc("getpeerinfo"), b.rpc("getpeerinfo")
    check_equal([p["inbound"] for p in peers_b], [False], "B's one link is outbound")
    check(any(p["inbound"] and p["version"] == PROTOCOL_VERSION for p in peers_a), "A sees B inbound: %r" % peers_a)
    check_equal(peers_b[0]["version"], PROTOCOL_VERSION, "B sees A's version")
    check_equal(peers_b[0]["subver"], "/Vesk Core:2.6.2/", "A's user agent")

    c = ctx.add_node().start(QUIET + ["-bind=127.0.0.1", "-connect=127.0.0.1:%d" % b.port])
    wait_until(lambda: c.rpc("getblockcount") == 150, "C to sync from B")
    builder_c = BlockBuilder(c, KEY, lambda m, p: call(c, m, p))
    top = builder_c.mine(1)[0]
    builder_c.close()
    wait_until(lambda: a.rpc("getbestblockhash") == top, "C's block to reach A")

    # A new-version spend of a mature coinbase enters A's pool and, relayed, B's.
    coinbases = [a.rpc("getblock", [h])["tx"][0] for h in hashes[:3]]
    value = a.rpc("gettxout", [coinbases[0], 0])["value"]
    tx_hex, txid = spend(a, coinbases[0], value - 0.001)
    check_equal(a.rpc("sendrawtransaction", [tx_hex]), txid, "sendrawtransaction")
    wait_until(lambda: txid in pool(b), "the transaction in B's pool")

    # A child before its parent: B keeps it as an orphan of the raw peer, then takes both.
    parent_hex, parent_id = spend(a, coinbases[1], value - 0.001)
    parent_script = KEY.script.hex()
    prev = [{"txid": parent_id, "vout": 0, "scriptPubKey": parent_script, "amount": value - 0.001}]
    child_hex, child_id = spend(a, parent_id, value - 0.002, prev)
    peer = RawPeer(b)
    peer.handshake()
    peer.send("tx", bytes.fromhex(child_hex))
    b.wait_for_log(r"stored orphan tx %s" % child_id)
    check(child_id not in pool(b), "the child waits outside the pool")
    a.rpc("sendrawtransaction", [parent_hex])
    wait_until(lambda: {parent_id, child_id} <= pool(b), "parent and child in B's pool")
    b.wait_for_log(r"accepted orphan tx %s" % child_id)

    # An orphan with an unsigned input: its parent's arrival from A costs the raw peer, not A.
    parent2_hex, parent2_id = spend(a, coinbases[2], value - 0.001)
    bad = a.rpc("createrawtransaction", [[{"txid": parent2_id, "vout": 0}], {KEY.address: value - 0.002}])
    bad_id = a.rpc("decoderawtransaction", [bad])["txid"]
    peer.send("tx", bytes.fromhex(bad))
    b.wait_for_log(r"stored orphan tx %s" % bad_id)
    a.rpc("sendrawtransaction", [parent2_hex])
    wait_until(lambda: parent2_id in pool(b), "the second parent in B's pool")
    b.wait_for_log(r"invalid orphan tx %s" % bad_id)
    check(bad_id not in pool(b), "the invalid orphan stays out")
    check(peer.closed_by_node(), "the orphan's sender was disconnected")
    peer.close()
    b.wait_for_log(r"Warning: not banning local peer 127\.0\.0\.1")
    check_equal([p["inbound"] for p in b.rpc("getpeerinfo") if not p["inbound"]], [False], "B keeps A")
    check(not any("(0 -> " in line and ":%d" % a.port in line for line in b.log_lines()), "A was not punished")
    for node in (c, b, a):
        node.stop()


def block_with_two_coinbases(node, builder):
    """A block on node's tip with a second coinbase, and a nonce that meets the target: node's own
    answer to it is the reason, not "high-hash". Answers the block's bytes."""
    tmpl = builder.template()
    root, body = builder.build(tmpl, txs_hex=[coinbase_tx(tmpl["height"], 1, KEY.script, 999).hex()])
    for nonce in range(200):
        block = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], nonce) + body
        result = node.rpc("submitblock", [block.hex()])
        if result != "high-hash":
            check_equal(result, "bad-cb-multiple", "the node's answer to a second coinbase")
            return block
    raise AssertionError("no nonce under 200 met the regtest target")


def without_work(block, prev_byte):
    """The block on an unknown parent, its header naming a target its hash misses (as a VPOS-era
    header, which carries no work, would be on a chain of the work era)."""
    return block[:4] + bytes([prev_byte]) * 32 + block[36:72] + struct.pack("<I", 0x1d00ffff) + block[76:]


def test_blocks_before_their_parents_cost_their_sender_nothing(ctx):
    a, builder = start_miner(ctx, [])
    hashes = builder.mine(12)
    blocks = [bytes.fromhex(a.rpc("getblock", [h, False])) for h in hashes]
    b = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    hub = RawPeer(b)
    hub.handshake()
    # B's headers end at its old genesis: the network may be past the VPOS start, where tip blocks
    # carry no work. Tip blocks on unknown parents cost their sender nothing, work or not.
    mark = len(b.log_lines())
    for n in range(3):
        hub.send("block", without_work(blocks[-1], 0x40 + n))
    check(hub.pong(), "B dropped the hub for tip blocks it could not judge")
    lines = b.log_lines()[mark:]
    check_equal(sum("prev block not found" in l for l in lines), 3, "tip blocks B could not judge")
    check_equal(sum("proof of work failed" in l for l in lines), 0, "tip blocks B judged by their work")
    check_equal([p["banscore"] for p in b.rpc("getpeerinfo")], [0], "the hub's score after tip blocks without work")
    # A hub passing blocks on as they reach it: eleven arrive before their parents, newest first,
    # enough to cross the ban score at 10 points each.
    mark = len(b.log_lines())
    for block in reversed(blocks[1:]):
        hub.send("block", block)
    # B answers a ping after every message sent before it.
    check(hub.pong(), "B dropped the hub for blocks that came before their parents")
    check_equal(sum("prev block not found" in l for l in b.log_lines()[mark:]), 11, "early blocks B looked at")
    check_equal([p["banscore"] for p in b.rpc("getpeerinfo")], [0], "the hub's score after the early blocks")
    # Then each after its parent: B follows to the tip.
    for block in blocks:
        hub.send("block", block)
    wait_until(lambda: b.rpc("getbestblockhash") == hashes[-1], "B at the hub's tip")
    check_equal([p["banscore"] for p in b.rpc("getpeerinfo")], [0], "the hub's score at the tip")
    check(not any("Misbehaving" in l for l in b.log_lines()), "B counted misbehaviour")

    # With B's headers at the clock the era after them is the work era: blocks on unknown parents
    # whose headers miss the target they name are junk, their work is checked before their parent
    # is sought, and two cost their sender the connection.
    junk = RawPeer(b, source="127.0.0.2")
    junk.handshake()
    mark = len(b.log_lines())
    for n in range(2):
        junk.send("block", without_work(blocks[-1], n + 1))
    check(junk.closed_by_node(), "the sender of blocks without work was kept")
    junk.close()
    lines = b.log_lines()[mark:]
    check_equal(sum("proof of work failed" in l for l in lines), 2, "blocks without work B refused for it")
    check_equal(sum("prev block not found" in l for l in lines), 0, "parents B sought for blocks without work")
    check_equal(sum("BAN THRESHOLD EXCEEDED" in l for l in lines), 1, "bans of the sender of blocks without work")
    check(hub.pong(), "B dropped the hub for another peer's junk")

    # A block that breaks a rule on a known parent still costs its sender the connection.
    mark = len(b.log_lines())
    hub.send("block", block_with_two_coinbases(a, builder))
    builder.close()
    check(hub.closed_by_node(), "the sender of an invalid block was kept")
    hub.close()
    check(any("BAN THRESHOLD EXCEEDED" in l for l in b.log_lines()[mark:]), "no ban score for the invalid block")
    for node in (b, a):
        node.stop()


def test_framing_faults_drop_only_that_connection(ctx):
    a = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    b = ctx.add_node().start(QUIET + ["-connect=127.0.0.1:%d" % a.port, "-listen=0"])
    wait_until(lambda: len(a.rpc("getpeerinfo")) == 1 and a.rpc("getpeerinfo")[0]["version"] == PROTOCOL_VERSION,
               "B's handshake with A")
    # Every peer here is on loopback, as local and inbound onion peers are: the faulty ones share
    # 127.0.0.1 with the honest peer B, so a ban of the address would cut B off too.
    main_start = bytes.fromhex("62696ecc")
    faults = [
        ("the main network's message start", main_start + frame("ping", b"\x01" * 8)[4:]),
        ("an announced payload of 4 GiB", b"\xff" * 24),
    ]
    for what, data in faults:
        bad = RawPeer(a, source="127.0.0.1")
        bad.handshake()
        bad.sock.sendall(data)
        check(bad.closed_by_node(), "the peer sending %s was not dropped" % what)
        bad.close()
        wait_until(lambda: len(a.rpc("getpeerinfo")) <= 1, "the faulty peer's removal")
        check_equal([e["address"] for e in a.rpc("listbanned")], [], "bans after %s" % what)
        check_equal([p["inbound"] for p in b.rpc("getpeerinfo")], [False], "B's link to A after %s" % what)
    # A new connection from the same address is taken: nothing was banned.
    again = RawPeer(a, source="127.0.0.1")
    again.handshake()
    again.close()
    check_equal(a.rpc("listbanned"), [], "bans at the end")
    for node in (b, a):
        node.stop()


# ---- Packet capture -----------------------------------------------------------------------------

def capture_permitted():
    if shutil.which("tcpdump") is None:
        return "tcpdump is not installed (scripts/install-deps.sh installs it)"
    if os.geteuid() != 0:
        return "capturing on lo needs root or CAP_NET_RAW"
    return None


def read_pcap(path):
    """TCP payloads per direction (source port, destination port), in sequence order."""
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
    linktype = struct.unpack(endian + "I", data[20:24])[0]
    pos = 24
    segments = {}
    while pos + 16 <= len(data):
        _, _, incl, _ = struct.unpack(endian + "IIII", data[pos:pos + 16])
        packet = data[pos + 16:pos + 16 + incl]
        pos += 16 + incl
        if linktype == 1:      # Ethernet
            ethertype, packet = struct.unpack(">H", packet[12:14])[0], packet[14:]
        elif linktype == 113:  # Linux cooked capture
            ethertype, packet = struct.unpack(">H", packet[14:16])[0], packet[16:]
        elif linktype == 276:  # Linux cooked capture v2
            ethertype, packet = struct.unpack(">H", packet[0:2])[0], packet[20:]
        else:
            raise AssertionError("unexpected link type %d" % linktype)
        if ethertype != 0x0800 or packet[9] != 6:
            continue
        ihl = (packet[0] & 0x0F) * 4
        tcp = packet[ihl:struct.unpack(">H", packet[2:4])[0]]
        sport, dport, seq = struct.unpack(">HHI", tcp[:8])
        payload = tcp[(tcp[12] >> 4) * 4:]
        if payload:
            segments.setdefault((sport, dport), {})[seq] = payload
    streams = {}
    for key, by_seq in segments.items():
        streams[key] = b"".join(by_seq[s] for s in sorted(by_seq))
    return streams


def check_framing(stream):
    """Every message's magic, command, length and checksum; the commands seen."""
    commands = []
    pos = 0
    while pos < len(stream):
        header = stream[pos:pos + 24]
        check_equal(len(header), 24, "a whole header")
        check_equal(header[:4], MAGIC, "message start")
        raw = header[4:16]
        name = raw.rstrip(b"\0")
        check(name and all(0x20 < ch < 0x7F for ch in name) and set(raw[len(name):]) <= {0}, "command %r" % raw)
        size = struct.unpack("<I", header[16:20])[0]
        payload = stream[pos + 24:pos + 24 + size]
        check_equal(len(payload), size, "payload of %s" % name)
        check_equal(header[20:24], dsha256(payload)[:4], "checksum of %s" % name)
        commands.append(name.decode())
        pos += 24 + size
    return commands


def test_packet_capture_shows_the_framing(ctx):
    reason = capture_permitted()
    if reason:
        print("SKIP packet capture: %s" % reason)
        return
    a, builder = start_miner(ctx, [])
    builder.mine(20)
    builder.close()
    pcap = os.path.join(ctx.tmpdir, "p2p.pcap")
    dump = subprocess.Popen(["tcpdump", "-i", "lo", "-U", "-s", "0", "-w", pcap, "tcp port %d" % a.port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # tcpdump says "listening on lo" once the capture runs, or why it cannot.
        first = dump.stderr.readline().decode(errors="replace")
        time.sleep(0.2)
        if "listening on" not in first or dump.poll() is not None:
            raise AssertionError("tcpdump did not start: %s" % first)
        b = ctx.add_node().start(QUIET + ["-connect=127.0.0.1:%d" % a.port, "-listen=0"])
        wait_until(lambda: b.rpc("getbestblockhash") == a.rpc("getbestblockhash"), "B's sync")
        b.rpc("ping")
        time.sleep(2)
        b.stop()
    finally:
        time.sleep(0.5)
        dump.terminate()
        dump.wait(timeout=10)
    streams = read_pcap(pcap)
    to_a = [s for (sport, dport), s in streams.items() if dport == a.port]
    from_a = [s for (sport, dport), s in streams.items() if sport == a.port]
    check(to_a and from_a, "both directions captured: %r" % list(streams))
    sent_by_b = check_framing(to_a[0])
    sent_by_a = check_framing(from_a[0])
    check_equal(sent_by_b[:1], ["version"], "B opens with version")
    for name in ("verack", "getheaders", "getdata", "ping"):
        check(name in sent_by_b, "B sent %s: %r" % (name, sent_by_b))
    for name in ("version", "verack", "headers", "block"):
        check(name in sent_by_a, "A sent %s: %r" % (name, sent_by_a))
    check(sent_by_a.count("block") >= 20, "A sent the 20 blocks")
    a.stop()


if __name__ == "__main__":
    run_tests(globals())
