"""The block, chain-state, memory-pool, raw-transaction, signing and merkle-proof commands and the
REST interface on a regtest node, over JSON-RPC, vesk-cli and plain HTTP."""

import http.client
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import base58check, pubkey_of  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests  # noqa: E402

ZERO_HASH = "00" * 32
SOME_TXID = "ab" * 32


def call(node, method, params=(), timeout=60):
    """(result, error) of one call, the error as {"code", "message"} or None; the HTTP layer must answer."""
    return node.rpc_call(method, params, timeout)


def check_error(node, method, params, code, message=None):
    result, error = call(node, method, params)
    what = "%s %s" % (method, json.dumps(list(params)))
    check(error is not None, "%s: expected error %d, got result %r" % (what, code, result))
    check_equal(error["code"], code, what + " error code")
    if message is not None:
        check_equal(error["message"], message, what + " error message")


def rest(node, path, body=None, method="GET"):
    conn = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
    try:
        conn.request(method, path, body=body)
        r = conn.getresponse()
        return r.status, r.getheader("Content-Type"), r.read()
    finally:
        conn.close()


def find_cli(ctx):
    for candidate in (os.path.join(ctx.bindir, "cli", "vesk-cli"), os.path.join(ctx.bindir, "vesk-cli")):
        if os.access(candidate, os.X_OK):
            return candidate
    raise TestFailure("no vesk-cli under %s" % ctx.bindir)


def cli(ctx, node, *args):
    p = subprocess.run([find_cli(ctx), "-regtest", "-datadir=" + node.datadir, "-rpcport=%d" % node.rpcport] + list(args),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60,
                       universal_newlines=True)
    return p.returncode, p.stdout.strip(), p.stderr.strip()


def regtest_secret(secret):
    return base58check(bytes([239]) + secret.to_bytes(32, "big") + b"\x01")


def start_node(ctx, *extra):
    return ctx.add_node().start(["-rest"] + list(extra))


# ---- Tests -----------------------------------------------------------------------------------

def test_block_commands_on_the_landed_chain(ctx):
    node = start_node(ctx)
    height = node.rpc("getblockcount")
    tip = node.rpc("getbestblockhash")
    check_error(node, "getblockhash", [-1], -8, "Block height out of range")
    check_error(node, "getblockhash", [height + 1], -8, "Block height out of range")
    for method, params in (("getblock", [SOME_TXID]), ("getblockheader", [SOME_TXID]),
                           ("getblockheaders", [SOME_TXID, 0])):
        # An unknown hash is reported before a count out of range.
        check_error(node, method, params, -5, "Block not found")

    info = node.rpc("getblockchaininfo")
    check_equal(info["chain"], "regtest", "chain")
    check_equal(info["blocks"], height, "blocks")
    check_equal(info["bestblockhash"], tip, "bestblockhash")
    check_equal([f["id"] for f in info["softforks"]], ["bip34", "bip66", "bip65"], "softforks")
    check_equal([f["id"] for f in info["bip9_softforks"]], ["csv", "zom0001"], "deployment names")
    check_equal(info["pruned"], False, "pruned")
    check("pruneheight" not in info, "no pruneheight without pruning")
    check_equal(node.rpc("getdifficulty"), info["difficulty"], "getdifficulty")
    check_equal(node.rpc("getchaintips", [0]), [], "getchaintips with count 0")

    if height >= 0:
        genesis = node.rpc("getblockhash", [0])
        block = node.rpc("getblock", [genesis])
        check("previousblockhash" not in block, "genesis has no previousblockhash")
        check_equal(len(node.rpc("getblock", [genesis, False])), 2 * block["size"], "hex length of the genesis block")
        tips = node.rpc("getchaintips")
        check_equal(tips[0]["status"], "active", "the tip is active")
        check_equal(tips[0]["branchlen"], 0, "the tip's branch length")
        check_equal(len(node.rpc("getblockheaders", [tip, 5])), 1, "headers from the tip")

    check_error(node, "getblockhashes", [2000000000, 0], -5, "No information available for block hashes")
    check_equal(node.rpc("verifychain", []), True, "verifychain")
    check_equal(node.rpc("verifychain", [4, 0]), True, "verifychain of every block at level 4")
    check_error(node, "invalidateblock", [SOME_TXID], -5, "Block not found")
    check_error(node, "reconsiderblock", [SOME_TXID], -5, "Block not found")
    node.stop()


