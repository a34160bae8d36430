#!/usr/bin/env python3
"""The read-only application and asset commands from outside, on nodes without a wallet: an empty
chain answers empty lists and each command's refusal; the fork-era chain's registration and issue
are found, listed and decoded, and bad ids, addresses and counts are refused whole; a locked
transfer and a destruction mined on it are listed by class, decoded and counted."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from appchain_candy_test import FEE, coin_value, mine, output, payload, signed, txid_of  # noqa: E402
from blockbuilder import compact_size  # noqa: E402
from forkchain import TIP_HEIGHT, ForkChain, Skipped, read_test_keys  # noqa: E402
from pool_block_rules_test import DESTROY_ADDRESS, b58_script  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

NO_WALLET = ["-disablewallet", "-dnsseed=0", "-discover=0", "-listen=0"]
ZEROS = "0" * 64
# A well-formed address that no transaction of either chain touches.
UNTOUCHED = "yNSZ9Y4Nxh13oJB3G8EHZtkZt249yRV3rJ"
# A version-102 lock of 20,000 blocks from the block after the tip: within its window, and far
# beyond the blocks the test mines.
LOCK_BLOCKS = 20000
WALLET_COMMANDS = [("getlocalassetinfo", [ZEROS]), ("getlocalassetlist", []), ("getassetlocaltxlist", [ZEROS, 1])]


def refusal(node, method, params):
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s%r answered %r" % (method, tuple(params), result))
    return error["code"], error["message"]


def check_refusals(node, cases):
    """cases: (method, params, code, message or None for any message)."""
    for method, params, code, message in cases:
        got = refusal(node, method, params)
        check_equal(got[0], code, "code of %s%r (%s)" % (method, tuple(params), got[1]))
        if message is not None:
            check_equal(got[1], message, "message of %s%r" % (method, tuple(params)))


def fork_chain(ctx):
    try:
        return ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None


def amount_text(units):
    return "%d.%08d" % divmod(units, 10**8)


def destroy_payload(ctx, asset_id, amount):
    """A destruction's reserve: a transfer's body, which has the same fields, under command 203."""
    reserve = bytearray(payload(ctx, "transfer", asset_id, amount))
    reserve[38:42] = struct.pack("<I", 203)
    return bytes(reserve)


def locked_output(value, script, reserve, unlock):
    """A serialized output with the fork fields and an unlock height."""
    return (struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<q", unlock) +
            compact_size(len(reserve)) + reserve)


def test_empty_chain_lists_nothing_and_refuses(ctx):
    node = ctx.add_node()
    node.start(NO_WALLET)
    check_equal(node.rpc("getapplist"), {"appList": []}, "getapplist")
    check_equal(node.rpc("getassetlist"), {"assetList": []}, "getassetlist")
    check_equal(node.rpc("getapplistbyaddress", [UNTOUCHED]), {"appList": []}, "getapplistbyaddress")
    check_equal(node.rpc("getassetlistbyaddress", [UNTOUCHED]), {"assetList": []}, "getassetlistbyaddress")
    some_id = "ab" * 32
    check_equal(node.rpc("getauthlist", [some_id, UNTOUCHED]), {"ALL_USER": [], "CURRENT_USER": []}, "getauthlist")
    check_refusals(node, [
        ("getauthlist", [ZEROS, "ALL_USER"], -500, "Non-existent app id"),
        ("getauthlist", ["zz", "ALL_USER"], -500, "Non-existent app id"),
        ("getauthlist", [some_id, "all_user"], -8, "Invalid address"),
        ("getappinfo", [some_id], -526, "No app available about app id"),
        ("getassetinfo", [ZEROS], -625, "No asset available about asset id"),
        ("getextenddata", [some_id], -524, "No extend data available about transaction"),
        ("getappdetails", [some_id], -8, "No information available about transaction"),
        ("getassetdetails", [some_id], -8, "No information available about transaction"),
        # The class keeps its low byte: 256 is 0, 257 is 1 and passes to the lookup.
        ("getassetidtxids", [some_id, 0], -8, "Invalid type of transaction"),
        ("getassetidtxids", [some_id, 256], -8, "Invalid type of transaction"),
        ("getassetidtxids", [some_id, 10], -8, "Invalid type of transaction"),
        ("getassetidtxids", [some_id, 257], -525, "No transaction available about asset"),
        ("getaddrassettxids", [UNTOUCHED, some_id, 1], -525, "No transaction available about asset with specified address"),
        ("getapptxids", [some_id, 0], -8, "Invalid type of app transaction"),
        ("getapptxids", [some_id, 5], -8, "Invalid type of app transaction"),
        ("getapptxids", [some_id, 2, 1], -8, "Invalid type of app transaction"),
        ("getapptxids", [some_id, 3, 0], -513, "Invalid set auth type"),
        ("getapptxids", [some_id, 3, 3], -513, "Invalid set auth type"),
        ("getapptxids", [some_id, 1], -525, "No transaction available about app"),
        ("getaddressapptxids", [UNTOUCHED, some_id], -525, "No transaction available about app with specified address"),
        ("getaddrassetbalance", [UNTOUCHED, ZEROS], -616, "Non-existent asset id"),
    ] + [(m, p, -32601, "Method not found (disabled)") for m, p in WALLET_COMMANDS])
    # Help texts are the plain error of a wrong count, with the usage line first.
    for method, params in [("getapplist", [1]), ("getassetinfo", []), ("getaddrassetbalance", [UNTOUCHED])]:
        code, message = refusal(node, method, params)
        check(code == -1 and message.startswith(method), "%s%r: %d %r" % (method, tuple(params), code, message[:60]))
    node.stop()


def test_fork_chain_registration_and_issue(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    app = chain.manifest["application"]
    asset = chain.manifest["asset"]
    app_id, asset_id, admin = app["appId"], asset["assetId"], app["admin"]
    node = chain.add_node(ctx)
    node.start(NO_WALLET)

    info = node.rpc("getappinfo", [app_id])
    check_equal((info["appName"], info["adminVeskAddress"]), (app["name"], admin), "getappinfo name and admin")
    check(isinstance(info["devType"], int), "devType %r is no number" % (info["devType"],))
    # Ids are read trimmed and with an optional "0x".
    check_equal(node.rpc("getappinfo", ["  0x" + app_id + " "]), info, "getappinfo of the padded id")

    amount = amount_text(asset["amount"])
    a = node.rpc("getassetinfo", [asset_id])
    check_equal((a["assetShortName"], a["adminVeskAddress"], a["assetDecimals"]), (asset["shortName"], asset["admin"], 8),
                "getassetinfo name, admin and decimals")
    check_equal((a["firstIssueAmount"], a["alreadyIssueAmount"], a["destoryTotalAmout"]), (amount, amount, "0.00000000"),
                "getassetinfo amounts")
    issue_block = node.rpc("getblockheader", [node.rpc("getblockhash", [asset["height"]])])
    check_equal(a["issueTime"], issue_block["time"], "issueTime")

    check_equal(node.rpc("getapplist"), {"appList": [app_id]}, "getapplist")
    check_equal(node.rpc("getassetlist"), {"assetList": [asset_id]}, "getassetlist")
    check_equal(node.rpc("getapplistbyaddress", [admin]), {"appList": [app_id]}, "getapplistbyaddress")
    check_equal(node.rpc("getassetlistbyaddress", [admin]), {"assetList": [asset_id]}, "getassetlistbyaddress")
    check_equal(node.rpc("getassetlistbyaddress", [UNTOUCHED]), {"assetList": []}, "assets of an untouched address")

    # The transaction lists by class, and the one registration by operation type.
    issue_list = {"txList": [asset["txid"]]}
    for params in ([asset_id, 1], [asset_id, 2], [asset_id, 4], [asset_id, 257]):
        check_equal(node.rpc("getassetidtxids", params), issue_list, "getassetidtxids %r" % params)
    check_refusals(node, [("getassetidtxids", [asset_id, 6], -525, "No transaction available about asset")])
    check_equal(node.rpc("getaddrassettxids", [admin, asset_id, 1]), issue_list, "getaddrassettxids")
    reg_list = {"txList": [app["txid"]]}
    check_equal(node.rpc("getapptxids", [app_id]), reg_list, "getapptxids")
    check_equal(node.rpc("getapptxids", [app_id, 2]), reg_list, "getapptxids of registrations")
    check_equal(node.rpc("getapptxids", [app_id, 4]), {"txList": []}, "getapptxids of extend data")
    check_equal(node.rpc("getapptxids", [app_id, 3]), {}, "getapptxids of permissions without a set type")
    check_equal(node.rpc("getaddressapptxids", [admin, app_id, 2]), reg_list, "getaddressapptxids")
    check_equal(node.rpc("getauthlist", [app_id, admin]), {"ALL_USER": [], "CURRENT_USER": []}, "getauthlist")
    check_equal(node.rpc("getextenddata", [app["txid"]]), {"extendDataList": []}, "getextenddata of the registration")

    balance = node.rpc("getaddrassetbalance", [admin, asset_id])
    check_equal(balance, {"ReceiveAmount": amount, "SendAmount": "0.00000000", "totalAmount": amount,
                          "lockAmount": "0.00000000"}, "the admin's balance")

    # The decoders: one entry for the registration and the issue, none for a coinbase.
    details = node.rpc("getappdetails", [app["txid"]])["txData"]
    check_equal(len(details), 1, "entries of the registration")
    check_equal((details[0]["appName"], details[0]["adminVeskAddress"]), (app["name"], admin), "the registration's entry")
    check(isinstance(details[0]["devType"], int), "devType of the entry %r" % (details[0]["devType"],))
    check_equal(node.rpc("getassetdetails", [app["txid"]]), {"txData": []}, "asset entries of the registration")
    issue = node.rpc("getassetdetails", [asset["txid"]])["txData"]
    check_equal(len(issue), 1, "entries of the issue")
    check_equal(list(issue[0])[:4], ["adminVeskAddress", "assetShortName", "assetName", "asetDesc"], "keys of the issue entry")
    check_equal((issue[0]["assetShortName"], issue[0]["firstIssueAmount"], issue[0]["assetDecimals"]),
                (asset["shortName"], amount, 8), "the issue entry")
    check_equal(node.rpc("getappdetails", [asset["txid"]]), {"txData": []}, "application entries of the issue")
    coinbase = chain.manifest["fork"]["coinbase"]
    check_equal(node.rpc("getappdetails", [coinbase]), {"txData": []}, "getappdetails of a coinbase")
    check_equal(node.rpc("getassetdetails", [coinbase]), {"txData": []}, "getassetdetails of a coinbase")

    # Bad input is refused whole: no partial list comes back.
    non_hex, short = "not-an-id", asset_id[:63]
    check_refusals(node, [
        ("getassetinfo", [non_hex], -625, None), ("getassetinfo", [short], -625, None),
        ("getappinfo", [non_hex], -526, None), ("getappinfo", [app_id[:63]], -526, None),
        ("getassetidtxids", [non_hex, 1], -525, None), ("getassetidtxids", [short, 1], -525, None),
        ("getassetidtxids", [asset_id, -1], -8, "Invalid type of transaction"),
        ("getapptxids", [app_id, -1], -8, "Invalid type of app transaction"),
        ("getapptxids", [app_id[:63]], -525, None),
        ("getaddrassettxids", ["yUnknownAddress", asset_id, 1], -525, None),
        ("getaddrassetbalance", ["yUnknownAddress", ZEROS], -8, "Invalid address"),
        ("getaddrassetbalance", [admin, short], -616, None),
        ("getaddrassetbalance", [UNTOUCHED, asset_id], -525, None),
        ("getassetlistbyaddress", ["yUnknownAddress"], -8, "Invalid address"),
        ("getapplistbyaddress", [admin + "x"], -8, "Invalid address"),
        ("getaddressapptxids", ["yUnknownAddress", app_id], -8, "Invalid address"),
        ("getauthlist", [app_id, "yUnknownAddress"], -8, "Invalid address"),
        ("getappdetails", [short], -8, None), ("getassetdetails", [non_hex], -8, None),
        ("getextenddata", [short], -524, None),
    ])
    node.stop()


def test_locked_transfer_and_destruction_are_listed_decoded_and_counted(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    keys = read_test_keys()
    admin, receiver = keys["appadmin"][0], keys["masternode"][0]
    asset = chain.manifest["asset"]
    asset_id, issued = asset["assetId"], asset["amount"]
    node = chain.add_node(ctx)
    node.start(NO_WALLET)

    # The whole issue output goes: part of it to the receiver, locked, the rest back as change.
    sent = 10**12
    unlock = TIP_HEIGHT + 1 + LOCK_BLOCKS
    funds = (asset["txid"], 2)
    value = coin_value(node, *funds)
    transfer_hex = signed(node, [(asset["txid"], asset["vout"]), funds],
                          [locked_output(sent, receiver.script, payload(ctx, "transfer", asset_id, sent), unlock),
                           output(issued - sent, admin.script, payload(ctx, "change", asset_id, issued - sent)),
                           output(value - FEE, admin.script)], admin)
    transfer = txid_of(node, transfer_hex)
    # Listed from the pool before it is mined, and from the index after.
    check_equal(node.rpc("sendrawtransaction", [transfer_hex]), transfer, "the transfer's txid")
    check_equal(node.rpc("getassetidtxids", [asset_id, 3]), {"txList": [transfer]}, "locked transfers in the pool")
    mine(node, [transfer_hex])

    # In the index's key order, each transaction once.
    check_equal(sorted(node.rpc("getassetidtxids", [asset_id, 1])["txList"]), sorted([asset["txid"], transfer]),
                "every transaction")
    check_equal(node.rpc("getassetidtxids", [asset_id, 3]), {"txList": [transfer]}, "locked transfers")
    check_equal(node.rpc("getaddrassettxids", [receiver.address, asset_id, 1]), {"txList": [transfer]},
                "the receiver's transactions")
    check_equal(node.rpc("getassetlistbyaddress", [receiver.address]), {"assetList": [asset_id]}, "the receiver's assets")

    check_equal(node.rpc("getaddrassetbalance", [receiver.address, asset_id]),
                {"ReceiveAmount": amount_text(sent), "SendAmount": "0.00000000", "totalAmount": amount_text(sent),
                 "lockAmount": amount_text(sent)}, "the receiver's balance")
    # The admin received the issue and the change and spent the issue output; its coin change
    # carries no payload and is not counted.
    check_equal(node.rpc("getaddrassetbalance", [admin.address, asset_id]),
                {"ReceiveAmount": amount_text(2 * issued - sent), "SendAmount": amount_text(issued),
                 "totalAmount": amount_text(issued - sent), "lockAmount": "0.00000000"}, "the admin's balance")

    details = node.rpc("getassetdetails", [transfer])["txData"]
    check_equal(len(details), 2, "entries of the transfer: %r" % details)
    months = details[0].get("lockTime")
    check(isinstance(months, int) and months >= 1, "lockTime of the locked output: %r" % (months,))
    check_equal(details[0], {"veskAddress": receiver.address, "assetId": asset_id, "assetAmount": amount_text(sent),
                             "lockTime": months, "remarks": ""}, "the transfer entry")
    check_equal(details[1], {"assetId": asset_id, "change-assetAmount": amount_text(issued - sent), "remarks": ""},
                "the change entry")
    info = node.rpc("getassetinfo", [asset_id])
    check_equal((info["alreadyIssueAmount"], info["destoryTotalAmout"]), (amount_text(issued), "0.00000000"),
                "the asset's figures after a transfer")

    # The admin destroys part of its change; the rest comes back as change again.
    destroyed = 3 * 10**11
    kept = issued - sent - destroyed
    funds = (transfer, 2)
    value = coin_value(node, *funds)
    destroy_hex = signed(node, [(transfer, 1), funds],
                         [output(destroyed, b58_script(DESTROY_ADDRESS), destroy_payload(ctx, asset_id, destroyed)),
                          output(kept, admin.script, payload(ctx, "change", asset_id, kept)),
                          output(value - FEE, admin.script)], admin)
    destroy = txid_of(node, destroy_hex)
    mine(node, [destroy_hex])
    listed = node.rpc("getassetidtxids", [asset_id, 1])["txList"]
    check_equal(sorted(listed), sorted([asset["txid"], transfer, destroy]), "every transaction after the destruction")
    check_equal(node.rpc("getassetidtxids", [asset_id, 6]), {"txList": [destroy]}, "destructions")
    check_equal(node.rpc("getassetinfo", [asset_id])["destoryTotalAmout"], amount_text(destroyed), "amount destroyed")
    check_equal(node.rpc("getassetdetails", [destroy])["txData"][0],
                {"assetId": asset_id, "destory-assetAmount": amount_text(destroyed), "remarks": ""}, "the destruction entry")
    check_equal(node.rpc("getaddrassetbalance", [admin.address, asset_id])["totalAmount"], amount_text(kept),
                "the admin's total after the destruction")
    node.stop()


if __name__ == "__main__":
    run_tests(dict(globals()))
