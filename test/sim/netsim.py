"""A network of real veskd -regtest nodes on this machine: each node in a network namespace of its
own, every namespace wired to one virtual switch through a wirefilter that delays its packets,
partitions made with nftables inside the namespaces. Root only (namespaces, taps).

Layout, for a run of process P:
    namespace  vsimP-<i>          one per node (and one per hostile host)
    switch     <tmp>/sw/<i>       vde_switch inside the namespace, its tap vtap0 holds the address
    wire       wirefilter <i>     between the node's switch and the hub, half the path's delay
    hub        <tmp>/sw/hub       vde_switch in no namespace and with no tap: the one bridge
A packet from node a to node b crosses a's wire and b's wire, so each wire carries half of the
delay and of the jitter asked for a path. Nothing is attached to the host's own interfaces.

Everything a Network starts it stops on exit, on an error and on SIGINT/SIGTERM; a run killed
with SIGKILL leaves namespaces named after its dead pid, which `netsim.py --cleanup` removes.
"""

import argparse
import concurrent.futures
import ctypes
import datetime
import http.client
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from blockbuilder import BlockBuilder, PeerHold, TestKey, compact_size, dsha256, merkle_root, spend_tx  # noqa: E402
from forkchain import LONG_CHAIN_START_TIMEOUT, ForkChain, link_datadir, read_test_keys  # noqa: E402
from forkchain_import_test import FEE, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import coinbase_bytes, mine_current_block  # noqa: E402
from test_framework import START_TIMEOUT, Node, TestContext, TestFailure  # noqa: E402

PREFIX = "vsim"
NFT_TABLE = "vesksim"
TAP = "vtap0"
KEY = TestKey(0x51a1)
# Node i is 23.(i+1).0.1 and hostile address k is 22.k.0.1: one flat /7 on the bridge, and a /16
# of its own for every address, so the nodes' address groups tell them all apart as on the
# internet (and an attacker gets no help from sharing one).
HONEST_ADDRESS = "23.%d.0.1"
HOSTILE_ADDRESS = "22.%d.0.1"
PREFIX_LEN = 7
# The chain's default port: the outbound connector takes other ports only after 50 picks.
P2P_PORT = 25555
RPC_PORT = 18556
NODE_ARGS = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-upnp=0", "-debug=net", "-debug=mempool",
             "-logtimemicros", "-printtoconsole=0"]
STEP_TIMEOUT = 30

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)
TIMESTAMP = re.compile(r"^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}) ")


def log_time(stamp):
    return datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def run(cmd, stdin=None, check=True):
    p = subprocess.run(cmd, input=stdin, capture_output=True, text=True, timeout=STEP_TIMEOUT)
    if check and p.returncode != 0:
        raise TestFailure("%s: exit %d: %s" % (" ".join(cmd), p.returncode, p.stderr.strip()))
    return p


