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
  them) and waits until every node of the network has them: {"height": the last block's height}."""

import argparse
import json
import os
import shutil
import sys
import tempfile
import traceback

from mnnetwork import start_network
from test_framework import TestContext


def serve(net, lines):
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
                    height = net.mine_block()
                answer = {"height": height}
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
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_func_gui_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    net = None
    try:
        net = start_network(ctx, options.masternodes, extra_args=["-debug=" + d for d in options.debug],
                            unannounced=options.masternodes)
        print(json.dumps({
            "hub": {"port": net.hub.port, "rpcport": net.hub.rpcport, "datadir": net.hub.datadir},
            "masternodes": [{"address": mn.address(), "key": mn.key.wif, "txid": mn.collateral["txid"],
                             "vout": mn.collateral["vout"], "rpcport": mn.node.rpcport, "datadir": mn.node.datadir}
                            for mn in net.entries],
        }), flush=True)
        serve(net, sys.stdin)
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
