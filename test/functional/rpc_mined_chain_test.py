#!/usr/bin/env python3
"""The chain-state, merkle-proof and REST answers that need mined blocks: unspent outputs of mined
and pooled transactions over RPC and REST, proofs of mined transactions, headers of a longer
chain, and the chain tips through invalidation, reconsideration and a reorganisation onto a
competing branch."""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import spend_tx  # noqa: E402
from mining_blocks_test import KEY, start  # noqa: E402
from rpc_chain_commands_test import check_error, rest  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

POOL_HEIGHT = 2147483647
FEE = 100000


def zells(value):
    return int(round(value * 1e8))


def read_compact(data, pos):
    n = data[pos]
    if n < 253:
        return n, pos + 1
    size = {253: 2, 254: 4, 255: 8}[n]
    return int.from_bytes(data[pos + 1:pos + 1 + size], "little"), pos + 1 + size


def parse_utxos(data):
    """(height, tip hex, bitmap bytes, [(version, height, value, script, unlock, reserve)]) of a binary answer."""
    height = struct.unpack_from("<i", data, 0)[0]
    tip = data[4:36][::-1].hex()
    n, pos = read_compact(data, 36)
    bitmap = data[pos:pos + n]
    count, pos = read_compact(data, pos + n)
    coins = []
    for _ in range(count):
        version, coin_height, value = struct.unpack_from("<IIq", data, pos)
        size, pos = read_compact(data, pos + 16)
        script = data[pos:pos + size]
        unlock = struct.unpack_from("<q", data, pos + size)[0]
        size2, pos = read_compact(data, pos + size + 8)
        coins.append((version, coin_height, value, script, unlock, data[pos:pos + size2]))
        pos += size2
    check_equal(pos, len(data), "the binary answer ends after its coins")
    return height, tip, bitmap, coins