def in_netns(ns, fn):
    """Runs fn on this thread inside namespace ns; a socket made there stays there."""
    own = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
    try:
        target = os.open("/run/netns/" + ns, os.O_RDONLY)
        try:
            if _libc.setns(target, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns into " + ns)
            try:
                return fn()
            finally:
                if _libc.setns(own, CLONE_NEWNET) != 0:
                    # A thread left in a node's namespace would send everything after there.
                    os.write(2, b"netsim: cannot return to the own network namespace\n")
                    os._exit(70)
        finally:
            os.close(target)
    finally:
        os.close(own)


def percentiles(values):
    """(p50, p90, max) of a list, nearest-rank."""
    if not values:
        return None
    s = sorted(values)

    def rank(p):
        return s[min(len(s) - 1, max(0, int(round(p * len(s) + 0.5)) - 1))]
    return rank(0.5), rank(0.9), s[-1]


def fmt_dist(values):
    d = percentiles(values)
    if d is None:
        return "n/a"
    return "p50 %.3f s  p90 %.3f s  max %.3f s  (n=%d)" % (d[0], d[1], d[2], len(values))


class Host:
    """A namespace with one address or more on the bridge."""

    def __init__(self, net, name, addresses):
        self.net = net
        self.name = name
        self.ns = "%s%d-%s" % (PREFIX, os.getpid(), name)
        self.addresses = list(addresses)
        self.sockdir = os.path.join(net.swdir, name)

    def connect(self, address, timeout=10, source=None):
        return in_netns(self.ns, lambda: socket.create_connection(address, timeout, source_address=source))

    def listen(self, address):
        def make():
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(address)
            s.listen(64)
            return s
        return in_netns(self.ns, make)

    def nft(self, script):
        run(["ip", "netns", "exec", self.ns, "nft", "-f", "-"], stdin=script)


class NsConnection(http.client.HTTPConnection):
    def __init__(self, host, port, timeout):
        super().__init__("127.0.0.1", port, timeout=timeout)
        self.sim_host = host

    def connect(self):
        self.sock = self.sim_host.connect(("127.0.0.1", self.port), self.timeout)


class SimNode(Node):
    """A veskd inside its host's namespace; RPC goes over the namespace's own loopback, so it
    is neither delayed nor cut by a partition. With a chain (a prepared data directory) it starts
    on its own copy of it."""

    def __init__(self, ctx, index, host, chain=None):
        self.host = host
        super().__init__(ctx, index, start_timeout=LONG_CHAIN_START_TIMEOUT if chain else START_TIMEOUT)
        # Every namespace has its own ports, so all nodes listen on the same ones.
        self.port, self.rpcport = P2P_PORT, RPC_PORT
        with open(os.path.join(self.datadir, "vesk.conf"), "w") as f:
            f.write("port=%d\nrpcport=%d\n" % (self.port, self.rpcport))
            if chain:
                # The block-index walk visits all 825,000 entries after every block.
                f.write("checkblockindex=0\n")
        if chain:
            link_datadir(os.path.join(chain, "regtest"), os.path.join(self.datadir, "regtest"))
        self.watch = LogWatch(self)

    @property
    def address(self):
        return self.host.addresses[0]

    def args(self, extra):
        return ["ip", "netns", "exec", self.host.ns] + super().args(extra)

    def wait_ports_free(self):
        # The ports are the namespace's; a fresh namespace holds nothing, and a restarted node's
        # previous process has been reaped with its sockets.
        pass

    def http_connection(self, timeout):
        return NsConnection(self.host, self.rpcport, timeout)


class LogWatch:
    """Reads a node's debug.log as it grows and keeps the first time of each event."""

    PATTERNS = {
        "tip": re.compile(r"UpdateTip: new best=([0-9a-f]{64})"),
        "tx": re.compile(r"AcceptToMemoryPool: peer=\d+: accepted ([0-9a-f]{64})"),
        "inv": re.compile(r"got inv: \S+ ([0-9a-f]{64})\s+new"),
        "request": re.compile(r"Requesting block ([0-9a-f]{64})"),
        "block": re.compile(r"received block ([0-9a-f]{64})"),
    }

    def __init__(self, node):
        self.node = node
        self.offset = 0
        self.partial = b""
        self.events = {k: {} for k in self.PATTERNS}
        self.lock = threading.Lock()

    def poll(self):
        with self.lock:
            try:
                with open(self.node.log_path(), "rb") as f:
                    f.seek(self.offset)
                    data = f.read()
            except FileNotFoundError:
                return
            self.offset += len(data)
            data = self.partial + data
            cut = data.rfind(b"\n") + 1
            self.partial = data[cut:]
            for line in data[:cut].decode(errors="replace").splitlines():
                m = TIMESTAMP.match(line)
                if not m:
                    continue
                for kind, regex in self.PATTERNS.items():
                    hit = regex.search(line, m.end())
                    if hit:
                        self.events[kind].setdefault(hit.group(1), log_time(m.group(1)))

    def first(self, kind, key):
        return self.events[kind].get(key)


class NsPeerHold(PeerHold):
    def ensure(self):
        if self.sock is None:
            self.sock = self.node.host.connect((self.node.address, self.node.port))


class SimBuilder(BlockBuilder):
    """The functional harness's block builder on a node in a namespace; it keeps the wall time
    of the submission that was accepted."""

    def __init__(self, node):
        super().__init__(node, KEY, lambda m, p: node.rpc_call(m, p))
        self.peer = NsPeerHold(node)
        self.submitted = {}

    def solve(self, tmpl, root, body):
        calls = self.rpc

        def timed(method, params):
            if method == "submitblock":
                self.last_submit = time.time()
            return calls(method, params)
        self.rpc = timed
        try:
            best, block_hex = super().solve(tmpl, root, body)
        finally:
            self.rpc = calls
        self.submitted[best] = self.last_submit
        return best, block_hex

    def mine_empty(self):
        """One block with the coinbase alone, so the pools' transactions stay there."""
        tmpl = self.template()
        root, body = self.build(tmpl, [])
        return self.solve(tmpl, root, body)[0]


class ForkEraBuilder(SimBuilder):
    """Past the fork height a coinbase is a new-version transaction with the fork fields; it pays
    the masternode the template names. Two builders never make the same coinbase."""

    builders = 0

    def __init__(self, node):
        super().__init__(node)
        ForkEraBuilder.builders += 1
        self.extra = ForkEraBuilder.builders << 20

    def build(self, tmpl, txs_hex=None, value=None, script=None):
        self.extra += 1
        total = tmpl["coinbasevalue"]
        if txs_hex is None:
            txs_hex = [t["data"] for t in tmpl["transactions"]]
        else:
            # The template's value holds its transactions' fees; these others' fees go unclaimed.
            total -= sum(t["fee"] for t in tmpl["transactions"])
        payee = tmpl.get("masternode") or {}
        outputs = [out_bytes(total, KEY.script)]
        if payee.get("script"):
            outputs = [out_bytes(total - payee["amount"], KEY.script),
                       out_bytes(payee["amount"], bytes.fromhex(payee["script"]))]
        coinbase = coinbase_bytes(tmpl["height"], outputs)
        coinbase = coinbase[:-4] + self.extra.to_bytes(4, "little")  # its lock time
        txs = [coinbase] + [bytes.fromhex(t) for t in txs_hex]
        return merkle_root([dsha256(t) for t in txs]), compact_size(len(txs)) + b"".join(txs)


def fresh_builder(node):
    """A builder on a fresh regtest chain: a clock near the genesis lets the node latch off the
    initial download, then the real clock is back."""
    genesis = node.rpc("getblockheader", [node.rpc("getblockhash", [0])])
    node.rpc("setmocktime", [genesis["time"] + 1])
    node.rpc("getblockchaininfo")
    builder = SimBuilder(node)
    builder.template()
    node.rpc("setmocktime", [0])
    return builder


class Network:
    def __init__(self, bindir, nodes, delay_ms, jitter_ms, seed, keep=False, peers=8, forkchain=False):
        if os.geteuid() != 0:
            raise TestFailure("the network harness needs root (namespaces and taps)")
        for tool in ("vde_switch", "wirefilter", "nft", "ip"):
            if shutil.which(tool) is None:
                raise TestFailure("%s is missing (packages vde2, nftables, iproute2)" % tool)
        self.count = nodes
        self.delay, self.jitter = delay_ms, jitter_ms
        self.rng = random.Random(seed)
        self.seed = seed
        self.peers = peers
        self.keep = keep
        self.tmpdir = tempfile.mkdtemp(prefix="vesk_sim_")
        self.swdir = os.path.join(self.tmpdir, "sw")
        os.makedirs(self.swdir)
        self.ctx = TestContext(os.path.abspath(bindir), self.tmpdir)
        self.ctx.sanitizer = "none"
        # The functional tests' fork-era chain (prepared into the build's cache when missing).
        self.chain = ForkChain(self.ctx) if forkchain else None
        self.procs = []       # (what, Popen) of switches and wires
        self.hosts = []
        self.nodes = []
        self.failed = False
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=16)

    # ---- set-up and tear-down -----------------------------------------------------------------

    def __enter__(self):
        self._old_handlers = {s: signal.signal(s, self._on_signal) for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
        try:
            self._spawn("hub", ["vde_switch", "-s", os.path.join(self.swdir, "hub"), "-n", str(self.count + 64)])
            self._wait_path(os.path.join(self.swdir, "hub", "ctl"), "the hub switch")
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            self.failed = True
        self.close()
        return False

    def _on_signal(self, signum, frame):
        raise KeyboardInterrupt("signal %d" % signum)

    def _spawn(self, what, cmd, log=None):
        err = open(log or os.path.join(self.tmpdir, "%s.log" % what.replace(" ", "_")), "w")
        # stdin stays an open pipe: both programs read a console there and end on its end, so
        # they go with this process however it ends.
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=err, stderr=err)
        err.close()
        self.procs.append((what, p))
        return p

    def _wait_path(self, path, what, timeout=10):
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            for name, p in self.procs:
                if p.poll() is not None:
                    raise TestFailure("%s ended with %d" % (name, p.returncode))
            if time.monotonic() > deadline:
                raise TestFailure("%s not up within %d s" % (what, timeout))
            time.sleep(0.05)

    def add_host(self, name, addresses):
        host = Host(self, name, addresses)
        run(["ip", "netns", "add", host.ns])
        self.hosts.append(host)
        self._spawn("switch " + name, ["ip", "netns", "exec", host.ns, "vde_switch", "-s", host.sockdir, "-t", TAP, "-n", "4"])
        self._wait_path(os.path.join(host.sockdir, "ctl"), "switch " + name)
        deadline = time.monotonic() + 10
        while run(["ip", "-n", host.ns, "link", "show", TAP], check=False).returncode != 0:
            if time.monotonic() > deadline:
                raise TestFailure("no tap in %s" % host.ns)
            time.sleep(0.05)
        run(["ip", "-n", host.ns, "link", "set", "lo", "up"])
        for a in host.addresses:
            run(["ip", "-n", host.ns, "addr", "add", "%s/%d" % (a, PREFIX_LEN), "dev", TAP])
        run(["ip", "-n", host.ns, "link", "set", TAP, "up"])
        half_delay, half_jitter = self.delay / 2.0, self.jitter / 2.0
        delay = "%g+%gU" % (half_delay, half_jitter) if half_jitter else "%g" % half_delay
        self._spawn("wire " + name, ["wirefilter", "-v", "%s:%s" % (host.sockdir, os.path.join(self.swdir, "hub")),
                                     "-d", delay])
        return host

    def build(self):
        """The honest hosts and their nodes (not started)."""
        for i in range(self.count):
            host = self.add_host("n%d" % i, [HONEST_ADDRESS % (i + 1)])
            node = SimNode(self.ctx, i, host, self.chain.datadir if self.chain else None)
            self.ctx.nodes.append(node)
            self.nodes.append(node)
        # Each node adds `peers` random others; the seed makes the graph the same every run.
        self.topology = {}
        for node in self.nodes:
            others = [n.index for n in self.nodes if n is not node]
            self.topology[node.index] = sorted(self.rng.sample(others, min(self.peers, len(others))))
        return self

    def node_args(self, node, extra=(), addnodes=True):
        args = NODE_ARGS + ["-bind=%s:%d" % (node.address, P2P_PORT), "-externalip=%s" % node.address]
        if addnodes:
            args += ["-addnode=%s:%d" % (self.nodes[j].address, P2P_PORT) for j in self.topology[node.index]]
        return args + list(extra)

    def start_nodes(self, nodes=None, extra=()):
        nodes = self.nodes if nodes is None else nodes
        self.parallel(lambda n: n.start(self.node_args(n, extra)), nodes)

    def parallel(self, fn, items):
        futures = [self.pool.submit(fn, item) for item in items]
        return [f.result() for f in futures]

    def close(self):
        # A second Ctrl-C must not cut the tear-down short.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        # Nodes first (a clean stop, then a kill), then wires and switches, then the namespaces.
        running = [n for n in self.ctx.running]

        def stop(n):
            try:
                if n.is_running():
                    n.process.send_signal(signal.SIGTERM)
                    n.process.wait(timeout=60)
            except Exception:
                pass
            n.kill()
        try:
            self.parallel(stop, running)
        except Exception:
            for n in running:
                n.kill()
        self.pool.shutdown(wait=True)
        for what, p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for what, p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            if p.stdin:
                p.stdin.close()
        self.procs = []
        for host in self.hosts:
            run(["ip", "netns", "del", host.ns], check=False)
        self.hosts = []
        if self._old_handlers_set():
            for s, h in self._old_handlers.items():
                signal.signal(s, h)
        if self.failed or self.keep:
            print("files kept in %s" % self.tmpdir)
        else:
            shutil.rmtree(self.tmpdir, ignore_errors=True)

    def _old_handlers_set(self):
        return hasattr(self, "_old_handlers")

    # ---- partitions -----------------------------------------------------------------------------

    def partition(self, groups):
        """Cuts every packet between hosts of different groups (lists of hosts); RPC, on each
        namespace's loopback, stays open."""
        for g in groups:
            outside = [a for other in groups if other is not g for h in other for a in h.addresses]
            cut = "{ %s }" % ", ".join(outside)
            script = ("table inet %s {\n chain in { type filter hook input priority 0; ip saddr %s drop; }\n"
                      " chain out { type filter hook output priority 0; ip daddr %s drop; }\n}\n"
                      % (NFT_TABLE, cut, cut))
            self.parallel(lambda h: h.nft(script), g)

    def heal(self, hosts):
        self.parallel(lambda h: h.nft("delete table inet %s\n" % NFT_TABLE), hosts)

    # ---- chain and pool helpers -----------------------------------------------------------------

    def poll_logs(self, nodes=None):
        for n in (self.nodes if nodes is None else nodes):
            n.watch.poll()

    def wait_all(self, what, done, timeout, nodes=None, interval=0.25):
        """Polls the logs until done(node) holds for every node; the nodes still missing, or []."""
        nodes = self.nodes if nodes is None else nodes
        deadline = time.monotonic() + timeout
        while True:
            self.poll_logs(nodes)
            missing = [n for n in nodes if not done(n)]
            if not missing or time.monotonic() > deadline:
                return missing
            time.sleep(interval)

    def wait_links(self, nodes=None, timeout=60):
        """Waits until every node has as many connections (either way round) as it adds peers.
        Not every added peer need be among them: added and automatic connections share the
        outbound slots, and a failed added one is tried again two minutes later. Prints the
        nodes still short after the timeout and goes on: a thin node is part of the picture."""
        nodes = self.nodes if nodes is None else nodes
        want = min(self.peers, len(self.nodes) - 1)
        deadline = time.monotonic() + timeout
        while True:
            counts = self.parallel(lambda n: n.rpc("getconnectioncount"), nodes)
            short = {n.index: c for n, c in zip(nodes, counts) if c < want}
            if not short:
                return
            if time.monotonic() > deadline:
                print("after %d s, nodes with fewer than %d connections: %s" % (timeout, want, short))
                return
            time.sleep(0.5)

    def tips(self, nodes=None):
        nodes = self.nodes if nodes is None else nodes
        return self.parallel(lambda n: n.rpc("getbestblockhash"), nodes)

    def wait_tip(self, tip, timeout, nodes=None):
        """Waits until every node's best block is tip; the nodes that are not there, or []."""
        nodes = self.nodes if nodes is None else nodes
        deadline = time.monotonic() + timeout
        while True:
            missing = [n for n, t in zip(nodes, self.tips(nodes)) if t != tip]
            if not missing or time.monotonic() > deadline:
                return missing
            time.sleep(0.5)


