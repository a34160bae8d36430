#!/usr/bin/env python3
"""Block templates, submission and generation on regtest, with the harness's own block builder:
101 blocks mined, a mature coinbase spent through the raw-transaction commands and mined again,
a reorganisation by invalidating and reconsidering, the genesis block refused to invalidateblock; blocks made by generate and submitblock kept
through a kill -9 right after the answer; the harness's X11 against reference digests and the
node's block hashes, and contrib/regtest/mineblocks.py mining without a refusal in the node's log;
and the control and utility commands."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import BlockBuilder, TestKey, compact_target, fresh_chain_builder, header_bytes, spend_tx  # noqa: E402
from test_framework import TestFailure, chain_state, check, check_equal, run_tests, run_to_end  # noqa: E402
from rpc_chain_commands_test import call, check_error  # noqa: E402
from x11 import STAGES, x11_hash  # noqa: E402

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"]
KEY = TestKey(0x5eed)


def start(ctx, *extra):
    node = ctx.add_node().start(QUIET + list(extra))
    builder = fresh_chain_builder(node, KEY, lambda m, p: call(node, m, p))
    return node, builder


def test_template_and_submission(ctx):
    # Without a wallet generate has no key to pay.
    node, builder = start(ctx, "-disablewallet")
    tmpl = builder.template()
    keys = ["capabilities", "version", "rules", "vbavailable", "vbrequired", "previousblockhash", "transactions",
            "coinbaseaux", "coinbasevalue", "longpollid", "target", "mintime", "mutable", "noncerange", "sigoplimit",
            "sizelimit", "curtime", "bits", "height", "masternode", "masternode_payments_started",
            "masternode_payments_enforced", "superblock", "superblocks_started", "superblocks_enabled"]
    check_equal(list(tmpl.keys()), keys, "template keys in order")
    check_equal(tmpl["height"], 1, "height")
    check_equal(tmpl["previousblockhash"], node.rpc("getblockhash", [0]), "previous block")
    check_equal((tmpl["transactions"], tmpl["coinbaseaux"], tmpl["noncerange"]), ([], {"flags": ""}, "00000000ffffffff"),
                "empty template")
    check_equal(tmpl["mutable"], ["time", "transactions", "prevblock"], "mutable")
    check_equal((tmpl["sigoplimit"], tmpl["sizelimit"]), (20000, 1000000), "limits")
    check(tmpl["longpollid"].startswith(tmpl["previousblockhash"]), "long-poll id names the tip")
    check_equal(len(tmpl["target"]), 64, "target digits")
    check_equal(tmpl["masternode"], {}, "no masternode payee")
    check(all(not name.startswith("!") for name in list(tmpl["vbavailable"]) + tmpl["rules"]), "every rule is forced")
    check("kip0001" not in tmpl["vbavailable"] and "kip0001" not in tmpl["rules"], "the third deployment's name")
    v2 = builder.template({"maxversion": 2})
    check_equal(v2["mutable"][-1], "version/force", "maxversion 2")
    check_error(node, "getblocktemplate", [{"mode": 5}], -8, "Invalid mode")
    check_error(node, "getblocktemplate", [{"mode": "x"}], -8, "Invalid mode")
    check_error(node, "getblocktemplate", [{"mode": "proposal"}], -3, "Missing data String key for proposal")
    check_error(node, "getblocktemplate", [{"mode": "proposal", "data": "00"}], -22, "Block decode failed")
    check_error(node, "submitblock", ["zz"], -22, "Block decode failed")

    # A block whose header misses its target is answered with the reason, as is a wrong reward.
    root, body = builder.build(tmpl)
    for nonce in range(200):
        header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], nonce)
        result = node.rpc("submitblock", [(header + body).hex()])
        if result is None:
            break
        check_equal(result, "high-hash", "a header short of its target")
    else:
        check(False, "no nonce met the target")
    block_hex = (header + body).hex()
    check_equal(node.rpc("getblockcount"), 1, "the block was accepted")
    check_equal(node.rpc("submitblock", [block_hex]), "duplicate", "the same block again")
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": block_hex}]), "duplicate", "proposal of a known block")

    tmpl = builder.template()
    root, body = builder.build(tmpl)
    header = header_bytes(tmpl["version"], tmpl["previousblockhash"], b"\0" * 32, tmpl["curtime"], tmpl["bits"], 0)
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": (header + body).hex()}]), "bad-txnmrklroot",
                "proposal with a wrong merkle root")
    other = dict(tmpl, previousblockhash="11" * 32)
    header = header_bytes(tmpl["version"], other["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], 0)
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": (header + body).hex()}]),
                "inconclusive-not-best-prevblk", "proposal on an unknown parent")
    header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], 0)
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": (header + body).hex()}]), None,
                "proposal of a good block")
    # A block three hours ahead is early, not invalid: its proposal is answered as its submission is.
    target = compact_target(tmpl["bits"])
    future = (header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"] + 3 * 60 * 60, tmpl["bits"], n)
              for n in range(200))
    header = next(h for h in future if int.from_bytes(x11_hash(h), "little") <= target)
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": (header + body).hex()}]), "time-too-new",
                "proposal of a block three hours ahead")
    check_equal(node.rpc("submitblock", [(header + body).hex()]), "time-too-new", "submission of the same block")
    check_equal(node.rpc("getblockcount"), 1, "the early block was not taken")

    # A refill is no help without a wallet: the error says what is missing.
    check_error(node, "generate", [1], -12,
                "Error: No wallet is loaded (-disablewallet), so there is no address to pay the generated blocks to")
    check_error(node, "setgenerate", [True], -32601, "Use the generate method instead of setgenerate on this network")
    info = node.rpc("getmininginfo")
    check_equal(list(info.keys()), ["blocks", "currentblocksize", "currentblocktx", "difficulty", "errors", "genproclimit",
                                    "networkhashps", "pooledtx", "testnet", "chain", "generate"], "mining info keys")
    check_equal((info["blocks"], info["chain"], info["generate"], info["currentblocktx"]), (1, "regtest", False, 0),
                "mining info")
    check_equal(node.rpc("getnetworkhashps", [120, 0]), 0, "hash rate at the genesis block")
    check_equal(node.rpc("prioritisetransaction", ["ab" * 32, 1.5, 1000]), True, "prioritise an unknown transaction")
    check_error(node, "prioritisetransaction", ["abc", 0, 0], -1, "txid must be hexadecimal string (not 'abc')")
    builder.close()
    node.stop()


def test_new_blocks_on_a_clock_behind_the_chain_are_refused_for_the_clock(ctx):
    # The template's own check says why at once, not the submission of a block already searched.
    node, builder = start(ctx)
    tip = builder.mine(1)[0]
    builder.close()
    node.rpc("setmocktime", [node.rpc("getblockheader", [tip])["time"] - 3 * 60 * 60])
    result, error = call(node, "generate", [1])
    check(error is not None and "TestBlockValidity failed: time-too-new" in error["message"],
          "generate on a clock three hours behind the chain: %r" % ((result, error),))
    check_equal(node.rpc("getblockcount"), 1, "height after the refusal")
    node.stop()


def test_mine_spend_and_reorganise(ctx):
    node, builder = start(ctx)
    # A genesis years old is far behind the clock: no progress yet, and certainly not all of it.
    check_equal(node.rpc("getblockchaininfo")["verificationprogress"], 0, "progress on the genesis block")
    hashes = builder.mine(101)
    check_equal(node.rpc("getblockcount"), 101, "height after 101 blocks")
    info = node.rpc("getblockchaininfo")
    check(info["blocks"] == 101 and 0.99 < info["verificationprogress"] <= 1, "progress after 101 new blocks: %r" % info)
    check_equal(len(set(hashes)), 101, "distinct blocks")

    mature = node.rpc("getblock", [hashes[0]])["tx"][0]
    out = node.rpc("gettxout", [mature, 0])
    check(out is not None, "the first coinbase is unspent")
    check_equal(out["scriptPubKey"]["addresses"], [KEY.address], "coinbase pays the harness key")
    value = int(round(out["value"] * 1e8))
    fee = 100000

    # Below the protocol-v1 height blocks take old-version transactions only, and the pool
    # new-version ones only; so the harness's own spend goes straight into a block...
    unsigned = spend_tx(mature, 0, value - fee, KEY.script).hex()
    signed = node.rpc("signrawtransaction", [unsigned, [], [KEY.wif]])
    check(signed["complete"], "signed with the harness key: %r" % (signed,))
    tmpl = builder.template()
    root, body = builder.build(tmpl, [signed["hex"]], value=tmpl["coinbasevalue"] + fee)
    builder.solve(tmpl, root, body)
    check_equal(node.rpc("getblockcount"), 102, "the block with the spend")
    check(node.rpc("gettxout", [mature, 0]) is None, "the coinbase is spent")
    spend_txid = node.rpc("decoderawtransaction", [signed["hex"]])["txid"]
    check_equal(node.rpc("gettxout", [spend_txid, 0])["value"], (value - fee) / 1e8, "the spend's output is in the chain")

    # ...while a new-version spend from createrawtransaction is accepted to the pool, relayed, and
    # left out of templates at this height.
    second = node.rpc("getblock", [hashes[1]])["tx"][0]
    raw = node.rpc("createrawtransaction", [[{"txid": second, "vout": 0}], {KEY.address: (value - fee) / 1e8}])
    signed = node.rpc("signrawtransaction", [raw, [], [KEY.wif]])
    check(signed["complete"], "the new-version spend is signed")
    check_equal(node.rpc("sendrawtransaction", [signed["hex"]]),
                node.rpc("decoderawtransaction", [signed["hex"]])["txid"], "sendrawtransaction answers the txid")
    pooled = node.rpc("getrawmempool")
    check_equal(len(pooled), 1, "the new-version spend waits in the pool")
    check_equal(node.rpc("getmempoolinfo")["size"], 1, "pool size")
    tmpl = builder.template()
    check_equal(tmpl["transactions"], [], "the template leaves the new-version spend out below the v1 height")
    builder.mine(1)
    check_equal(node.rpc("getrawmempool"), pooled, "the spend still waits")

    # Past the first signalling period the deployments are started; the third is "zom0001".
    builder.mine(144 - node.rpc("getblockcount"))
    tmpl = builder.template()
    check_equal(tmpl["vbavailable"], {"testdummy": 28, "csv": 0, "zom0001": 1}, "started deployments by name")
    check_equal(tmpl["rules"], [], "none active")
    check(tmpl["version"] & (1 << 28), "the template signals testdummy")

    # A long poll on the current template answers once another block arrives.
    answer = {}
    poll = threading.Thread(target=lambda: answer.update(
        call(node, "getblocktemplate", [{"longpollid": tmpl["longpollid"]}], timeout=90)[0] or {}))
    poll.start()
    time.sleep(1)
    check(poll.is_alive(), "the long poll answered before the tip changed")
    tip = builder.mine(1)[0]
    poll.join(30)
    check(not poll.is_alive(), "the long poll did not answer after the new block")
    check_equal(answer.get("previousblockhash"), tip, "the long poll's template is on the new tip")
    builder.close()
    node.stop()


def test_template_needs_a_peer_and_a_synced_chain(ctx):
    node = ctx.add_node().start(QUIET)
    check_error(node, "getblocktemplate", [], -9, "Vesk Core is not connected!")
    builder = BlockBuilder(node, KEY, lambda m, p: call(node, m, p))
    builder.peer.ensure()
    deadline = time.monotonic() + 10
    while node.rpc("getconnectioncount") == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    check_error(node, "getblocktemplate", [], -10, "Vesk Core is downloading blocks...")
    # A proposal needs neither.
    genesis = node.rpc("getblock", [node.rpc("getblockhash", [0]), False])
    stranger = genesis[:8] + "11" * 32 + genesis[72:]
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": stranger}]), "inconclusive-not-best-prevblk",
                "proposal on an unknown parent")
    builder.close()
    node.stop()


def test_invalidate_and_reconsider_a_mined_chain(ctx):
    node, builder = start(ctx)
    hashes = builder.mine(20)
    before = node.rpc("gettxoutsetinfo")
    node.rpc("invalidateblock", [hashes[9]])
    check_equal(node.rpc("getblockcount"), 9, "tip back to 9")
    check_equal(node.rpc("submitblock", [builder_block(node, hashes[12])]), "duplicate-invalid",
                "a block above the invalidated one")
    node.rpc("reconsiderblock", [hashes[9]])
    check_equal(node.rpc("getblockcount"), 20, "tip back to 20")
    check_equal(node.rpc("gettxoutsetinfo")["hash_serialized"], before["hash_serialized"], "same coin set")
    builder.close()
    node.stop()


def test_blocks_made_here_survive_a_kill(ctx):
    # The coins are written far more rarely than blocks come: what generate and submitblock
    # answered is on disk when they answer, and the start-up connects it again after a kill -9.
    node, builder = start(ctx)
    builder.close()
    made = []
    rounds = [("generate", lambda b: node.rpc("generate", [5])), ("submitblock", lambda b: b.mine(2)),
              ("generate after a restart", lambda b: node.rpc("generate", [1]))]
    for what, make in rounds:
        builder = BlockBuilder(node, KEY, lambda m, p: call(node, m, p))
        made += make(builder)
        builder.close()
        node.kill()
        lines = run_to_end(node, [])
        check_equal(chain_state(ctx, node)[0], made[-1], "best block after a kill right after %s" % what)
        check(not any("ERROR" in line for line in lines), "%s: errors in the restart: %r" % (what, lines[-8:]))
        node.start(QUIET)
        check_equal(node.rpc("getblockcount"), len(made), "height after %s and a kill" % what)
    node.stop()


def test_blocks_of_an_unfinished_generate_survive_a_kill(ctx):
    # A generate cut short still made its blocks: each is on disk once the next one is begun. The
    # coins are written far more rarely, so the start connects the stored blocks again in its
    # import thread, which goes on after the start is ready: the height counts once it is done.
    node, builder = start(ctx)
    builder.close()
    answer = []

    def generate():
        try:
            answer.append(call(node, "generate", [5000], timeout=600))
        except (OSError, TestFailure):
            pass  # the kill cuts the answer off

    worker = threading.Thread(target=generate)
    worker.start()
    seen = 0
    while seen < 20:
        seen = node.rpc("getblockcount")
        check(worker.is_alive(), "generate ended before the kill: %r" % answer)
    kept = node.rpc("getblockhash", [seen - 1])
    node.kill()
    worker.join()
    node.start(QUIET)
    node.wait_for_log(r"import thread exit")
    height = node.rpc("getblockcount")
    check(height >= seen - 1, "height %d after a kill during generate, %d seen before it" % (height, seen))
    check_equal(node.rpc("getblockhash", [seen - 1]), kept, "the block below the last one seen")
    node.stop()


def test_invalidation_and_reconsideration_survive_a_kill(ctx):
    node, builder = start(ctx)
    hashes = builder.mine(10)
    builder.close()
    node.rpc("invalidateblock", [hashes[5]])
    node.kill()
    node.start(QUIET)
    check_equal(node.rpc("getblockcount"), 5, "height after a kill right after invalidateblock")
    check_equal(node.rpc("getbestblockhash"), hashes[4], "tip after a kill right after invalidateblock")
    node.rpc("reconsiderblock", [hashes[5]])
    node.kill()
    node.start(QUIET)
    check_equal(node.rpc("getbestblockhash"), hashes[9], "tip after a kill right after reconsiderblock")
    node.stop()


def test_the_genesis_block_is_never_marked_invalid(ctx):
    # Marked, it would leave no block a start could load the index from.
    node, builder = start(ctx)
    hashes = builder.mine(3)
    builder.close()
    genesis = node.rpc("getblockhash", [0])
    check_error(node, "invalidateblock", [genesis], -8, "The genesis block cannot be marked invalid")
    check_equal(node.rpc("getbestblockhash"), hashes[-1], "tip after the refusal")
    check_equal([t["status"] for t in node.rpc("getchaintips")], ["active"], "the chain tips after the refusal")
    node.stop()
    node.start(QUIET)
    check_equal(node.rpc("getbestblockhash"), hashes[-1], "tip after a restart")
    node.stop()


def test_address_index_from_mined_blocks(ctx):
    node, builder = start(ctx, "-addressindex", "-spentindex", "-txindex")
    other = TestKey(0x0bee)
    hashes = builder.mine(101)
    mature = node.rpc("getblock", [hashes[0]])["tx"][0]
    value = int(round(node.rpc("gettxout", [mature, 0])["value"] * 1e8))
    signed = node.rpc("signrawtransaction", [spend_tx(mature, 0, value, other.script).hex(), [], [KEY.wif]])
    tmpl = builder.template()
    root, body = builder.build(tmpl, [signed["hex"]])
    builder.solve(tmpl, root, body)
    spend = node.rpc("decoderawtransaction", [signed["hex"]])["txid"]

    mined = sum(int(round(node.rpc("gettxout", [node.rpc("getblock", [h])["tx"][0], 0])["value"] * 1e8))
                for h in hashes[1:]) + value
    newest = node.rpc("getblock", [node.rpc("getbestblockhash")])["tx"][0]
    mined += int(round(node.rpc("gettxout", [newest, 0])["value"] * 1e8))
    balance = node.rpc("getaddressbalance", [KEY.address])
    check_equal(balance, {"balance": mined - value, "received": mined, "lockamount": 0}, "the harness key's balance")
    check_equal(node.rpc("getaddressbalance", [{"addresses": [KEY.address]}]), balance, "object form")
    check_equal(node.rpc("getaddressbalance", [{"addresses": [other.address]}]),
                {"balance": value, "received": value, "lockamount": 0}, "the paid key")
    check_equal(node.rpc("getaddressbalance", [TestKey(7).address]), {"balance": 0, "received": 0, "lockamount": 0},
                "an unused address")
    txids = node.rpc("getaddresstxids", [{"addresses": [KEY.address, other.address]}])
    check_equal(len(txids), 103, "102 coinbases and the spend, each once")
    check_equal(txids.count(spend), 1, "the shared spend once")
    deltas = node.rpc("getaddressdeltas", [{"addresses": [other.address]}])
    check_equal([(d["txid"], d["mirels"], d["height"], d["address"]) for d in deltas],
                [(spend, value, 102, other.address)], "deltas of the paid key")
    check_equal(len(node.rpc("getaddressdeltas", [{"addresses": [KEY.address], "start": 1, "end": 10}])), 10,
                "ten blocks of deltas")
    check_error(node, "getaddressdeltas", [{"addresses": [KEY.address], "start": 10, "end": 5}], -5,
                "End value is expected to be greater than start")
    check_error(node, "getaddressdeltas", [KEY.address], -1)
    utxos = node.rpc("getaddressutxos", [other.address])
    check_equal([(u["txid"], u["outputIndex"], u["mirels"], u["script"]) for u in utxos],
                [(spend, 0, value, other.script.hex())], "unspent outputs")
    check_equal(node.rpc("getaddressmempool", [other.address]), [], "nothing pending")
    check_equal(node.rpc("getspentinfo", [{"txid": mature, "index": 0}]), {"txid": spend, "index": 0, "height": 102},
                "where the coinbase was spent")
    check_error(node, "getspentinfo", [{"txid": mature, "index": "0"}], -5, "Invalid txid or index")
    check_error(node, "getspentinfo", [{"txid": spend, "index": 0}], -5, "Unable to get spent info")
    check_error(node, "getaddressbalance", [5], -5, "Invalid address")
    check_error(node, "getaddressbalance", [{}], -5, "Addresses is expected to be an array")
    builder.close()
    node.stop()

    plain, builder = start(ctx)
    check_error(plain, "getaddressbalance", [KEY.address], -5,
                "The address index is off on this node: restart it with -addressindex (and -reindex when its data "
                "directory already holds blocks)")
    builder.close()
    plain.stop()


def vector_input(name):
    """An input of x11-vectors.txt: 'abc', or 'patternN', N bytes with byte i = (7i + 3) mod 256."""
    if name == "abc":
        return b"abc"
    return bytes((7 * i + 3) % 256 for i in range(int(name[len("pattern"):])))


def test_header_hash_and_quiet_mining(ctx):
    stage_of = {f.__name__[:-len("512")]: f for f in STAGES}
    checked = 0
    with open(os.path.join(TOP, "src", "test", "data", "x11-vectors.txt")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            stage, name, digest = line.split()
            data = vector_input(name)
            got = x11_hash(data)[::-1].hex() if stage == "x11" else stage_of[stage](data).hex()
            check_equal(got, digest, "%s of %s" % (stage, name))
            checked += 1
    check_equal(checked, 69, "reference digests checked")

    # The script finds each nonce itself, so the node refuses no header and logs no error; 20
    # blocks, since about every second nonce misses regtest's target.
    node = ctx.add_node().start(QUIET + ["-disablewallet"])
    mined = subprocess.run([sys.executable, os.path.join(TOP, "contrib", "regtest", "mineblocks.py"),
                            "-datadir=" + node.datadir, "20"], capture_output=True, text=True, timeout=120)
    check_equal((mined.returncode, mined.stderr), (0, ""), "mineblocks.py")
    hashes = [node.rpc("getblockhash", [0])] + mined.stdout.split()
    check_equal(len(hashes), 21, "genesis and mined blocks")
    for block_hash in hashes:
        header = bytes.fromhex(node.rpc("getblock", [block_hash, False]))[:80]
        check_equal(x11_hash(header)[::-1].hex(), block_hash, "hash of the node's header")
    check_equal([line for line in node.log_lines() if "ERROR" in line], [], "error lines in debug.log")


def builder_block(node, block_hash):
    return node.rpc("getblock", [block_hash, False])


def test_control_and_utility(ctx):
    node, builder = start(ctx)
    info = node.rpc("getinfo")
    check_equal(list(info.keys()), ["version", "protocolversion", "walletversion", "balance", "locked_balance",
                                    "quelmix_balance", "blocks", "timeoffset", "connections", "proxy", "difficulty",
                                    "testnet", "keypoololdest", "keypoolsize", "paytxfee", "relayfee", "errors"],
                "getinfo keys")
    check_equal((info["version"], info["protocolversion"], info["testnet"]), (2060200, 70210, False), "versions")
    check_equal(node.rpc("debug", ["0"]), "Debug mode: off", "debug 0")
    check_equal(node.rpc("debug", ["net,0"]), "Debug mode: off", "the last element decides")
    check_equal(node.rpc("debug", ["0,net"]), "Debug mode: 0,net", "debug on")
    check_error(node, "setmocktime", ["x"], -3)
    key = KEY.pubkey.hex()
    check_error(node, "createmultisig", [0, [key]], -1, "a multisignature address must require at least one key to redeem")
    check_error(node, "createmultisig", [3, [key, key]], -1,
                "not enough keys supplied (got 2 keys, but need at least 3 to redeem)")
    check_error(node, "createmultisig", [1, [key] * 17], -1,
                "Number of addresses involved in the multisignature address creation > 16\nReduce the number")
    check_error(node, "createmultisig", [1, [key] * 16], -1, "redeemScript exceeds size limit: 547 > 520")
    check_error(node, "createmultisig", [1, [KEY.address]], -1, " Invalid public key: " + KEY.address)
    ms = node.rpc("createmultisig", [1, [key] * 15])
    check_equal(len(ms["redeemScript"]) // 2, 513, "15 keys fit")
    check_equal(node.rpc("validateaddress", [ms["address"]])["isscript"], True, "the multisig address is a script")
    va = node.rpc("validateaddress", [KEY.address])
    check_equal((va["isvalid"], va["address"], va["scriptPubKey"], va["ismine"], va["isscript"]),
                (True, KEY.address, KEY.script.hex(), False, False), "a key address")
    check_equal(node.rpc("validateaddress", [KEY.address[:-1] + "x"]), {"isvalid": False}, "bad checksum")
    check_error(node, "verifymessage", ["nonsense", "AA==", "m"], -3, "Invalid address")
    check_error(node, "verifymessage", [ms["address"], "AA==", "m"], -3, "Address does not refer to key")
    check_error(node, "verifymessage", [KEY.address, "A", "m"], -5, "Malformed base64 encoding")
    check_equal(node.rpc("verifymessage", [KEY.address, "AAAA", "m"]), False, "a signature of the wrong length")
    check_equal(node.rpc("estimatefee", [0]), -1, "no fee estimate yet")
    check_equal(node.rpc("estimatesmartfee", [30]), {"feerate": -1, "blocks": 30}, "smart fee out of range")
    check_error(node, "estimatefee", ["6"], -3, "Expected type number, got string")
    builder.close()
    node.stop()

    main = ctx.add_node(chain="main").start(["-dnsseed=0", "-discover=0", "-listen=0", "-disablewallet"])
    check_error(main, "setmocktime", [1], -1, "setmocktime for regression testing (-regtest mode) only")
    check_error(main, "generate", [1], -32601, "This method can only be used on regtest")
    check_equal(main.rpc("getgenerate"), False, "not generating")
    main.rpc("setgenerate", [True, 2])
    check_equal((main.rpc("getgenerate"), main.rpc("getmininginfo")["genproclimit"]), (True, 2), "generating on two threads")
    # Without a wallet the miner threads have no script to pay and end at once.
    main.wait_for_log(r"VeskMiner -- runtime error: No coinbase script available \(mining requires a wallet\)")
    main.rpc("setgenerate", [True, 0])
    check_equal((main.rpc("getgenerate"), main.rpc("getmininginfo")["genproclimit"]), (False, 0), "a limit of 0 stops")
    main.rpc("setgenerate", [False, 4])
    check_equal((main.rpc("getgenerate"), main.rpc("getmininginfo")["genproclimit"]), (False, 4), "off with a limit")
    main.stop()


if __name__ == "__main__":
    run_tests(globals())
