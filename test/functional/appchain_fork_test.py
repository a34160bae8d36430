#!/usr/bin/env python3
"""The application, asset and candy commands on two running nodes past the asset era's start, on
the asset chain of assetchain.py. A registers an application and grants B two permissions, one of
2^31; B writes extend data under the first, which B's pool and blocks take and every node reads
back. A issues an asset, transfers part of it to B locked for a month and destroys some: the
asset's transaction list names those three once each, and B's address shows the transfer as
received and locked until the unlock height. A puts candy; 576 blocks later B's getcandy claims
each of B's addresses its share of the balances at the candy height, and B's pool and block take
the claim. B started again without a wallet lists no candy to claim but answers the candy heights."""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetchain import MONTH_BLOCKS, QUIET, pooled_then_mined, prepared_chain, start_pair  # noqa: E402
from forkchain import BURN_START_HEIGHT  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_synced, wait_until  # noqa: E402
from walletutil import ZELLS, rpc_error, zells  # noqa: E402

PERMISSION = 1000
HIGH_PERMISSION = 2**31
EXTEND_DATA = "ledger entry #1: 17 crates"
DECIMALS = 4
UNIT = 10**DECIMALS
TOTAL = 1000000
FIRST_ISSUE = 500000
TRANSFERRED = 1234
DESTROYED = 4321
# The most a put may hold: a tenth of the total.
CANDY = TOTAL // 10
# A claim opens 576 blocks after the candy's block while blocks are 150 s apart.
CLAIM_WAIT = 576
# Blocks mined per generate call on the way to the unlock height.
GENERATE_STEP = 2000
ALL_CLASSES = 1