def sign(node, raw):
    signed = node.rpc("signrawtransaction", [raw, [], [KEY.wif]])
    if not signed.get("complete"):
        raise TestFailure("signing: %r" % (signed,))
    return signed["hex"], node.rpc("decoderawtransaction", [signed["hex"]])["txid"]


def spend(node, txid, vout, value):
    """A signed new-version spend paying value coins back to the harness key: what the pools
    take and relay."""
    return sign(node, node.rpc("createrawtransaction", [[{"txid": txid, "vout": vout}], {KEY.address: value}]))


def spend_v1(node, txid, vout, value):
    """A signed version-1 spend: what blocks below the protocol-v1 height take (a fresh regtest
    chain is all below it), and what no pool takes as new."""
    return sign(node, spend_tx(txid, vout, int(round(value * 1e8)), KEY.script).hex())


class Coins:
    """The mature coinbases of the miner's first blocks, each spendable once."""

    def __init__(self, node, hashes):
        self.node = node
        self.left = list(hashes)

    def take(self, signer, how=spend):
        block = self.left.pop(0)
        cb = self.node.rpc("getblock", [block])["tx"][0]
        value = self.node.rpc("gettxout", [cb, 0])["value"]
        return how(signer, cb, 0, round(value - 0.001, 8))


def txid_of(tx_hex):
    return dsha256(bytes.fromhex(tx_hex))[::-1].hex()