def test_outputs_proofs_and_headers(ctx):
    # Without the transaction index a spent-out transaction is found only through its block.
    node, builder = start(ctx, "-rest", "-txindex=0")
    hashes = builder.mine(101)

    # A version-1 spend of the first coinbase goes into block 102 beside its coinbase...
    mature = node.rpc("getblock", [hashes[0]])["tx"][0]
    value = zells(node.rpc("gettxout", [mature, 0])["value"])
    signed = node.rpc("signrawtransaction", [spend_tx(mature, 0, value - FEE, KEY.script).hex(), [], [KEY.wif]])
    check(signed["complete"], "the version-1 spend is signed")
    tmpl = builder.template()
    root, body = builder.build(tmpl, [signed["hex"]], value=tmpl["coinbasevalue"] + FEE)
    tip = builder.solve(tmpl, root, body)[0]
    spend = node.rpc("decoderawtransaction", [signed["hex"]])["txid"]
    coinbase102 = node.rpc("getblock", [tip])["tx"][0]
    check_equal(node.rpc("getblock", [tip])["tx"], [coinbase102, spend], "block 102 holds its coinbase and the spend")

    # ...and a version-103 spend of the second waits in the pool.
    second = node.rpc("getblock", [hashes[1]])["tx"][0]
    raw = node.rpc("createrawtransaction", [[{"txid": second, "vout": 0}], {KEY.address: (value - FEE) / 1e8}])
    pooled_hex = node.rpc("signrawtransaction", [raw, [], [KEY.wif]])["hex"]
    node.rpc_call("sendrawtransaction", [pooled_hex])  # accepted; the answer only says nothing relays it
    pooled = node.rpc("decoderawtransaction", [pooled_hex])["txid"]
    check_equal(node.rpc("getrawmempool"), [pooled], "the version-103 spend is pooled")

    # The pool's refusals as sendrawtransaction reports them; none of them changes the pool.
    def signed_spend(txid, out_value):
        raw = node.rpc("createrawtransaction", [[{"txid": txid, "vout": 0}], {KEY.address: out_value / 1e8}])
        return node.rpc("signrawtransaction", [raw, [], [KEY.wif]])["hex"]

    third = node.rpc("getblock", [hashes[2]])["tx"][0]
    for what, tx_hex, code, message in (
            ("a second spend of a pooled input", signed_spend(second, value - 2 * FEE), -26, "258: txn-mempool-conflict"),
            ("a fee of all but one coin", signed_spend(third, 100000000), -26, "256: absurdly-high-fee"),
            ("an input nobody has", signed_spend("ab" * 32, value - FEE), -25, "Missing inputs")):
        result, error = node.rpc_call("sendrawtransaction", [tx_hex])
        check(error is not None, "%s is refused, got %r" % (what, result))
        check_equal((error["code"], error["message"]), (code, message), what)
    check_equal(node.rpc("getrawmempool"), [pooled], "the refusals left the pool alone")

    # gettxout: the fork fields only for version-103 records; pool spends hide what they spend.
    out = node.rpc("gettxout", [coinbase102, 0])
    check_equal((out["bestblock"], out["confirmations"], out["version"], out["coinbase"]), (tip, 1, 1, True),
                "the newest coinbase")
    check("unlockedHeight" not in out and "reserve" not in out, "a version-1 output has no fork fields: %r" % out)
    check_equal(out["scriptPubKey"]["hex"], KEY.script.hex(), "the coinbase pays the harness key")
    out = node.rpc("gettxout", [spend, 0, False])
    check_equal((out["confirmations"], out["version"], out["coinbase"], zells(out["value"])), (1, 1, False, value - FEE),
                "the mined spend's output")
    out = node.rpc("gettxout", [pooled, 0])
    check_equal((out["confirmations"], out["version"], out["unlockedHeight"], out["reserve"], zells(out["value"])),
                (0, 103, 0, "7665736b", value - FEE), "the pooled spend's output")
    check_equal(node.rpc("gettxout", [pooled, 0, False]), None, "not in the chain")
    check_equal(node.rpc("gettxout", [second, 0]), None, "spent by the pool")
    check_equal(node.rpc("gettxout", [second, 0, False])["confirmations"], 101, "unspent in the chain")
    check_equal(node.rpc("gettxout", [mature, 0, False]), None, "spent in block 102")
    check_equal(node.rpc("gettxout", [spend, 1]), None, "no second output")

    # The same through REST: a pool output is a hit only with checkmempool, a pool-spent one never.
    points = [(spend, 0), (coinbase102, 0), (second, 0), (pooled, 0), (mature, 0)]
    path = "/".join("%s-%d" % p for p in points)
    for flag, bitmap in (("", "11000"), ("checkmempool/", "11010")):
        status, ctype, body = rest(node, "/rest/getutxos/%s%s.json" % (flag, path))
        check_equal((status, ctype), (200, "application/json"), "getutxos " + flag)
        answer = json.loads(body)
        check_equal((answer["chainHeight"], answer["chaintipHash"], answer["bitmap"]), (102, tip, bitmap),
                    "getutxos " + flag)
        check_equal([(u["txvers"], u["height"], zells(u["value"])) for u in answer["utxos"][:2]],
                    [(1, 102, value - FEE), (1, 102, tmpl["coinbasevalue"] + FEE)], "mined hits " + flag)
        check("unlockedHeight" not in answer["utxos"][0], "no fork fields for version 1")
        check_equal(answer["utxos"][0]["scriptPubKey"]["addresses"], [KEY.address], "hit script")
    pooled_json = answer["utxos"][2]
    check_equal((pooled_json["txvers"], pooled_json["height"], pooled_json["unlockedHeight"], pooled_json["reserve"]),
                (103, POOL_HEIGHT, 0, "7665736b"), "the pooled hit")

    request = b"\x01" + bytes([len(points)]) + b"".join(bytes.fromhex(t)[::-1] + struct.pack("<I", n) for t, n in points)
    status, ctype, body = rest(node, "/rest/getutxos.bin", body=request, method="POST")
    check_equal((status, ctype), (200, "application/octet-stream"), "binary getutxos")
    height, tip_hex, bitmap, coins = parse_utxos(body)
    check_equal((height, tip_hex, bitmap), (102, tip, bytes([0b01011])), "binary height, tip and bitmap")
    # The binary coins carry the fork fields whatever the version: a version-1 output reads back
    # with the default reserve.
    check_equal(coins, [(1, 102, value - FEE, KEY.script, 0, b"vesk"),
                        (1, 102, tmpl["coinbasevalue"] + FEE, KEY.script, 0, b"vesk"),
                        (103, POOL_HEIGHT, value - FEE, KEY.script, 0, b"vesk")], "binary coins")
    status, ctype, hex_body = rest(node, "/rest/getutxos.hex", body=request.hex(), method="POST")
    check_equal((status, ctype, hex_body.strip()), (200, "text/plain", body.hex().encode()), "hex getutxos")

    # Merkle proofs of mined transactions, the coinbase included.
    def verified(proof):
        return node.rpc("verifytxoutproof", [proof])

    for txids, want in (([spend], [spend]), ([coinbase102], [coinbase102]), ([spend, coinbase102], [coinbase102, spend])):
        check_equal(verified(node.rpc("gettxoutproof", [txids])), want, "proof of %r" % txids)
    check_equal(verified(node.rpc("gettxoutproof", [[spend.upper()], tip])), [spend], "upper-case txid with its block")
    check_error(node, "gettxoutproof", [[mature]], -5, "Transaction not yet in block")
    check_equal(verified(node.rpc("gettxoutproof", [[mature], hashes[0]])), [mature], "a spent coinbase with its block")
    check_error(node, "gettxoutproof", [[pooled]], -5, "Transaction not yet in block")
    check_error(node, "gettxoutproof", [[spend], hashes[5]], -5, "(Not all) transactions not found in specified block")
    nothing = node.rpc("gettxoutproof", [[], tip])
    check_equal(verified(nothing), [], "a proof of nothing")
    merkle = node.rpc("getblockheader", [tip])["merkleroot"]
    check_equal(nothing[160:], "02000000" + "01" + bytes.fromhex(merkle)[::-1].hex() + "0100", "the root as the only hash")

    # A block of one transaction: one hash, one flag byte 1; a flipped bit proves nothing.
    lone = node.rpc("getblock", [hashes[49]])["tx"][0]
    proof = node.rpc("gettxoutproof", [[lone]])
    check_equal(proof[160:], "01000000" + "01" + bytes.fromhex(lone)[::-1].hex() + "0101", "the lone coinbase's proof")
    check_equal(verified(proof), [lone], "the lone coinbase")
    flipped = proof[:170] + "%02x" % (int(proof[170:172], 16) ^ 1) + proof[172:]
    check_equal(verified(flipped), [], "one flipped bit")
    check_equal(verified(proof[:-4] + "020100"), [], "a flag byte more than needed")

    # Headers: five from height 98, one from the tip, and the header bytes the RPC gives.
    start_hash = hashes[97]
    status, _, body = rest(node, "/rest/headers/5/%s.bin" % start_hash)
    want = b"".join(bytes.fromhex(node.rpc("getblockheader", [h, False])) for h in hashes[97:101] + [tip])
    check_equal((status, len(body)), (200, 5 * 80), "five headers")
    check_equal(body, want, "the five headers in chain order")
    status, _, body = rest(node, "/rest/headers/5/%s.hex" % start_hash)
    check_equal(body.strip(), want.hex().encode(), "five headers in hex")
    status, _, body = rest(node, "/rest/headers/5/%s.json" % start_hash)
    check_equal([h["height"] for h in json.loads(body)], [98, 99, 100, 101, 102], "five headers in JSON")
    check_equal(len(rest(node, "/rest/headers/5/%s.bin" % tip)[2]), 80, "the tip only")
    builder.close()
    node.stop()