def amount_text(units):
    return "%d.%0*d" % (units // UNIT, DECIMALS, units % UNIT)


def mine_blocks(b, others, count):
    """B mines count blocks; the other nodes follow."""
    left = count
    while left:
        step = min(left, GENERATE_STEP)
        b.rpc("generate", [step], timeout=600)
        left -= step
    for node in others:
        wait_synced(b, node)


def amount_at(node, height, address):
    """(the address's coins, all coins) at a candy height in zells, or None before the tables hold it."""
    result, error = node.rpc_call("getaddressamountbyheight", [height, address])
    if error is not None:
        return None
    return zells(result["amount"]), zells(result["totalAmount"])


def claimed_outputs(node, reply):
    """{address: units} of the claim outputs the reply names, read from the transactions."""
    paid = {}
    for entry in reply:
        check("txId" in entry and "error" not in entry, "getcandy reply entry %r" % (entry,))
        txid, n = entry["txId"].rsplit("-", 1)
        out = node.rpc("getrawtransaction", [txid, 1])["vout"][int(n)]
        units = out["valueSat"]
        check_equal(entry["assetAmount"], amount_text(units), "the claim's amount text of %s" % entry["txId"])
        addresses = out["scriptPubKey"]["addresses"]
        check_equal(len(addresses), 1, "addresses of claim output %s" % entry["txId"])
        paid[addresses[0]] = paid.get(addresses[0], 0) + units
    return paid


def register_and_extend(a, b, b_user):
    """The application, its permissions for B's user address and B's extend data."""
    reply = a.rpc("registerapp", ["Crate Ledger", "An application of the asset chain.", 2, "Crate Works"])
    check_equal(sorted(reply), ["adminVeskAddress", "appId", "txId"], "members of the registerapp reply")
    app_id, admin = reply["appId"], reply["adminVeskAddress"]
    check(a.rpc("validateaddress", [admin])["ismine"], "the admin address %s is A's" % admin)
    # The admin's coin paid the registration; its commands are paid from the admin address.
    pooled_then_mined(a, b, reply["txId"], a.rpc("sendtoaddress", [admin, 10]))
    info = a.rpc("getappinfo", [app_id])
    check_equal((info["appName"], info["devType"], info["adminVeskAddress"]), ("Crate Ledger", 2, admin),
                "the application at A")

    grants = [a.rpc("setappauth", [1, app_id, b_user, n])["txId"] for n in (PERMISSION, HIGH_PERMISSION)]
    # The same grant once more: refused while the first waits in the pool.
    check_equal(rpc_error(a, "setappauth", [1, app_id, b_user, PERMISSION]),
                (-517, "Disable set app authority command repeatedlly"), "a pooled grant repeated")
    pooled_then_mined(a, b, *grants)
    # Permissions are unsigned 32-bit numbers: 2^31 does not come back negative.
    for node in (a, b):
        auths = node.rpc("getauthlist", [app_id, b_user])
        check_equal((auths["ALL_USER"], sorted(auths["CURRENT_USER"])), ([], [PERMISSION, HIGH_PERMISSION]),
                    "B's permissions at node%d" % node.index)

    # B writes under its permission from its own address; its pool and then its block take it.
    extend_txid = b.rpc("createextenddatatx", [1, b_user, app_id, PERMISSION, EXTEND_DATA])["txId"]
    check(extend_txid in b.rpc("getrawmempool"), "B's pool holds its extend data transaction")
    pooled_then_mined(a, b, extend_txid)
    for node in (a, b):
        check_equal(node.rpc("getextenddata", [extend_txid]), {"extendDataList": [{"appId": app_id, "appData": EXTEND_DATA}]},
                    "the extend data at node%d" % node.index)
    details = a.rpc("getappdetails", [extend_txid])["txData"]
    check_equal([(d["userVeskAddress"], d["appAuthCmd"]) for d in details], [(b_user, PERMISSION)],
                "the extend data transaction's payload")


def issue_transfer_destroy(a, b, b_asset):
    """The asset, its locked transfer to B's asset address and a destruction; (asset id, unlock height)."""
    issued = a.rpc("issueasset", ["crate", "CrateToken", "An asset of the asset chain.", "ct", TOTAL, FIRST_ISSUE, DECIMALS,
                                  True, False])
    asset_id = issued["assetId"]
    pooled_then_mined(a, b, issued["txId"])
    transfer_txid = a.rpc("transferasset", [b_asset, asset_id, TRANSFERRED, 1])["txId"]
    transfer_height = pooled_then_mined(a, b, transfer_txid)
    destroy_txid = a.rpc("destoryasset", [asset_id, DESTROYED])["txId"]
    pooled_then_mined(a, b, destroy_txid)

    vout = a.rpc("getrawtransaction", [transfer_txid, 1])["vout"]
    outputs = [o for o in vout if b_asset in o["scriptPubKey"].get("addresses", [])]
    check_equal([(o["valueSat"], o["unlockedHeight"]) for o in outputs], [(TRANSFERRED * UNIT, transfer_height + MONTH_BLOCKS)],
                "the transfer's output to B: amount and unlock height")
    for node in (a, b):
        listed = node.rpc("getassetidtxids", [asset_id, ALL_CLASSES])["txList"]
        check_equal(sorted(listed), sorted([issued["txId"], transfer_txid, destroy_txid]),
                    "the asset's transactions at node%d" % node.index)
    return asset_id, transfer_height + MONTH_BLOCKS


def balance_of(node, address, asset_id):
    reply = node.rpc("getaddrassetbalance", [address, asset_id])
    return reply["ReceiveAmount"], reply["SendAmount"], reply["totalAmount"], reply["lockAmount"]


def put_and_claim(a, b, asset_id, b_user):
    """A's candy, B's claim once its window opens; the candy's height."""
    put_txid = a.rpc("putcandy", [asset_id, CANDY, 1])["txId"]
    height = pooled_then_mined(a, b, put_txid)
    mine_blocks(b, (a,), CLAIM_WAIT - 1)
    # The candy tables take a block once 20 more are queued behind it, then its candy total. A
    # checks B's claims against its own tables: a claim that comes before they hold the candy's
    # total is refused, and B does not offer it again.
    b_addresses = sorted({entry[0] for group in b.rpc("listaddressgroupings") for entry in group})
    for node in (b, a):
        wait_until("the candy tables of node%d at height %d" % (node.index, height),
                   lambda: amount_at(node, height, b_user) is not None, timeout=120)

    # Each of B's addresses holding a coin at the candy height has a share of the candy.
    expected = {}
    for address in b_addresses:
        held = amount_at(b, height, address)
        if held is None or held[0] < ZELLS:
            continue
        share = math.trunc(held[0] / held[1] * CANDY * UNIT)
        if share >= 1:
            expected[address] = share
    check(expected, "B holds a coin at the candy height %d" % height)
    print("candy at %d: B's shares %r" % (height, expected))
    # B's wallet lists the candy.
    wanted = {"assetId": asset_id, "assetCandyAmount": amount_text(CANDY * UNIT), "candyExpired": 1}

    seen = []

    def listed():
        result, error = b.rpc_call("getavailablecandylist", [])
        seen[:] = [error or result]
        return error is None and [{k: e[k] for k in wanted} for e in result["candyList"]] == [wanted]
    try:
        wait_until("the candy in B's list", listed, timeout=120)
    except Exception:
        print("B's list: %r" % seen)
        raise
    # One block before the window opens there is nothing to claim yet.
    check_equal(b.rpc("getcandy", [asset_id]), [], "B's getcandy one block before the window")
    mine_blocks(b, (a,), 1)
    reply = b.rpc("getcandy", [asset_id])
    check_equal(claimed_outputs(b, reply), expected, "B's claims by address")
    claims = sorted({entry["txId"].rsplit("-", 1)[0] for entry in reply})
    for txid in claims:
        check(txid in b.rpc("getrawmempool"), "B's pool holds claim %s" % txid)
    # A takes the claims by relay: its pool check must know they leave the candy's output in place.
    for txid in claims:
        wait_until("claim %s in A's pool" % txid, lambda: txid in a.rpc("getrawmempool"), timeout=60)
    check_equal(b.rpc("getcandy", [asset_id]), [], "a second getcandy while the claims are pooled")
    # The scan has finished: the list as it is, empty, and no more "please wait".
    check_equal(b.rpc("getavailablecandylist"), {"candyList": []}, "B's candy list once the candy is claimed")
    claim_height = pooled_then_mined(a, b, *claims)
    check_equal(claim_height, height + CLAIM_WAIT + 1, "the claims' block height")
    for address, units in expected.items():
        received = balance_of(a, address, asset_id)[0]
        check_equal(received, amount_text(units), "what %s received of the asset, at A" % address)
    return height


def test_apps_assets_and_candy_past_the_asset_start(ctx):
    began = time.monotonic()
    chain = prepared_chain(ctx)
    if chain is None:
        return
    a, b, _ = start_pair(ctx, chain)
    print("nodes started and A's wallet rescanned in %.0f s" % (time.monotonic() - began))

    b_user = b.rpc("getnewaddress")
    b_asset = b.rpc("getnewaddress")
    first = b.rpc("generate", [1])[0]
    wait_until("B's first block at A", lambda: a.rpc("getbestblockhash") == first)
    check_equal(a.rpc("getblockcount"), BURN_START_HEIGHT, "A's height at the burn start")
    # B's user address pays its own extend data and holds coins at the candy height.
    past_the_chain_wait(b)
    pooled_then_mined(a, b, a.rpc("sendtoaddress", [b_user, 20]))

    register_and_extend(a, b, b_user)
    asset_id, unlock = issue_transfer_destroy(a, b, b_asset)
    received = amount_text(TRANSFERRED * UNIT)
    for node in (a, b):
        check_equal(balance_of(node, b_asset, asset_id), (received, amount_text(0), received, received),
                    "B's asset balance while locked, at node%d" % node.index)

    candy_height = put_and_claim(a, b, asset_id, b_user)

    # Up to the block before the unlock height the transfer is still locked; from it on no more.
    mine_blocks(b, (a,), unlock - 1 - b.rpc("getblockcount"))
    check_equal(balance_of(b, b_asset, asset_id)[3], received, "B's locked asset one block before the unlock height")
    mine_blocks(b, (a,), 1)
    unlocked = (received, amount_text(0), received, amount_text(0))
    check_equal(balance_of(a, b_asset, asset_id), unlocked, "B's asset balance at the unlock height, at A")

    # B again without its wallet (a copy of the chain costs 700 MB of disk): the chain's queries
    # answer, and no candy is listed with nobody to claim it.
    b.stop()
    b.start(QUIET + ["-listen=0", "-disablewallet", "-connect=127.0.0.1:%d" % a.port])
    check_equal(b.rpc("getavailablecandylist"), {"candyList": []}, "getavailablecandylist without a wallet")
    check(candy_height in b.rpc("getallcandyheight")["heightList"], "the candy height without a wallet")
    check_equal(balance_of(b, b_asset, asset_id), unlocked, "B's asset balance at the unlock height, without a wallet")
    print("whole run %.0f s" % (time.monotonic() - began))
    b.stop()
    a.stop()

if __name__ == "__main__":
    run_tests(dict(globals()), skip_under_sanitizer="its wallet rescans the 943,808 blocks of the asset chain, "
              "which takes a sanitizer build many minutes")