class ForkEraCoins:
    """Outputs of one fan-out of the fork-era chain's spendable change, mined on node 0, each
    spendable once by a new-version transaction: past the protocol-v1 height both blocks and
    pools take those."""

    def __init__(self, net, builder, count):
        holder = read_test_keys()["lockholder"][0]
        change = net.chain.outputs("change")[0]
        share = (change["value"] - FEE) // count
        raw = tx_bytes(102, [(change["txid"], change["vout"], b"")], [out_bytes(share, KEY.script)] * count)
        tx_hex = self._sign(net.nodes[0], raw, holder.wif)
        builder.mine(1, [tx_hex])
        txid = txid_of(tx_hex)
        self.left = [(txid, n, share) for n in range(count)]

    @staticmethod
    def _sign(node, raw, wif):
        signed = node.rpc("signrawtransaction", [raw.hex(), None, [wif]])
        if not signed.get("complete"):
            raise TestFailure("signing: %r" % (signed,))
        return signed["hex"]

    def take(self, signer):
        txid, n, value = self.left.pop(0)
        tx_hex = self._sign(signer, tx_bytes(102, [(txid, n, b"")], [out_bytes(value - FEE, KEY.script)]), KEY.wif)
        return tx_hex, txid_of(tx_hex)


def stage_breakdown(net, blocks, origins):
    """Where a block's time goes at the nodes that had to fetch it: from its submission until the
    node requests it (the hops before it and the announcement: headers, or an inv and then the
    request), from the request until it arrives, and from there until it is the node's tip."""
    stages = {"until request": [], "inv to request": [], "transfer": [], "validation": []}
    for h in blocks:
        t0 = origins[h]
        for n in net.nodes:
            w = n.watch
            inv, req, got, tip = (w.first("inv", h), w.first("request", h), w.first("block", h), w.first("tip", h))
            if None in (req, got, tip):
                continue
            stages["until request"].append(req - t0)
            if inv is not None and inv <= req:
                stages["inv to request"].append(req - inv)
            stages["transfer"].append(got - req)
            stages["validation"].append(tip - got)
    return stages


