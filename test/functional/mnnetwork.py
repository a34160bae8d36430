"""A masternode network on the fork-era regtest chain for functional tests.

start_network(ctx, n_masternodes, n_plain, extra_args) starts n_plain plain nodes and
n_masternodes -masternode nodes on copies of the fork-era chain (forkchain.py). The first plain
node is the hub: it listens on 127.0.0.1, holds the regtest spork key, and every other node
connects to it. Masternode i listens on 127.0.0.(i + 2) with its own port, which it names with
-externalip; its collateral is the chain's collateral output i (1000 VESK locked six months for
test key i), its masternode key masternode_key(i).

The chain's tip is old, so the harness mines one block stamped with the clock, takes every node
through the masternode sync to its end (999), hands the hub every masternode's announcement
(vesk-mnfixture) through a test peer of its own, and waits until every node lists every
masternode and every -masternode node has started ("Masternode successfully started").
Announcements are signed well over ten minutes ago, so the ping each masternode sends when it
starts makes its entry enabled at once (payable and ranked); ping_all() sends fixture pings for
a test that runs long enough for entries to wait for another.

The network: .plain (the hub first), .masternodes (the -masternode nodes, each with its record as
.mn: outpoint, collateral, keys, address), .entries (those records), .all; mine_block(node) mines
on node's template (paying the masternode it names) and waits for every node to have the block,
sync_all(), set_spork(name, value), wait_until(what, predicate, timeout), stop()."""

import os
import re
import subprocess
import time

from blockbuilder import TestKey, compact_size, dsha256, header_bytes, merkle_root, push_data, push_int
from forkchain import ForkChain, read_test_keys
from forkchain_import_test import REGTEST_BITS, out_bytes, tx_bytes
from p2p_relay_test import RawPeer
from test_framework import TestFailure, check, check_equal, wait_until

# Why the scripts of such networks run only in the release build: under a sanitizer their nodes
# would not finish within any sensible time (their C++ runs under the sanitizers in the unit tests).
SANITIZER_SKIP = "a network of masternodes on the fork-era chain is too slow under a sanitizer"
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-debug=masternode", "-debug=mnsync"]
# The regtest spork key pair is a test key (see spork_test.py); never use it anywhere else.
REGTEST_SPORK_KEY = "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd"
NEW_LINE = "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s new"
# The step that takes the local masternode to "Masternode successfully started".
STARTED = r"CActiveMasternode::ManageStateRemote -- STARTED!$"
# A ping this soon after the previous one is refused as too early.
PING_MIN_SPACING = 540
# An entry is enabled once its last ping is ten minutes younger than its announcement: signed this
# long ago, the ping a masternode sends as it starts enables it at once, and the announcement's own
# ping is still far from expiring.
ANNOUNCE_AGE = 1000
# A ping commits to the block this far below the tip.
PING_DEPTH = 12
# Where the coinbases of the harness's blocks pay.
MINER = TestKey(0x6d696e6572)


def masternode_key(i):
    """The masternode (signing) key of masternode i; its collateral key is the chain's test key i."""
    return TestKey(0x6d6e01 + i)


def fixture(ctx, *args):
    """vesk-mnfixture's records: {"mnb": bytes, "mnp": bytes} as far as it printed them."""
    path = os.path.join(ctx.bindir, "vesk-mnfixture")
    check(os.access(path, os.X_OK), "no vesk-mnfixture in %s" % ctx.bindir)
    p = subprocess.run([path] + [str(a) for a in args], capture_output=True, text=True, timeout=60)
    check(p.returncode == 0, "vesk-mnfixture %s: %s" % (args[0], p.stderr))
    found = {}
    for line in p.stdout.splitlines():
        kind, _, text = line.partition(" ")
        found[kind] = bytes.fromhex(text)
    return found


def outpoint_text(collateral):
    return "%s-%d" % (collateral["txid"], collateral["vout"])


def solve(node, version, prev_hash, when, body, coinbase, others=()):
    """Submits the block with nonces until one meets the regtest target; answers submitblock's
    first answer other than "high-hash" (None for an accepted block)."""
    root = merkle_root([dsha256(coinbase)] + [dsha256(t) for t in others])
    for nonce in range(200):
        result = node.rpc("submitblock", [(header_bytes(version, prev_hash, root, when, REGTEST_BITS, nonce) + body).hex()])
        if result != "high-hash":
            return result
    raise TestFailure("no nonce under 200 met the regtest target")


def coinbase_bytes(height, outputs):
    return tx_bytes(102, [("00" * 32, 0xFFFFFFFF, push_int(height) + push_data(b"\x01") + b"\0")], outputs)


def mine_current_block(node):
    """A block on the tip stamped with the clock, built without a template: the imported chain is
    old, and a node on an old tip counts as downloading, serves no template and requests no
    masternode records."""
    tip = node.rpc("getblock", [node.rpc("getbestblockhash")])
    height = tip["height"] + 1
    coinbase = coinbase_bytes(height, [out_bytes(0, b"\x51")])
    result = solve(node, 0x20000000, tip["hash"], max(int(time.time()), tip["time"] + 1),
                   compact_size(1) + coinbase, coinbase)
    check_equal(result, None, "submitblock")
    return height


