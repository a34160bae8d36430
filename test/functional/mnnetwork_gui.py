"""The masternode network of mnnetwork.py for a test outside this harness (the GUI's).

Starts the hub and n masternodes that run but are not announced, so the caller starts them (or
asks for them to be announced, see below), prints one line of JSON: the hub's P2P and RPC ports and data directory, and per masternode its address,
masternode key, collateral, RPC port and data directory; then keeps the network up until its
standard input closes, and stops it. A failure prints "FAILED" and the reason instead of the JSON.

While it runs it takes requests on its standard input, one a line, and answers each with one line
of JSON, {"error": the reason} when it failed:
- "announce": announces every masternode through the hub, as the network's own tests have them,
  once the caller's node is connected (a node takes announcements only once its chain is synced);
  waits until every node of the network lists them enabled: {"announced": their number};
- "mine N": mines N blocks on the hub's template (which pays a masternode, so the network takes
  them), each with every transaction a node of the network holds in its pool (a masternode only
  tests a joint mixing transaction; its users' nodes hold it), and waits until every node of the
  network has them: {"height": the last block's height};
- "fund ADDRESS": pays FUND_COINS VESK to the address from the chain's change (what the partners'
  funding left of it) and mines the payment as "mine 1" does: {"txid": its id, "height": the block's};
- "mix": `quelmix start` on every partner wallet: {"mixing": their number}.

With --partners N the network has N wallet nodes more behind the hub (-debug=quelmix), each paid
FUND_COINS VESK in one mined transaction before the JSON line: the users a session of the caller's
wallet needs beside it (a session holds 3 users on regtest). Their mixing starts on "mix", once
the masternodes are announced: a wallet mixes only with masternodes it lists enabled."""

import argparse
import json
import os
import shutil
import sys
import tempfile
import traceback

from mixclient import address_script, funding_tx, mempool_in_order, start_mixing
from mnnetwork import start_network
from test_framework import TestContext, TestFailure, wait_until

COIN = 100000000
FUND_COINS = 30


class Funds:
    """The chain's change output as the fundings leave it: each spends the rest of the one before."""

    def __init__(self, net):
        self.net = net
        self.change = net.chain.outputs("change")[0]

    def pay(self, payments):
        """Pays the (value, script) payments in one transaction mined on the hub; answers (txid, height)."""
        raw, txid, self.change = funding_tx(self.net.hub, self.change, payments)
        self.net.hub.rpc("sendrawtransaction", [raw])
        return txid, mine_with_pools(self.net)


def mine_with_pools(net):
    """One block of the hub's template, after the hub was handed what every node holds in its pool."""
    for raw in mempool_in_order(net.all):
        try:
            net.hub.rpc("sendrawtransaction", [raw])
        except TestFailure as e:
            # Already there, or spent by what the hub has: the block holds the hub's choice.
            if "already" not in str(e):
                print("the hub refused a pool's transaction: %s" % e, file=sys.stderr, flush=True)
    height = net.mine_block()
    left = net.hub.rpc("getrawmempool")
    if left:
        print("block %d left out %d of the hub's pool: %s" % (height, len(left), " ".join(left)), file=sys.stderr, flush=True)
    return height


def fund_partners(funds, partners):
    txid, _ = funds.pay([(FUND_COINS * COIN, address_script(w, w.rpc("getnewaddress"))) for w in partners])
    for w in partners:
        wait_until("node%d holds its funding" % w.index,
                   lambda n=w: any(t["txid"] == txid and t["confirmations"] > 0
                                   for t in n.rpc("listtransactions", ["*", 100])), 120)


def serve(net, partners, funds, lines):
    """Answers the caller's requests, one line each, until its input ends."""
    for line in lines:
        words = line.split()
        try:
            if words == ["announce"]:
                net.announce(net.entries)
                answer = {"announced": len(net.entries)}
            elif len(words) == 2 and words[0] == "mine" and words[1].isdigit() and int(words[1]) > 0:
                height = None
                for _ in range(int(words[1])):
                    height = mine_with_pools(net)
                answer = {"height": height}
            elif len(words) == 2 and words[0] == "fund":
                txid, height = funds.pay([(FUND_COINS * COIN, address_script(net.hub, words[1]))])
                answer = {"txid": txid, "height": height}
            elif words == ["mix"]:
                for w in partners:
                    start_mixing(w)
                answer = {"mixing": len(partners)}
            else:
                answer = {"error": "unknown request %r" % line.strip()}
        except Exception as e:
            answer = {"error": str(e)}
        print(json.dumps(answer), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bindir", required=True, help="the build's src folder")
    parser.add_argument("--masternodes", type=int, default=2)
    parser.add_argument("--debug", action="append", default=[], help="a -debug category for every node")
    parser.add_argument("--partners", type=int, default=0, help="wallet nodes that mix with the caller's")
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_func_gui_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    net = None
    try:
        debug = options.debug + (["quelmix"] if options.partners and "quelmix" not in options.debug else [])
        net = start_network(ctx, options.masternodes, n_plain=1 + options.partners,
                            extra_args=["-debug=" + d for d in debug], unannounced=options.masternodes)
        partners = net.plain[1:]
        funds = Funds(net)
        if partners:
            fund_partners(funds, partners)
        print(json.dumps({
            "hub": {"port": net.hub.port, "rpcport": net.hub.rpcport, "datadir": net.hub.datadir},
            "masternodes": [{"address": mn.address(), "key": mn.key.wif, "txid": mn.collateral["txid"],
                             "vout": mn.collateral["vout"], "rpcport": mn.node.rpcport, "datadir": mn.node.datadir}
                            for mn in net.entries],
            "partners": [{"rpcport": w.rpcport, "datadir": w.datadir} for w in partners],
        }), flush=True)
        serve(net, partners, funds, sys.stdin)
        return 0
    except Exception:
        print("FAILED " + traceback.format_exc().replace("\n", " | "), flush=True)
        return 1
    finally:
        if net is not None:
            net.stop()
        ctx.cleanup()
        shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