def test_pool_and_outputs_on_an_empty_pool(ctx):
    node = start_node(ctx, "-maxmempool=5")
    check_equal(node.rpc("getrawmempool"), [], "empty pool, ids")
    check_equal(node.rpc("getrawmempool", [True]), {}, "empty pool, verbose")
    pool = node.rpc("getmempoolinfo")
    check_equal(list(pool), ["size", "bytes", "usage", "maxmempool", "mempoolminfee"], "pool info keys")
    check_equal(pool["size"], 0, "pool size")
    check_equal(pool["maxmempool"], 5000000, "maxmempool from -maxmempool=5")
    check_equal(node.rpc("gettxout", [SOME_TXID, 0]), None, "unknown output")
    check_equal(node.rpc("gettxout", [SOME_TXID, -1, False]), None, "negative index")
    stats = node.rpc("gettxoutsetinfo")
    check(isinstance(stats, dict), "gettxoutsetinfo answers an object")
    node.stop()


def test_raw_transactions(ctx):
    node = start_node(ctx)
    check_equal(node.rpc("createrawtransaction", [[], {}]), "67000000000000000000", "empty version-103 transaction")
    check_error(node, "createrawtransaction", [[], {}, 4294967296], -8, "Invalid parameter, locktime out of range")
    check_error(node, "createrawtransaction", [[], {}, -1], -8, "Invalid parameter, locktime out of range")
    check_error(node, "createrawtransaction", [None, {}], -8, "Invalid parameter, arguments 1 and 2 must be non-null")
    check_error(node, "createrawtransaction", [[{"txid": SOME_TXID}], {}], -8, "Invalid parameter, missing vout key")
    check_error(node, "createrawtransaction", [[{"txid": SOME_TXID, "vout": -1}], {}], -8,
                "Invalid parameter, vout must be positive")
    check_error(node, "createrawtransaction", [[], {"nonsense": 1}], -5, "Invalid Vesk address: nonsense")

    for locktime, sequence in ((0, 4294967295), (1, 4294967294)):
        raw = node.rpc("createrawtransaction", [[{"txid": SOME_TXID, "vout": 2}], {"data": "00ff"}, locktime])
        tx = node.rpc("decoderawtransaction", [raw])
        check_equal(tx["vin"][0]["sequence"], sequence, "sequence with lock time %d" % locktime)
        check_equal(tx["version"], 103, "version")
        check_equal(tx["size"], len(raw) // 2, "size")
        out = tx["vout"][0]
        check_equal((out["unlockedHeight"], out["reserve"], out["txType"]), (0, "7665736b", 1), "fork fields")
        check_equal(out["scriptPubKey"]["type"], "nulldata", "data output")

    check_error(node, "sendrawtransaction", ["zz"], -22, "TX decode failed")
    check_error(node, "sendrawtransaction", ["0000"], -22, "TX decode failed")
    check_error(node, "decoderawtransaction", ["00"], -22, "TX decode failed")
    check_error(node, "decoderawtransaction", [1], -3)
    check_error(node, "getrawtransaction", [SOME_TXID], -5, "No information available about transaction")
    check_error(node, "getrawtransaction", [SOME_TXID, True], -1, "JSON value is not an integer as expected")

    empty = node.rpc("decodescript", [""])
    check_equal((empty["asm"], empty["type"]), ("", "nonstandard"), "empty script")
    check("p2sh" in empty, "an empty script gets a p2sh address")
    check("p2sh" not in node.rpc("decodescript", ["a914" + "11" * 20 + "87"]), "a p2sh script gets no p2sh")

    # The through-the-client forms: vesk-cli turns the numbers and JSON texts into values.
    code, out, err = cli(ctx, node, "createrawtransaction", "[]", "{}", "0")
    check_equal((code, out), (0, "67000000000000000000"), "vesk-cli createrawtransaction (%s)" % err)
    code, out, err = cli(ctx, node, "getblockhash", "-1")
    check(code != 0 and "Block height out of range" in err, "vesk-cli getblockhash -1: %r" % err)
    node.stop()


def test_multisig_halves_signed_apart_merge(ctx):
    node = start_node(ctx)
    secrets = [0x1234567890abcdef1234567890abcdef1234567890abcdef1234567890abcdef, 0xfeedface * 7919]
    pubkeys = [pubkey_of(s) for s in secrets]
    multisig = bytes([0x52]) + b"".join(bytes([33]) + pk for pk in pubkeys) + bytes([0x52, 0xae])
    prevout = {"txid": SOME_TXID, "vout": 0, "scriptPubKey": multisig.hex()}
    raw = node.rpc("createrawtransaction", [[{"txid": SOME_TXID, "vout": 0}], {"data": "01"}])

    halves = []
    for secret in secrets:
        signed = node.rpc("signrawtransaction", [raw, [prevout], [regtest_secret(secret)]])
        check_equal(signed["complete"], False, "one key of two")
        check_equal(len(signed["errors"]), 1, "one input reported")
        halves.append(signed["hex"])
    merged = node.rpc("signrawtransaction", [halves[0] + halves[1], [prevout], []])
    check_equal(merged["complete"], True, "the two halves merged")
    check("errors" not in merged, "no errors after the merge")

    # Not found anywhere, and a huge given index costs nothing.
    missing = node.rpc("signrawtransaction", [raw, [], []])
    check_equal(missing["errors"][0]["error"], "Input not found or already spent", "unknown previous output")
    huge = dict(prevout, vout=2147483647)
    check_equal(node.rpc("signrawtransaction", [raw, [huge], []])["complete"], False, "a given prevout near 2^31")

    check_error(node, "signrawtransaction", [halves[0] + halves[1][:-2], [prevout], []], -22, "TX decode failed")
    check_error(node, "signrawtransaction", [raw, [1]], -22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}")
    check_error(node, "signrawtransaction", [raw, [dict(prevout, vout=-1)]], -22, "vout must be positive")
    check_error(node, "signrawtransaction", [raw, [{"txid": SOME_TXID, "vout": 0}]], -3, "Missing scriptPubKey")
    check_error(node, "signrawtransaction", [raw, [], ["notakey"]], -5, "Invalid private key")
    check_error(node, "signrawtransaction", [raw, [], [], "EVERYTHING"], -8, "Invalid sighash param")
    node.stop()


def test_merkle_proof_errors(ctx):
    node = start_node(ctx)
    check_error(node, "gettxoutproof", [["ab" * 31]], -8, "Invalid txid " + "ab" * 31)
    check_error(node, "gettxoutproof", [[SOME_TXID, SOME_TXID.upper()]], -8,
                "Invalid parameter, duplicated txid: " + SOME_TXID.upper())
    check_error(node, "gettxoutproof", [[SOME_TXID]], -5, "Transaction not yet in block")
    check_error(node, "gettxoutproof", [[]], -5, "Transaction not yet in block")
    check_error(node, "gettxoutproof", [[SOME_TXID], SOME_TXID], -5, "Block not found")
    check_error(node, "verifytxoutproof", ["00"], -1, "CDataStream::read(): end of data")
    check_error(node, "verifytxoutproof", ["xyz"], -8)
    node.stop()


def test_rest(ctx):
    node = start_node(ctx)
    status, ctype, body = rest(node, "/rest/chaininfo.bin")
    check_equal((status, ctype, body), (404, "text/plain", b"output format not found (available: json)\r\n"), "chaininfo.bin")
    status, ctype, body = rest(node, "/rest/chaininfo.json")
    check_equal((status, ctype), (200, "application/json"), "chaininfo.json")
    check_equal(json.loads(body)["bip9_softforks"][1]["id"], "zom0001", "REST deployment name")
    status, _, body = rest(node, "/rest/mempool/info.json")
    check_equal((status, json.loads(body)["size"]), (200, 0), "mempool info")
    check_equal(rest(node, "/rest/mempool/contents.json")[2], b"{}\n", "mempool contents")

    formats = b"output format not found (available: .bin, .hex, .json)\r\n"
    for path, want in (("/rest/tx/%s" % SOME_TXID, (404, SOME_TXID.encode() + b" not found\r\n")),
                       ("/rest/tx/xyz.json", (400, b"Invalid hash: xyz\r\n")),
                       ("/rest/block/%s.json" % SOME_TXID, (404, SOME_TXID.encode() + b" not found\r\n")),
                       ("/rest/block/notxdetails/%s.hex" % SOME_TXID, (404, SOME_TXID.encode() + b" not found\r\n")),
                       ("/rest/headers/%s.bin" % SOME_TXID,
                        (400, b"No header count specified. Use /rest/headers/<count>/<hash>.<ext>.\r\n")),
                       ("/rest/headers/0/%s.bin" % SOME_TXID, (400, b"Header count out of range: 0\r\n")),
                       ("/rest/headers/2001/%s.bin" % SOME_TXID, (400, b"Header count out of range: 2001\r\n")),
                       ("/rest/headers/3x/%s.bin" % SOME_TXID, (400, b"Header count out of range: 3x\r\n")),
                       ("/rest/headers/5/%s.bin" % SOME_TXID, (200, b"")),
                       ("/rest/headers/5/%s.json" % SOME_TXID, (200, b"[]\n")),
                       ("/rest/headers/5/%s" % SOME_TXID, (404, formats)),
                       ("/rest/getutxos/checkmempool.json", (500, b"Error: empty request\r\n")),
                       ("/rest/getutxos.json", (500, b"Error: empty request\r\n")),
                       ("/rest/getutxos/%s.json" % SOME_TXID, (500, b"Parse error\r\n")),
                       ("/rest/getutxos/%s--1.json" % SOME_TXID, (500, b"Parse error\r\n")),
                       ("/rest/getutxos/%s-+1.json" % SOME_TXID, (500, b"Parse error\r\n")),
                       ("/rest/getutxos/%s-0" % SOME_TXID, (404, formats))):
        status, _, body = rest(node, path)
        check_equal((status, body), want, path)

    height = node.rpc("getblockcount")
    if height >= 0:
        genesis = node.rpc("getblockhash", [0])
        status, _, body = rest(node, "/rest/headers/5/%s.bin" % genesis)
        check_equal((status, len(body)), (200, 80 * min(5, height + 1)), "headers from the genesis block")
        status, _, body = rest(node, "/rest/block/notxdetails/%s.json" % genesis)
        check_equal((status, "previousblockhash" in json.loads(body)), (200, False), "REST genesis block")
        status, _, body = rest(node, "/rest/block/%s.hex" % genesis)
        check_equal(len(body.strip()), 2 * node.rpc("getblock", [genesis])["size"], "REST block hex")

    many = "/".join("%s-%d" % (SOME_TXID, i) for i in range(16))
    status, _, body = rest(node, "/rest/getutxos/checkmempool/%s.json" % many)
    check_equal((status, body), (500, b"Error: max outpoints exceeded (max: 15, tried: 16)\r\n"), "16 outpoints")

    status, _, body = rest(node, "/rest/getutxos/checkmempool/%s-0/%s-1.json" % (SOME_TXID, SOME_TXID))
    answer = json.loads(body)
    check_equal((status, answer["bitmap"], answer["utxos"]), (200, "00", []), "two misses")

    request = b"\x01\x01" + bytes.fromhex(SOME_TXID) + b"\x00\x00\x00\x00"
    status, ctype, body = rest(node, "/rest/getutxos.bin", body=request, method="POST")
    check_equal((status, ctype), (200, "application/octet-stream"), "binary query")
    check_equal(body[36:], b"\x01\x00\x00", "one-byte bitmap, no coins")
    status, _, body = rest(node, "/rest/getutxos.hex", body=request.hex() + "\n", method="POST")
    check_equal(status, 200, "hex query")
    status, _, body = rest(node, "/rest/getutxos.hex", body="not hex", method="POST")
    check_equal((status, body), (500, b"Parse error\r\n"), "a body that is not hex")
    status, _, body = rest(node, "/rest/getutxos/%s-0.bin" % SOME_TXID, body=request, method="POST")
    check_equal((status, body), (500, b"Combination of URI scheme inputs and raw post data is not allowed\r\n"), "both inputs")
    status, _, body = rest(node, "/rest/getutxos.bin", body=b"\x01\xfe\xff\xff\xff\x7f", method="POST")
    check_equal((status, body), (500, b"Parse error\r\n"), "a huge announced count")
    node.stop()


def test_rest_is_off_without_the_option(ctx):
    node = ctx.add_node().start()
    status, _, _ = rest(node, "/rest/chaininfo.json")
    check(status != 200, "no REST without -rest (got %d)" % status)
    node.stop()


# Every command with wrong types, missing and extra parameters and numbers out of range. Each
# must answer with a JSON-RPC error (a result is also fine where the input is harmless); the node
# must keep answering afterwards.
BAD_CALLS = {
    "getblockcount": [[1]],
    "getbestblockhash": [[1]],
    "getdifficulty": [["x"]],
    "getblockhash": [[], ["0"], [1.5], [2**31], [-2**31 - 1], [0, 1], [None], [{}]],
    "getblockheader": [[], [1], [SOME_TXID, "yes"], [SOME_TXID, True, 1], [[]], [None]],
    "getblockheaders": [[], [1], [SOME_TXID, "5"], [SOME_TXID, 2**40], [SOME_TXID, 5, "x"], [SOME_TXID, 1, True, 1]],
    "getblock": [[], [1], [SOME_TXID, 1], [SOME_TXID, True, 1], [{}]],
    "getblockhashes": [[], [1], ["a", "b"], [2**32, 0], [1, 2, 3]],
    "getblockchaininfo": [[1]],
    "getchaintips": [["x"], [1, "y"], [2**31], [1, 2, 3]],
    "gettxoutsetinfo": [[1]],
    "gettxout": [[], [SOME_TXID], [1, 0], [SOME_TXID, "0"], [SOME_TXID, 2**31], [SOME_TXID, 0, 1], [SOME_TXID, 0, True, 1]],
    "verifychain": [["x"], [1, "y"], [2**31], [1, 2, 3]],
    "getmempoolinfo": [[1]],
    "getrawmempool": [["x"], [1], [True, 1]],
    "invalidateblock": [[], [1], [SOME_TXID, 1]],
    "reconsiderblock": [[], [1], [SOME_TXID, 1]],
    "gettxoutproof": [[], ["x"], [[1]], [[SOME_TXID], 1], [[SOME_TXID], SOME_TXID, 1]],
    "verifytxoutproof": [[], [1], ["0"], ["00" * 81], ["00" * 80 + "ffffffff" + "fd" + "ff" * 2], ["00", 1]],
    "createrawtransaction": [[], [[]], [{}, {}], [[], []], [[1], {}], [[{"txid": 1, "vout": 0}], {}],
                             [[{"txid": SOME_TXID, "vout": "0"}], {}], [[{"txid": SOME_TXID, "vout": 2**31}], {}],
                             [[], {"data": "x"}], [[], {"data": ""}], [[], {}, "1"], [[], {}, 2**64], [[], {}, 1, 2]],
    "decoderawtransaction": [[], [1], [""], ["zz"], ["00", 1]],
    "decodescript": [[], [1], ["zz"], ["0", 1]],
    "getrawtransaction": [[], [1], ["zz"], [SOME_TXID, "1"], [SOME_TXID, 2**40], [SOME_TXID, 1, 2]],
    "sendrawtransaction": [[], [1], [""], ["00", "yes"], ["00", True, "no"], ["00", True, True, 1]],
    "signrawtransaction": [[], [1], [""], ["0"], ["00", 1], ["00", [], 1], ["00", [], [], 1], ["00", [], [], "ALL", 1],
                           ["00", [{"txid": SOME_TXID, "vout": 2**40, "scriptPubKey": "51"}]],
                           ["00", [{"txid": SOME_TXID, "vout": 0, "scriptPubKey": 5}]], ["00", [], [5]]],
}


def test_every_command_refuses_bad_parameters(ctx):
    node = start_node(ctx)
    listed = set(node.rpc("help").split("\n"))
    for method, cases in sorted(BAD_CALLS.items()):
        for params in cases:
            result, error = call(node, method, params)
            check(error is not None, "%s %s: expected an error, got %r" % (method, json.dumps(params), result))
            check(isinstance(error.get("code"), int) and isinstance(error.get("message"), str),
                  "%s %s: malformed error %r" % (method, json.dumps(params), error))
        # Each command answers its help, and the listing shows all but the hidden ones.
        _, error = call(node, "help", [method])
        check(error is None, "help %s" % method)
        if method not in ("invalidateblock", "reconsiderblock"):
            check(any(line.startswith(method) for line in listed), "%s in the help listing" % method)
    check_equal(node.rpc("getblockcount"), node.rpc("getblockcount"), "the node still answers")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