def template_block(node, tmpl, pay_masternode=True):
    """submitblock's answer to a block on the template: the coinbase takes the template's value,
    with the masternode payee the template names as its second output unless told to leave it
    out (then the miner takes it all)."""
    total = tmpl["coinbasevalue"]
    payee = tmpl.get("masternode") or {}
    outputs = []
    if pay_masternode and payee.get("script"):
        outputs = [out_bytes(total - payee["amount"], MINER.script),
                   out_bytes(payee["amount"], bytes.fromhex(payee["script"]))]
    else:
        outputs = [out_bytes(total, MINER.script)]
    coinbase = coinbase_bytes(tmpl["height"], outputs)
    others = [bytes.fromhex(t["data"]) for t in tmpl["transactions"]]
    body = compact_size(1 + len(others)) + coinbase + b"".join(others)
    return solve(node, tmpl["version"], tmpl["previousblockhash"], tmpl["curtime"], body, coinbase, others)


def past_the_chain_wait(node):
    """The imported chain's tip is old, so the sync would wait for a block that never comes:
    move it on to the list stage, where announcements are taken."""
    for _ in range(3):
        if node.rpc("mnsync", ["status"])["AssetID"] >= 2:
            return
        node.rpc("mnsync", ["next"])
    check(node.rpc("mnsync", ["status"])["AssetID"] >= 2, "node%d did not reach the list stage" % node.index)


def finish_sync(node):
    """Steps a node's sync to its end by hand; answers the log line count before the steps."""
    since = len(node.log_lines())
    while node.rpc("mnsync", ["status"])["AssetID"] != 999:
        node.rpc("mnsync", ["next"])
    return since


def new_lines(node, outpoint):
    """How often the node took the announcement of the outpoint as a new entry."""
    return sum(1 for line in node.log_lines() if line.endswith(NEW_LINE % outpoint))


STATE_LINE = re.compile(r"CMasternode::Check -- Masternode (\S+) is in (\w+) state")


def entry_states(node):
    """{outpoint: state name} of the node's entries as its latest checks logged them."""
    states = {}
    for line in node.log_lines():
        m = STATE_LINE.search(line)
        if m:
            states[m.group(1)] = m.group(2)
    return states


def start_node(ctx, chain, extra, wait=True):
    node = chain.add_node(ctx)
    node.start(QUIET + list(extra), wait=False)
    if wait:
        node.wait_rpc_ready()
    return node


class Masternode:
    """What the network knows of one masternode: its node, keys, collateral and address."""

    def __init__(self, node, index, collateral, collateral_key, host):
        self.node = node
        self.index = index
        self.collateral = collateral
        self.collateral_key = collateral_key
        self.key = masternode_key(index)
        self.host = host
        self.outpoint = outpoint_text(collateral)

    def address(self):
        return "%s:%d" % (self.host, self.node.port)


