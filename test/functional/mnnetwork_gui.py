"""The masternode network of mnnetwork.py for a test outside this harness (the GUI's).

Starts the hub and n masternodes that run but are not announced, so the caller starts them,
prints one line of JSON: the hub's P2P and RPC ports and data directory, and per masternode its
address, masternode key, collateral, RPC port and data directory; then keeps the network up until its standard input
closes, and stops it. A failure prints "FAILED" and the reason instead of the JSON."""

import argparse
import json
import os
import shutil
import sys
import tempfile
import traceback

from mnnetwork import start_network
from test_framework import TestContext


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bindir", required=True, help="the build's src folder")
    parser.add_argument("--masternodes", type=int, default=2)
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_func_gui_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    net = None
    try:
        net = start_network(ctx, options.masternodes, unannounced=options.masternodes)
        print(json.dumps({
            "hub": {"port": net.hub.port, "rpcport": net.hub.rpcport, "datadir": net.hub.datadir},
            "masternodes": [{"address": mn.address(), "key": mn.key.wif, "txid": mn.collateral["txid"],
                             "vout": mn.collateral["vout"], "rpcport": mn.node.rpcport, "datadir": mn.node.datadir}
                            for mn in net.entries],
        }), flush=True)
        sys.stdin.read()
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