# Keys of a transaction's text that name its block; a block's own transactions carry none.
BLOCK_PLACE_KEYS = ("hex", "blockhash", "height", "confirmations", "time", "blocktime")


def ordered(text):
    """A JSON text as nested (key, value) lists, so that a comparison sees the order of keys too."""
    return json.loads(text, object_pairs_hook=lambda pairs: [(k, v) for k, v in pairs])


def test_block_and_transaction_texts_agree(ctx):
    # The texts of one block and its transactions come from four commands and routes; where they
    # overlap they must say the same, in the same order, and the chain's part must be that of the
    # moment: confirmations, successor, place of each transaction.
    node, builder = start(ctx, "-rest", "-txindex=1", "-spentindex=1")
    hashes = builder.mine(101)
    mature = node.rpc("getblock", [hashes[0]])["tx"][0]
    value = zells(node.rpc("gettxout", [mature, 0])["value"])
    signed = node.rpc("signrawtransaction", [spend_tx(mature, 0, value - FEE, KEY.script).hex(), [], [KEY.wif]])
    tmpl = builder.template()
    root, body = builder.build(tmpl, [signed["hex"]], value=tmpl["coinbasevalue"] + FEE)
    with_spend = builder.solve(tmpl, root, body)[0]
    tip = builder.mine(1)[0]
    height = node.rpc("getblockcount")

    for block_hash in (node.rpc("getblockhash", [0]), hashes[0], hashes[50], with_spend, tip):
        header = node.rpc("getblockheader", [block_hash])
        block = node.rpc("getblock", [block_hash])
        raw = node.rpc("getblock", [block_hash, False])
        what = "block %d" % header["height"]
        for key, want in header.items():
            check_equal(block.get(key), want, "%s: %s of the block beside its header" % (what, key))
        check_equal(block["confirmations"], height - header["height"] + 1, what + " confirmations")
        if header["height"] < height:
            check_equal(block["nextblockhash"], node.rpc("getblockhash", [header["height"] + 1]), what + " successor")
        check_equal(block["size"] * 2, len(raw), what + " size")

        status, _, text = rest(node, "/rest/block/notxdetails/%s.json" % block_hash)
        check_equal(status, 200, what + " over REST")
        check_equal(ordered(text), ordered(json.dumps(block)), what + ": REST without details is the RPC text")
        check_equal(rest(node, "/rest/block/%s.hex" % block_hash)[2].decode().strip(), raw, what + " hex over REST")

        status, _, text = rest(node, "/rest/block/%s.json" % block_hash)
        detailed = ordered(text)
        check_equal([k for k, _ in detailed], list(block.keys()), what + ": keys with details")
        tx_entries = dict(detailed)["tx"]
        check_equal(len(tx_entries), len(block["tx"]), what + " transaction count")
        for entry, txid in zip(tx_entries, block["tx"]):
            check_equal(dict(entry)["txid"], txid, what + " transaction order")
            if header["height"] == 0:
                continue  # the genesis coinbase is in no index and spends nothing
            verbose = node.rpc("getrawtransaction", [txid, 1])
            check_equal((verbose["blockhash"], verbose["height"], verbose["confirmations"], verbose["time"]),
                        (block_hash, header["height"], block["confirmations"], header["time"]), txid + " placed")
            mine_text = ordered(json.dumps(verbose))
            check_equal(entry, [kv for kv in mine_text if kv[0] not in BLOCK_PLACE_KEYS],
                        txid + ": in the block as on its own")
            status, _, tx_text = rest(node, "/rest/tx/%s.json" % txid)
            check_equal(ordered(tx_text), [kv for kv in mine_text if kv[0] != "hex"], txid + " over REST")
            check_equal(node.rpc("getrawtransaction", [txid]), verbose["hex"], txid + " raw")

    # The spent coinbase names its spender wherever its text appears.
    spender = node.rpc("getblock", [with_spend])["tx"][1]
    out = node.rpc("getrawtransaction", [mature, 1])["vout"][0]
    check_equal((out["spentTxId"], out["spentIndex"], out["spentHeight"]), (spender, 0, 102), "the spent output")
    check_equal(node.rpc("getrawtransaction", [spender, 1])["vin"][0]["valueSat"], value, "the spend's input value")
    builder.close()
    node.stop()


