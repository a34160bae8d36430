#!/usr/bin/env python3
"""Makes blocks on a running regtest node that has no wallet: asks getblocktemplate, builds the
coinbase (paying the test key below unless -address names another), searches the nonce that meets
the regtest target with the X11 hash of the functional tests, and submits that block alone, so the
node logs no refused header. It uses the block builder of the functional tests.

    contrib/regtest/mineblocks.py -datadir=<dir> [-rpcport=<port>] [-port=<port>] [-address=<address>] <count>
    contrib/regtest/mineblocks.py -key     the test key's private key as importprivkey and
                                           signrawtransaction take it, and its address

Ports and credentials are read as vesk-cli reads them: the options, then <dir>/vesk.conf, then
the regtest defaults (RPC 25554, peers 25555) and the cookie in <dir>/regtest/.cookie. The node
must listen for peers (getblocktemplate wants one; this script holds a connection to itself).
It prints the hash of each new block, one per line."""

import base64
import http.client
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "test", "functional"))
from blockbuilder import BlockBuilder, TestKey, base58check  # noqa: E402

# The key the functional tests mine to (its secret is in the tests: this chain is for testing).
MINING_KEY = TestKey(0x5eed)
REGTEST_SCRIPT_PREFIX = 19


def read_conf(path):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if "=" in line:
                    name, value = line.split("=", 1)
                    values.setdefault(name.strip(), value.strip())
    except FileNotFoundError:
        pass
    return values


class Node:
    """What the block builder needs of a node: its peer port and its commands."""

    def __init__(self, datadir, options):
        conf = read_conf(os.path.join(datadir, options.get("conf", "vesk.conf")))
        self.rpcport = int(options.get("rpcport", conf.get("rpcport", 25554)))
        self.port = int(options.get("port", conf.get("port", 25555)))
        user, password = conf.get("rpcuser", ""), options.get("rpcpassword", conf.get("rpcpassword"))
        if password is None:
            with open(os.path.join(datadir, "regtest", ".cookie")) as f:
                self.credentials = f.read().strip()
        else:
            self.credentials = "%s:%s" % (options.get("rpcuser", user), password)

    def call(self, method, params):
        conn = http.client.HTTPConnection("127.0.0.1", self.rpcport, timeout=60)
        auth = base64.b64encode(self.credentials.encode()).decode()
        try:
            conn.request("POST", "/", body=json.dumps({"method": method, "params": list(params), "id": 1}),
                         headers={"Authorization": "Basic " + auth})
            reply = json.loads(conn.getresponse().read())
        finally:
            conn.close()
        return reply.get("result"), reply.get("error")

    def rpc(self, method, params=()):
        result, error = self.call(method, params)
        if error is not None:
            raise SystemExit("error: %s: %s" % (method, error.get("message")))
        return result


def script_of(address):
    """The output script of a regtest key or script address."""
    alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
    n = 0
    for c in address:
        n = n * 58 + alphabet.index(c)
    data = n.to_bytes(25, "big")
    if base58check(data[:21]) != address:
        raise SystemExit("error: %s is no valid address" % address)
    if data[0] == REGTEST_SCRIPT_PREFIX:
        return b"\xa9\x14" + data[1:21] + b"\x87"
    return b"\x76\xa9\x14" + data[1:21] + b"\x88\xac"


def main(argv):
    options, words = {}, []
    for arg in argv[1:]:
        if arg.startswith("-"):
            name, _, value = arg.lstrip("-").partition("=")
            options[name] = value
        else:
            words.append(arg)
    if "key" in options and not words:
        print(MINING_KEY.wif, MINING_KEY.address)
        return 0
    if "datadir" not in options or len(words) != 1 or not words[0].isdigit():
        sys.stderr.write(__doc__)
        return 2
    node = Node(options["datadir"], options)
    script = script_of(options["address"]) if "address" in options else MINING_KEY.script
    builder = BlockBuilder(node, MINING_KEY, node.call)
    try:
        # A fresh chain's genesis is old, so the node counts as downloading blocks and refuses
        # templates: a clock near the genesis time lets it see itself as caught up once.
        if node.rpc("getblockcount") == 0:
            genesis = node.rpc("getblockheader", [node.rpc("getblockhash", [0])])
            node.rpc("setmocktime", [genesis["time"] + 1])
            node.rpc("getblockchaininfo")
            builder.template()
            node.rpc("setmocktime", [0])
        for _ in range(int(words[0])):
            tmpl = builder.template()
            root, body = builder.build(tmpl, script=script)
            print(builder.solve(tmpl, root, body)[0])
    finally:
        builder.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
