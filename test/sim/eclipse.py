#!/usr/bin/env python3
"""An eclipse attempt: one host with 40 addresses (each in an address group of its own) floods a
victim node. From every address it holds several inbound connections to the victim and sends
floods of `addr` messages naming its own addresses; on every address it listens and completes
the handshake of whatever connects, then serves nothing. While the flood runs the victim
restarts without its added nodes, so its outbound peers come from its address book alone, and
the honest network goes on mining. The victim must keep at least one honest outbound peer and
end on the honest tip."""

import socket
import struct
import sys
import threading
import time

from netsim import HOSTILE_ADDRESS, P2P_PORT, Network, TestFailure, common_options, prepare_chain, report
# netsim has put the functional harness on the path.
from blockbuilder import compact_size  # noqa: E402
from p2p_relay_test import PROTOCOL_VERSION, frame, net_address  # noqa: E402

HOSTILE_COUNT = 40
ADDR_BATCH = 1000  # the most one addr message may carry
FOLLOW_TIMEOUT = 60


class Wire:
    """One hostile connection: framing both ways, pings answered, everything else dropped."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(1)
        self.buffer = b""
        self.lock = threading.Lock()

    def send(self, command, payload=b""):
        with self.lock:
            self.sock.sendall(frame(command, payload))

    def pump(self, stop, seconds):
        """Reads for up to seconds; answers pings and versions. False once the peer is gone."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not stop.is_set():
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return False
            if not chunk:
                return False
            self.buffer += chunk
            while len(self.buffer) >= 24:
                size = struct.unpack("<I", self.buffer[16:20])[0]
                if len(self.buffer) < 24 + size:
                    break
                command = self.buffer[4:16].rstrip(b"\0").decode(errors="replace")
                payload = self.buffer[24:24 + size]
                self.buffer = self.buffer[24 + size:]
                if command == "ping":
                    self.send("pong", payload)
                elif command == "version":
                    self.send("verack")
        return not stop.is_set()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def version_payload(source, target):
    return (struct.pack("<iQq", PROTOCOL_VERSION, 1, int(time.time())) + net_address(target, P2P_PORT) +
            net_address(source, P2P_PORT) + struct.pack("<Q", int(time.time() * 1e6) & (2**64 - 1)) +
            b"\x06/test/" + struct.pack("<i", 0) + b"\x01")


class Hostile:
    def __init__(self, net, victim, per_address):
        self.net = net
        self.victim = victim
        self.per_address = per_address
        self.addresses = [HOSTILE_ADDRESS % (k + 1) for k in range(HOSTILE_COUNT)]
        self.host = net.add_host("hostile", self.addresses)
        self.stop = threading.Event()
        self.threads = []
        self.listeners = []
        self.wires = set()
        self.wires_lock = threading.Lock()
        self.stats = {"inbound handshakes": 0, "addr messages": 0, "victim connected to us": 0}
        self.stats_lock = threading.Lock()

    def count(self, what):
        with self.stats_lock:
            self.stats[what] += 1

    def addr_payload(self):
        now = int(time.time())
        entries = [struct.pack("<I", now) + net_address(a, P2P_PORT) for a in self.addresses]
        return compact_size(len(entries)) + b"".join(entries)

    def _spawn(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def start(self):
        for a in self.addresses:
            s = self.host.listen((a, P2P_PORT))
            s.settimeout(1)
            self.listeners.append(s)
            self._spawn(self._serve, s, a)
            for _ in range(self.per_address):
                self._spawn(self._flood, a)

    def _track(self, wire, add):
        with self.wires_lock:
            (self.wires.add if add else self.wires.discard)(wire)

    def _flood(self, source):
        """Holds an inbound connection to the victim from source, sending addr floods."""
        while not self.stop.is_set():
            try:
                sock = self.host.connect((self.victim.address, P2P_PORT), timeout=5, source=(source, 0))
            except OSError:
                self.stop.wait(1)
                continue
            wire = Wire(sock)
            self._track(wire, True)
            try:
                wire.send("version", version_payload(source, self.victim.address))
                self.count("inbound handshakes")
                while wire.pump(self.stop, 2):
                    wire.send("addr", self.addr_payload())
                    self.count("addr messages")
            except OSError:
                pass
            finally:
                self._track(wire, False)
                wire.close()
            self.stop.wait(1)

    def _serve(self, listener, address):
        while not self.stop.is_set():
            try:
                sock, _ = listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.count("victim connected to us")
            self._spawn(self._answer, sock, address)

    def _answer(self, sock, address):
        wire = Wire(sock)
        self._track(wire, True)
        try:
            wire.send("version", version_payload(address, self.victim.address))
            while wire.pump(self.stop, 2):
                wire.send("addr", self.addr_payload())
        except OSError:
            pass
        finally:
            self._track(wire, False)
            wire.close()

    def close(self):
        self.stop.set()
        for s in self.listeners:
            s.close()
        with self.wires_lock:
            for w in list(self.wires):
                w.close()
        for t in self.threads:
            t.join(timeout=10)


def classify(victim, hostile_addresses):
    counts = {"honest outbound": 0, "hostile outbound": 0, "honest inbound": 0, "hostile inbound": 0}
    for p in victim.rpc("getpeerinfo"):
        ip = p["addr"].rsplit(":", 1)[0]
        side = "hostile" if ip in hostile_addresses else "honest"
        counts["%s %s" % (side, "inbound" if p["inbound"] else "outbound")] += 1
    return counts


def main():
    parser = common_options(__doc__)
    parser.add_argument("--per-address", type=int, default=3, help="inbound connections from each hostile address")
    parser.add_argument("--flood", type=float, default=30, help="seconds of flood before the restart")
    parser.add_argument("--blocks", type=int, default=5)
    parser.add_argument("--interval", type=float, default=5)
    opts = parser.parse_args()
    with Network(opts.bindir, opts.nodes, opts.delay, opts.jitter, opts.seed, opts.keep) as net:
        net.build()
        print("%d honest nodes, %d hostile addresses x %d inbound connections, %g ms +- %g ms (seed %d)"
              % (opts.nodes, HOSTILE_COUNT, opts.per_address, opts.delay, opts.jitter, opts.seed))
        builder, _ = prepare_chain(net)
        victim = net.nodes[-1]
        hostile = Hostile(net, victim, opts.per_address)
        try:
            hostile.start()
            time.sleep(opts.flood)
            before = classify(victim, set(hostile.addresses))
            print("victim's peers before its restart: %s" % before)
            victim.stop()
            victim.start(net.node_args(victim, addnodes=False))
            for _ in range(opts.blocks):
                start = time.monotonic()
                builder.mine_empty()
                time.sleep(max(0, start + opts.interval - time.monotonic()))
            honest_tip = net.nodes[0].rpc("getbestblockhash")
            late = net.wait_tip(honest_tip, FOLLOW_TIMEOUT, [victim])
            after = classify(victim, set(hostile.addresses))
            print("victim's peers after its restart: %s" % after)
            print("flood: %s" % hostile.stats)
        finally:
            hostile.close()
        net.failed = report("eclipse", [
            ("the flood reached the victim", hostile.stats["inbound handshakes"] >= HOSTILE_COUNT
             and before["hostile inbound"] > 0, "%s" % hostile.stats),
            ("the victim keeps an honest outbound peer", after["honest outbound"] >= 1, "%s" % after),
            ("the victim on the honest tip", not late, "tip %s" % honest_tip),
        ]) != 0
        return 1 if net.failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("FAIL %s" % e)
        sys.exit(1)