def tips_of(node):
    return {t["hash"]: (t["height"], t["branchlen"], t["status"]) for t in node.rpc("getchaintips")}


def test_chain_tips_through_invalidation_and_a_reorganisation(ctx):
    node, builder = start(ctx, "-rest")
    a = builder.mine(20)
    node.rpc("invalidateblock", [a[9]])
    check_equal(node.rpc("getbestblockhash"), a[8], "the tip is block 9")
    check_equal(tips_of(node), {a[8]: (9, 0, "active"), a[19]: (20, 11, "invalid")}, "tips after invalidateblock")
    node.rpc("reconsiderblock", [a[9]])
    check_equal(tips_of(node), {a[19]: (20, 0, "active")}, "tips after reconsiderblock")

    # A competing branch from block 14, longer by one, wins once both are valid.
    node.rpc("invalidateblock", [a[14]])
    b = builder.mine(7)
    check_equal(node.rpc("getblock", [b[0]])["previousblockhash"], a[13], "the branch starts on block 14")
    proof_a = node.rpc("gettxoutproof", [[node.rpc("getblock", [a[16]])["tx"][0]], a[16]])
    node.rpc("reconsiderblock", [a[14]])
    check_equal(node.rpc("getbestblockhash"), b[6], "the longer branch stays active")
    check_equal(tips_of(node), {b[6]: (21, 0, "active"), a[19]: (20, 6, "valid-fork")}, "a valid side branch")
    check_equal(node.rpc("getchaintips", [1]), [node.rpc("getchaintips")[0]], "count 1 keeps the highest")
    check_equal([t["hash"] for t in node.rpc("getchaintips", [5, 1])], [a[19]], "branches of length 1 and more")
    check_error(node, "verifytxoutproof", [proof_a], -5, "Block not found in chain")
    status, _, body = rest(node, "/rest/headers/5/%s.bin" % a[16])
    check_equal((status, body), (200, b""), "headers of a side-branch block")
    check_equal(rest(node, "/rest/headers/5/%s.json" % a[16])[2], b"[]\n", "the same in JSON")

    # Invalidating the branch reorganises back onto the first chain, and reconsidering onto it again.
    coins_b = node.rpc("gettxoutsetinfo")
    node.rpc("invalidateblock", [b[0]])
    check_equal(node.rpc("getbestblockhash"), a[19], "back on the first chain")
    check_equal(tips_of(node), {a[19]: (20, 0, "active"), b[6]: (21, 7, "invalid")}, "the branch is invalid")
    check_equal(len(node.rpc("verifytxoutproof", [proof_a])), 1, "the proof holds again")
    check_equal(node.rpc("gettxout", [node.rpc("getblock", [b[3]])["tx"][0], 0]), None, "the branch's coins are gone")
    node.rpc("reconsiderblock", [b[0]])
    check_equal(node.rpc("getbestblockhash"), b[6], "onto the longer branch again")
    check_equal(node.rpc("gettxoutsetinfo")["hash_serialized"], coins_b["hash_serialized"], "the same coin set")
    builder.close()
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