def common_options(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--bindir", required=True, help="the build's src folder (veskd is in its daemon/)")
    parser.add_argument("--nodes", type=int, default=50)
    parser.add_argument("--delay", type=float, default=50, help="one-way delay between two nodes, ms")
    parser.add_argument("--jitter", type=float, default=20, help="its random variation, ms (uniform)")
    parser.add_argument("--seed", type=int, default=112)
    parser.add_argument("--keep", action="store_true", help="keep the data directories and logs")
    parser.add_argument("--no-time-targets", action="store_true",
                        help="print the timed targets' figures without failing on them (a machine shared with other "
                             "work, as in CI); every other property still decides")
    return parser


def report(name, checks, time_targets=True):
    """Prints each (property, ok, detail[, timed]) and answers 1 when one failed, else 0. A timed
    target (fourth item true) only counts with time_targets; otherwise it is printed as "INFO"."""
    failed = []
    for check in checks:
        what, ok, detail = check[:3]
        timed = len(check) > 3 and check[3]
        binding = time_targets or not timed
        print("%s %s: %s" % ("PASS" if ok else ("FAIL" if binding else "INFO"), what, detail))
        if not ok and binding:
            failed.append(what)
    print("%s: %s" % (name, "failed" if failed else "passed"))
    return 1 if failed else 0


def prepare_chain(net, blocks=110):
    """Starts every node, mines the first blocks on node 0 (their coinbases are the coins the
    scenarios spend) and waits until every node has them; the builder and the block hashes."""
    net.start_nodes()
    builder = fresh_builder(net.nodes[0])
    hashes = builder.mine(blocks)
    missing = net.wait_tip(hashes[-1], 180)
    if missing:
        raise TestFailure("initial sync: nodes %s not at height %d" % ([n.index for n in missing], blocks))
    # A node opens its connections one after another; a transaction relays only to the peers
    # connected when it is accepted, so the scenarios start once the nodes have theirs.
    net.wait_links()
    return builder, hashes


def prepare_forkchain(net, coins):
    """Starts every node on its copy of the fork-era chain. Its tip is old: node 0 mines a block
    stamped now, which ends every node's download state; then each node's masternode sync is
    stepped to its end by hand (no masternodes run here) so templates and pools work. Answers the
    builder and a ForkEraCoins of `coins` outputs, mined and on every node."""
    net.start_nodes()
    # A node still downloading asks one peer for headers and learns of other blocks only when they
    # are announced: the block is mined once the links are up, and again for a node whose
    # handshake with node 0 was not done when the first was announced.
    net.wait_links()
    missing = net.nodes[1:]
    for _ in range(3):
        mine_current_block(net.nodes[0])
        missing = net.wait_tip(net.nodes[0].rpc("getbestblockhash"), 60)
        if not missing:
            break
    if missing:
        raise TestFailure("nodes %s did not take node 0's current block" % [n.index for n in missing])

    def finish_sync(n):
        for _ in range(10):
            if n.rpc("mnsync", ["status"])["AssetID"] >= 999:
                return
            n.rpc("mnsync", ["next"])
        raise TestFailure("node%d's masternode sync did not end" % n.index)
    net.parallel(finish_sync, net.nodes)
    net.wait_links()
    builder = ForkEraBuilder(net.nodes[0])
    spendable = ForkEraCoins(net, builder, coins)
    tip = net.nodes[0].rpc("getbestblockhash")
    missing = net.wait_tip(tip, 120)
    if missing:
        raise TestFailure("nodes %s did not take the fan-out's block" % [n.index for n in missing])
    return builder, spendable


def cleanup_stale():
    """Removes the namespaces of runs whose process is gone."""
    out = run(["ip", "netns", "list"]).stdout
    for line in out.splitlines():
        name = line.split()[0] if line.split() else ""
        m = re.match(r"^%s(\d+)-" % PREFIX, name)
        if m and not os.path.exists("/proc/%s" % m.group(1)):
            run(["ip", "netns", "del", name], check=False)
            print("removed %s" % name)


if __name__ == "__main__":
    if sys.argv[1:] == ["--cleanup"]:
        cleanup_stale()
    else:
        print("usage: netsim.py --cleanup   (removes namespaces left by killed runs)")