class MasternodeNetwork:
    def __init__(self, ctx, chain):
        self.ctx = ctx
        self.chain = chain
        self.plain = []
        # What the network knows of each masternode, in order; its node is .node, and each of
        # those nodes carries its record as .mn.
        self.entries = []
        self.hub = None
        # When the masternodes last pinged (each pings once as it starts).
        self.last_pings = 0

    @property
    def all(self):
        return self.plain + self.masternodes

    @property
    def masternodes(self):
        """The -masternode nodes."""
        return [mn.node for mn in self.entries]

    wait_until = staticmethod(wait_until)

    def sync_all(self, timeout=60, node=None):
        """Waits until every node has the tip of node (the hub by default)."""
        best = (node or self.hub).rpc("getbestblockhash")
        for node in self.all:
            wait_until("node%d has block %s" % (node.index, best), lambda n=node: n.rpc("getbestblockhash") == best, timeout)
        return best

    def mine_block(self, node=None, pay_masternode=True):
        """Mines one block on node's template (the hub's by default) and waits until every node
        has it; answers its height."""
        node = node or self.hub
        tmpl = node.rpc("getblocktemplate")
        result = template_block(node, tmpl, pay_masternode)
        check_equal(result, None, "submitblock of a template block at height %d" % tmpl["height"])
        self.sync_all(node=node)
        return tmpl["height"]

    def set_spork(self, name, value):
        """Signs a spork value on the hub and waits until every node has it."""
        check_equal(self.hub.rpc("spork", [name, value]), "success", "signing %s" % name)
        for node in self.all:
            wait_until("node%d has %s=%d" % (node.index, name, value),
                       lambda n=node: n.rpc("spork", ["show"])[name] == value, 60)

    def ping_block(self):
        return self.hub.rpc("getblockhash", [self.hub.rpc("getblockcount") - PING_DEPTH])

    def announcements(self, sig_time, entries=None):
        ping_block = self.ping_block()
        return [fixture(self.ctx, "announce", mn.collateral["txid"], mn.collateral["vout"], mn.collateral_key.wif,
                        mn.key.wif, mn.address(), ping_block, sig_time)["mnb"]
                for mn in (self.entries if entries is None else entries)]

    def send_to_hub(self, command, payloads):
        peer = RawPeer(self.hub)
        peer.handshake()
        for payload in payloads:
            peer.send(command, payload)
        # The node reads what was sent before it sees the close.
        time.sleep(0.5)
        peer.close()

    def ping_all(self):
        """A fixture ping of every masternode, signed now, through the hub: for a test that runs
        long enough for entries to wait for a ping (the masternodes ping by themselves only every
        ten minutes). A ping sooner than that after the last one is refused as too early."""
        ping_block, now = self.ping_block(), int(time.time())
        check(now - self.last_pings >= PING_MIN_SPACING, "pings %d s after the last ones would be refused" % (now - self.last_pings))
        self.last_pings = now
        self.send_to_hub("mnp", [fixture(self.ctx, "ping", mn.collateral["txid"], mn.collateral["vout"], mn.key.wif,
                                         ping_block, now)["mnp"] for mn in self.entries])

    def announce(self, entries):
        """Announces the masternodes of entries through the hub, as old enough to be enabled, and
        waits until every node lists them enabled and each of them took itself for started."""
        since = {mn.node.index: len(mn.node.log_lines()) for mn in entries}
        if entries:
            self.send_to_hub("mnb", self.announcements(int(time.time()) - ANNOUNCE_AGE, entries))
        for node in self.all:
            for mn in entries:
                wait_until("node%d lists %s" % (node.index, mn.outpoint), lambda n=node, o=mn.outpoint: new_lines(n, o) >= 1, 60)
        for node in [mn.node for mn in entries]:
            node.wait_for_log(STARTED, since=since[node.index], timeout=60)
        self.last_pings = int(time.time())
        # A masternode's own ping reaches its own entry at that entry's next check, the others' at once;
        # until then a node would leave the entry out of its payment queue.
        outpoints = {mn.outpoint for mn in entries}
        for node in self.all:
            wait_until("node%d has every entry enabled" % node.index,
                       lambda n=node: all(entry_states(n).get(o) == "ENABLED" for o in outpoints), 60)

    def stop(self):
        for node in reversed(self.all):
            if node.is_running():
                node.stop()


def start_network(ctx, n_masternodes, n_plain=1, extra_args=(), unannounced=0):
    """The network described at the top of this module; raises forkchain.Skipped when the build
    cannot prepare the fork-era chain. The last `unannounced` masternodes run but are not
    announced: a test starts them itself (their nodes wait, not in the list)."""
    check(n_plain >= 1, "the network needs a plain node as its hub")
    chain = ForkChain(ctx)
    collaterals = chain.outputs("collateral")
    collateral_keys = read_test_keys()["masternode"]
    check(n_masternodes <= min(len(collaterals), len(collateral_keys), 250),
          "the fork-era chain has %d collaterals" % len(collaterals))
    net = MasternodeNetwork(ctx, chain)
    extra = list(extra_args)

    # Started together: most of a start is loading the long chain's index.
    net.hub = start_node(ctx, chain, ["-bind=127.0.0.1", "-sporkkey=" + REGTEST_SPORK_KEY] + extra, wait=False)
    net.plain.append(net.hub)
    hub = "-connect=127.0.0.1:%d" % net.hub.port
    for _ in range(n_plain - 1):
        net.plain.append(start_node(ctx, chain, [hub, "-listen=0"] + extra, wait=False))
    for i in range(n_masternodes):
        host = "127.0.0.%d" % (i + 2)
        node = chain.add_node(ctx)
        node.start(QUIET + [hub, "-listen=1", "-bind=" + host, "-externalip=%s:%d" % (host, node.port), "-masternode",
                            "-masternodeprivkey=" + masternode_key(i).wif] + extra, wait=False)
        node.mn = Masternode(node, i, collaterals[i], collateral_keys[i], host)
        net.entries.append(node.mn)
    for node in net.all:
        node.wait_rpc_ready(timeout=120)
    wait_until("%d peers on the hub" % (len(net.all) - 1),
               lambda: len(net.hub.rpc("getpeerinfo")) >= len(net.all) - 1, 60)

    mine_current_block(net.hub)
    net.sync_all()
    for node in net.all:
        past_the_chain_wait(node)
    # On regtest the sync ends after a few rounds with a peer; relaying waits for its end.
    for node in net.all:
        wait_until("node%d's sync finished" % node.index, lambda n=node: n.rpc("mnsync", ["status"])["AssetID"] == 999, 90)

    net.announce(net.entries[:len(net.entries) - unannounced])
    return net


def payment_votes(node, height):
    """{voter outpoint: payee address} of the payment votes for the height the node took as new."""
    pattern = re.compile(r"MASTERNODEPAYMENTVOTE -- vote: address=(\S+), nBlockHeight=%d, nHeight=\d+, prevout=(\S+), "
                         r"hash=\S+ new$" % height)
    votes = {}
    for line in node.log_lines():
        m = pattern.search(line)
        if m:
            votes[m.group(2)] = m.group(1)
    return votes
