"""The fork-era regtest chain (vesk-chaingen): the generator's output is the same on two runs, a
node that imported it stands on the generated tip with the fork's first block taken by the fork
rule and paying its fixed amount, the collateral outputs carry their unlock heights and reserve,
a locked output is refused before its unlock height ("invalid-txin-locked") and spent after, the
application registration and asset issue of the chain are in the node's application index."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size, dsha256, header_bytes, merkle_root, push_data, push_int, script_number  # noqa: E402
from forkchain import (APP_HEIGHT, FORK_BLOCK_AMOUNT, FORK_HEIGHT, PROTOCOL_V1_HEIGHT, TIP_HEIGHT, ForkChain,  # noqa: E402
                       Skipped, directory_size, file_sha256, read_test_keys)
from test_framework import TestFailure, chain_state, check, check_equal, run_tests, run_to_end  # noqa: E402

MAX_DATADIR_BYTES = 1 << 30
RESERVE = b"vesk"
REGTEST_BITS = "207fffff"
FEE = 100000


def fork_chain(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None
    for step, seconds in sorted(chain.timings.items()):
        print("fork-era chain: %s took %.1f s" % (step, seconds))
    return chain


def out_bytes(value, script, unlock=0):
    """An output with the fork fields (transaction versions above 100)."""
    return (struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<q", unlock) +
            compact_size(len(RESERVE)) + RESERVE)


def tx_bytes(version, inputs, outputs):
    """inputs: (txid hex, n, script sig); outputs: serialized."""
    body = struct.pack("<i", version) + compact_size(len(inputs))
    for txid, n, sig in inputs:
        body += bytes.fromhex(txid)[::-1] + struct.pack("<I", n) + compact_size(len(sig)) + sig + struct.pack("<I", 0xFFFFFFFF)
    return body + compact_size(len(outputs)) + b"".join(outputs) + struct.pack("<I", 0)


def spend_hex(node, output, key, version=102):
    """A signed spend of a placed output into one unlocked output to the same key, paying FEE."""
    raw = tx_bytes(version, [(output["txid"], output["vout"], b"")], [out_bytes(output["value"] - FEE, key.script)])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the spend of %s: %r" % (output["role"], signed.get("errors")))
    return signed["hex"]


def submit_block(node, txs_hex, extra):
    """Mines a block on the tip with a zero-value coinbase and the transactions; answers the
    submitblock result of the first header that meets the target."""
    tip = node.rpc("getblock", [node.rpc("getbestblockhash")])
    height = tip["height"] + 1
    sig = push_int(height) + push_data(script_number(extra) or b"\0") + b"\0"
    coinbase = tx_bytes(102, [("00" * 32, 0xFFFFFFFF, sig)], [out_bytes(0, b"\x51")])
    txs = [coinbase] + [bytes.fromhex(t) for t in txs_hex]
    root = merkle_root([dsha256(t) for t in txs])
    body = compact_size(len(txs)) + b"".join(txs)
    for nonce in range(200):
        header = header_bytes(0x20000000, tip["hash"], root, tip["time"] + 150, REGTEST_BITS, nonce)
        result = node.rpc("submitblock", [(header + body).hex()])
        if result != "high-hash":
            return result
    raise TestFailure("no nonce under 200 met the regtest target")


def test_generator_output_is_the_same_on_a_second_run(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    # Once per generator program: a cached file whose second run matched needs no third.
    if chain.checked_deterministic():
        print("fork-era chain: this generator was found deterministic on an earlier run (%s)" % chain.folder)
        return
    again = os.path.join(ctx.tmpdir, "again.dat")
    text = chain.generate(again)
    print("fork-era chain: a second generation took %.1f s" % chain.timings["generate"])
    check_equal(file_sha256(again), chain.file_hash, "hash of a second run's file")
    with open(chain.manifest_path) as f:
        check_equal(text, f.read(), "description of a second run")
    chain.mark_deterministic()


def test_imported_node_stands_on_the_fork_era_tip(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    size = directory_size(chain.datadir)
    print("fork-era chain: data directory %.1f MB, block file %.1f MB" % (size / 1e6, os.path.getsize(chain.block_file) / 1e6))
    check(size < MAX_DATADIR_BYTES, "data directory of %d bytes" % size)

    node = chain.add_node(ctx)
    node.start()
    check_equal(node.rpc("getblockcount"), TIP_HEIGHT, "height after the import")
    check_equal(node.rpc("getbestblockhash"), chain.manifest["tip"]["hash"], "tip")

    # The fork's first block carries no proof of work: its hash is above its own target, so only
    # the fork rule can have let it in.
    fork = chain.manifest["fork"]
    check_equal(node.rpc("getblockhash", [FORK_HEIGHT]), fork["hash"], "block at the fork height")
    block = node.rpc("getblock", [fork["hash"]])
    check_equal(block["bits"], "1e0ffff0", "bits of the fork block")
    bits = int(block["bits"], 16)
    target = (bits & 0xFFFFFF) << (8 * ((bits >> 24) - 3))
    check(int(fork["hash"], 16) > target, "the fork block's hash meets its target; the test proves nothing")
    check_equal(block["tx"], [fork["coinbase"]], "transactions of the fork block")
    paid = node.rpc("gettxout", [fork["coinbase"], 0])
    check(paid is not None, "the fork block's coinbase output is not unspent")
    check_equal(round(paid["value"] * 10**8), FORK_BLOCK_AMOUNT, "fork block coinbase value")
    check_equal(paid["scriptPubKey"]["addresses"], [fork["payee"]], "fork block payee")

    masternodes = read_test_keys()["masternode"]
    collaterals = chain.outputs("collateral")
    check_equal(len(collaterals), len(masternodes), "collateral outputs")
    for out, key in zip(collaterals, masternodes):
        txout = node.rpc("gettxout", [out["txid"], out["vout"]])
        check(txout is not None, "collateral %s:%d is not unspent" % (out["txid"], out["vout"]))
        check_equal(round(txout["value"] * 10**8), 1000 * 10**8, "collateral value")
        check_equal(txout["unlockedHeight"], PROTOCOL_V1_HEIGHT + 6 * 17280, "collateral unlock height")
        check_equal(txout["reserve"], RESERVE.hex(), "collateral reserve")
        check_equal(txout["scriptPubKey"]["addresses"], [key.address], "collateral owner")
        check_equal(txout["confirmations"], TIP_HEIGHT - PROTOCOL_V1_HEIGHT + 1, "collateral confirmations")
    for role in ("lock-v102-12-months", "lock-v103-1-month", "lock-v103-6-months"):
        out = chain.outputs(role)[0]
        txout = node.rpc("gettxout", [out["txid"], out["vout"]])
        check(txout is not None and txout["unlockedHeight"] == out["unlock"], "%s: %r" % (role, txout))
        check_equal(txout["version"], out["version"], "%s transaction version" % role)
    node.stop()


def test_an_import_logs_far_fewer_tip_lines_than_blocks(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    # The chain file's first records (magic, size, block): enough blocks for many seconds of
    # one line per block, few enough for a short import.
    part = os.path.join(ctx.tmpdir, "first.dat")
    records = 60000
    with open(chain.block_file, "rb") as f, open(part, "wb") as out:
        for _ in range(records):
            head = f.read(8)
            check_equal(len(head), 8, "a record head in the chain file")
            out.write(head + f.read(struct.unpack("<I", head[4:])[0]))
    node = ctx.add_node()
    lines = run_to_end(node, ["-loadblock=" + part, "-checkblockindex=0", "-logtimemicros=1"], timeout=600)
    best, _ = chain_state(ctx, node)
    tips = [line for line in lines if line.startswith("UpdateTip: new best=")]
    print("import of %d blocks: %d tip lines, %d progress lines" %
          (records, len(tips), sum(1 for line in lines if line.startswith("Importing blocks: height "))))
    check(0 < len(tips) < records // 100, "%d tip lines for %d blocks" % (len(tips), records))
    # The end of the import still says where it stands.
    check(tips[-1].startswith("UpdateTip: new best=%s " % best), "the last tip line is the tip: %s" % tips[-1])


def test_locked_outputs_are_refused_until_their_unlock_height(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    keys = read_test_keys()
    node = chain.add_node(ctx)
    node.start()
    collateral = chain.outputs("collateral")[0]
    short = chain.outputs("lock-v102-shortest")[0]
    check_equal(short["unlock"], TIP_HEIGHT + 1, "unlock height of the shortest lock")

    # Before: the pool and a block refuse both the collateral and the shortest lock.
    for out, key in ((collateral, keys["masternode"][0]), (short, keys["lockholder"][0])):
        spend = spend_hex(node, out, key)
        _, error = node.rpc_call("sendrawtransaction", [spend])
        check(error is not None and "invalid-txin-locked" in error["message"],
              "pool answer to a spend of the %s before its unlock height: %r" % (out["role"], error))
        check_equal(submit_block(node, [spend], 1), "invalid-txin-locked", "block with a spend of the %s" % out["role"])
        check_equal(node.rpc("getblockcount"), TIP_HEIGHT, "height after the refused block")

    # A block at the unlock height; the next block is the first the output may be spent in.
    check_equal(submit_block(node, [], 2), None, "empty block at the unlock height")
    check_equal(node.rpc("getblockcount"), short["unlock"], "height")
    spend = spend_hex(node, short, keys["lockholder"][0])
    txid = dsha256(bytes.fromhex(spend))[::-1].hex()
    _, error = node.rpc_call("sendrawtransaction", [spend])
    check(error is None or "invalid-txin-locked" not in error["message"], "pool after the unlock height: %r" % (error,))
    check(txid in node.rpc("getrawmempool"), "the spend after the unlock height is not in the pool (%r)" % (error,))
    check_equal(submit_block(node, [spend], 3), None, "block spending the shortest lock at its first spendable height")
    check(txid not in node.rpc("getrawmempool"), "the mined spend stayed in the pool")
    check_equal(node.rpc("getblockcount"), short["unlock"] + 1, "height after the spend")
    check_equal(node.rpc("gettxout", [short["txid"], short["vout"]]), None, "the spent lock output")
    # The collateral stays locked.
    _, error = node.rpc_call("sendrawtransaction", [spend_hex(node, collateral, keys["masternode"][0])])
    check(error is not None and "invalid-txin-locked" in error["message"], "collateral after: %r" % (error,))
    node.stop()


def payload_header(reserve_hex):
    """(flag, version, application id as the node prints it, command) of a payload reserve."""
    r = bytes.fromhex(reserve_hex)
    check(len(r) > 42, "reserve of %d bytes carries no payload" % len(r))
    return r[:4], struct.unpack("<H", r[4:6])[0], r[6:38][::-1].hex(), struct.unpack("<I", r[38:42])[0]


def test_application_and_asset_are_known_after_the_import(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    app, asset, refused = chain.manifest["application"], chain.manifest["asset"], chain.manifest["refused"]
    admin = read_test_keys()["appadmin"][0]
    check_equal(app["admin"], admin.address, "admin of the application")
    node = chain.add_node(ctx)
    node.start()

    # The payload outputs are unspent, at the height the generator put them, with their headers.
    for what, placed, command in (("registration", app, 100), ("issue", asset, 200)):
        txout = node.rpc("gettxout", [placed["txid"], placed["vout"]])
        check(txout is not None, "the %s output is not unspent" % what)
        check_equal(txout["confirmations"], TIP_HEIGHT - APP_HEIGHT + 1, "%s confirmations" % what)
        check_equal(txout["unlockedHeight"], 0, "%s unlock height" % what)
        check_equal(txout["scriptPubKey"]["addresses"], [admin.address], "%s owner" % what)
        flag, version, app_id, cmd = payload_header(txout["reserve"])
        check_equal((flag, version, cmd), (RESERVE, 1, command), "%s payload header" % what)
        check_equal(app_id, app["appId"] if command == 100 else "6a4a557acc4bcd1b88db1a213bfb35e3f05e068e23a6fc6f2457fee28427d931",
                    "%s header id" % what)
    check_equal(round(node.rpc("gettxout", [app["txid"], 0])["value"] * 10**8), 10000, "registration output value")

    registration = node.rpc("getrawtransaction", [app["txid"], 1])
    check_equal((registration["vout"][0]["txType"], registration["vout"][0]["appId"]), (3, app["appId"]), "registration output")
    check_equal(registration["height"], APP_HEIGHT, "height of the registration")
    issue = node.rpc("getrawtransaction", [asset["txid"], 1])
    check_equal((issue["vout"][0]["txType"], issue["vout"][0]["assetId"]), (2, asset["assetId"]), "issue output")
    check_equal(issue["vout"][0]["valueSat"], asset["amount"], "issued amount")
    # The burn: the second output of each pays the address no key opens.
    for tx in (registration, issue):
        check(round(tx["vout"][1]["valueSat"]) >= 50 * 10**8, "burn of %s: %r" % (tx["txid"], tx["vout"][1]))

    # Only the application index can tell a node that the name and the issue are taken: the pool
    # check asks it for the name of a registration and the id of an issue.
    for key, reason in (("same-app-name", "register_app: existent app name, " + app["name"]),
                        ("same-issue", "issue_asset: existent asset")):
        _, error = node.rpc_call("sendrawtransaction", [refused[key]])
        check(error is not None and reason in error["message"], "pool answer to the %s transaction: %r" % (key, error))
    check_equal(node.rpc("getrawmempool"), [], "pool after the refusals")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
