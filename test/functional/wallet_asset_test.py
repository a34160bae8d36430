#!/usr/bin/env python3
"""The wallet's asset commands on the fork-era chain taken to the last height without an issue
burn. Node A holds two masternode collateral keys (1000 VESK each, unlocked long before the tip);
at the tip A issues an asset with candy, which burns the next block's 500 VESK (the tip's own
burn is 0) and puts up the candy in the same transaction, and mines it itself; then it transfers
part of the asset to B locked for a month. The issue's and the candy's payloads carry the asset
layer's header and bodies that protoc decodes against app.proto; B connects A's block, and its
pool and its block take the transfer (only a mined issue can be named). Refused commands leave
A's balance and key pool as they were."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetchain import COLLATERAL, MONTH_BLOCKS, pooled_then_mined, prepared_chain, start_pair, wallet_state  # noqa: E402
from forkchain import BURN_START_HEIGHT  # noqa: E402
from signature_check import parse_tx  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from walletutil import ZELLS, expect_error  # noqa: E402

APP_PROTO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "app", "app.proto")
# The burn of the first period past the burn start height.
FIRST_BURN = 500 * ZELLS
ISSUE_CMD = 200
TRANSFER_CMD = 202
PUT_CANDY_CMD = 205
HEADER_BYTES = 42
DECIMALS = 4
UNIT = 10**DECIMALS
TOTAL = 1000000
FIRST_ISSUE = 500000
CANDY = 10000
TRANSFERRED = 1234


def issue_params(remarks="first issue", expiry=1):
    return ["zeta", "ZetaToken", "An asset of the asset chain.", "zt", TOTAL, FIRST_ISSUE, DECIMALS, True, True, CANDY, expiry,
            remarks]


def payload_of(node, txid, cmd):
    """The parsed transaction and the reserve of its one output whose payload has the command."""
    tx = parse_tx(bytes.fromhex(node.rpc("getrawtransaction", [txid])))
    found = [o for o in tx["vout"] if len(o["reserve"]) >= HEADER_BYTES and o["reserve"][38:42] == cmd.to_bytes(4, "little")]
    check_equal(len(found), 1, "outputs of %s with command %d" % (txid, cmd))
    return tx, found[0]


def protoc_fields(message, body):
    """The body's top-level fields as protoc prints them ({name: text}), or None when protoc is
    not installed."""
    protoc = shutil.which("protoc")
    if protoc is None:
        print("SKIP the protoc check of the payload body: no protoc on the PATH")
        return None
    folder = os.path.dirname(os.path.abspath(APP_PROTO))
    p = subprocess.run([protoc, "--proto_path=" + folder, "--decode=App." + message, "app.proto"], input=body,
                       capture_output=True, timeout=60)
    check_equal((p.returncode, p.stderr.decode(errors="replace")), (0, ""), "protoc --decode App.%s" % message)
    return dict(line.split(": ", 1) for line in p.stdout.decode().strip().splitlines())


def test_issue_and_locked_transfer_on_the_asset_chain(ctx):
    chain = prepared_chain(ctx)
    if chain is None:
        return
    a, b, collaterals = start_pair(ctx, chain)
    placed = {o["address"]: o for o in chain.outputs("collateral")}
    placed_value = {(placed[k.address]["txid"], placed[k.address]["vout"]): placed[k.address]["value"] for k in collaterals}
    balance, keypool = wallet_state(a)

    # The tip's burn is 0, the next block's 500: the issue pays the block it goes into, as B's pool asks.
    check_equal(a.rpc("getblockcount"), BURN_START_HEIGHT - 1, "A's height before the burn start")
    b_address = b.rpc("getnewaddress")

    # The argument refusals come before the wallet is touched.
    for params, code, message in [(issue_params(remarks="r" * 501), -614, "Invalid remarks"),
                                  (issue_params(expiry=4), -613, "Invalid candy expired (min: 1, max: 3)")]:
        expect_error(a, "issueasset", params, code, message)
        check_equal(wallet_state(a), (balance, keypool), "A's balance and key pool after %d" % code)

    issued = a.rpc("issueasset", issue_params())
    asset_id, issue_txid = issued["assetId"], issued["txId"]
    # A is still in its initial download (the chain's tip is old) and relays nothing: its own pool
    # took the issue, and its own block, the first to burn, holds it.
    check_equal(a.rpc("getrawmempool"), [issue_txid], "A's pool after the issue")
    block = a.rpc("generate", [1])[0]
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == block)
    mined = b.rpc("getblock", [block])
    check(issue_txid in mined["tx"], "A's block holds the issue")
    issue_height = mined["height"]
    check_equal(issue_height, BURN_START_HEIGHT, "the issue's block")
    check_equal(a.rpc("getrawtransaction", [issue_txid, 1]).get("height"), issue_height, "the issue's height at A")

    # The payload: "vesk", version 1, the asset layer's id (as in the chain's own issue), command 200.
    tx, out = payload_of(a, issue_txid, ISSUE_CMD)
    reserve = out["reserve"]
    check_equal(reserve[:6], b"vesk\x01\x00", "the payload's magic and version")
    fixture_issue = parse_tx(bytes.fromhex(chain.manifest["refused"]["same-issue"]))
    fixture_reserves = [o["reserve"] for o in fixture_issue["vout"] if len(o["reserve"]) >= HEADER_BYTES]
    check_equal(reserve[6:38].hex(), fixture_reserves[0][6:38].hex(), "the payload's application id")
    check_equal(reserve[38:42], b"\xc8\x00\x00\x00", "the payload's command")
    check_equal(out["value"], (FIRST_ISSUE - CANDY) * UNIT, "the issue output's asset amount")
    burns = [o for o in tx["vout"] if o["value"] == FIRST_BURN and not o["reserve"].startswith(b"vesk\x01")]
    check_equal(len(burns), 1, "outputs burning %d zells" % FIRST_BURN)
    fields = protoc_fields("IssueData", reserve[HEADER_BYTES:])
    if fields is not None:
        expected = {"shortName": '"zeta"', "assetName": '"ZetaToken"', "assetDesc": '"An asset of the asset chain."',
                    "assetUnit": '"zt"', "totalAmount": str(TOTAL * UNIT), "firstIssueAmount": str(FIRST_ISSUE * UNIT),
                    "firstActualAmount": str((FIRST_ISSUE - CANDY) * UNIT), "decimals": '"\\004"', "destory": "true",
                    "payCandy": "true", "candyAmount": str(CANDY * UNIT), "candyExpired": '"\\001\\000"',
                    "remarks": '"first issue"'}
        check_equal({k: v for k, v in fields.items() if k in expected}, expected, "the issue body as protoc reads it")
    # The candy goes out in the issue itself, put up under the same header.
    _, candy = payload_of(a, issue_txid, PUT_CANDY_CMD)
    check_equal((candy["value"], candy["reserve"][:38]), (CANDY * UNIT, reserve[:38]), "the candy output's amount and header")
    fields = protoc_fields("PutCandyData", candy["reserve"][HEADER_BYTES:])
    if fields is not None:
        check_equal((fields.get("amount"), fields.get("expired"), fields.get("remarks")),
                    (str(CANDY * UNIT), '"\\001\\000"', '"first issue"'), "the candy body as protoc reads it")
    # Asset outputs carry asset units as their value; the coins are the other outputs.
    spent = sum(placed_value[(txin["prev_hash"][::-1].hex(), txin["n"])] for txin in tx["vin"])
    fee = spent - sum(o["value"] for o in tx["vout"] if not o["reserve"].startswith(b"vesk\x01"))
    check(0 < fee < ZELLS, "the issue's fee: %d zells" % fee)
    # The coins' change comes back; the burn and the fee are gone.
    check_equal(wallet_state(a)[0], 2 * COLLATERAL - FIRST_BURN - fee, "A's balance after the issue")

    # A month of lock from the next block, at this spacing.
    tip = a.rpc("getblockcount")
    transfer_txid = a.rpc("transferasset", [b_address, asset_id, TRANSFERRED, 1])["txId"]
    pooled_then_mined(a, b, transfer_txid)
    tx, out = payload_of(a, transfer_txid, TRANSFER_CMD)
    check_equal((out["value"], out["unlock"]), (TRANSFERRED * UNIT, tip + 1 + MONTH_BLOCKS),
                "the transferred output's amount and unlock height")
    check_equal(out["script"].hex(), b.rpc("validateaddress", [b_address])["scriptPubKey"], "the transfer's script")

    # Refused transfers leave the wallet as it is, one asset unit beyond what A holds too.
    before = wallet_state(a)
    held = (FIRST_ISSUE - CANDY - TRANSFERRED) * UNIT
    for params, code, message in [([b_address, asset_id, 1, 121], -621, "Invalid locked month (min: 0, max: 120)"),
                                  ([b_address, asset_id, 1, -1], -621, "Invalid locked month (min: 0, max: 120)"),
                                  ([b_address, asset_id, 1, 0, "r" * 501], -614, "Invalid remarks"),
                                  ([b_address, asset_id, (held + 1) / UNIT], -620, "Insufficient asset funds")]:
        expect_error(a, "transferasset", params, code, message)
        check_equal(wallet_state(a), before, "A's balance and key pool after %d" % code)
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(dict(globals()), skip_under_sanitizer="its wallet rescans the 943,808 blocks of the asset chain, "
              "which takes a sanitizer build many minutes")
