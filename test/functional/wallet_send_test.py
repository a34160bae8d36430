#!/usr/bin/env python3
"""The wallet's payment commands on running nodes. Without a wallet they say they are disabled
and help leaves them out. On the fork-era chain node A, paid 100 VESK by the harness, refuses
to send before the block-chain stage of its sync, refuses bad parameters (a payment from mixed
funds it does not hold with the wallet's reason), then pays node B: B's
pool holds the payment and B's balance rises by it once A mines; the fee is A's -paytxfee rate
on the signed size; every input signature verifies outside the node. A payment answered just
before A is killed is in A's wallet after the restart: the next payment spends other outputs.
Moves between accounts set what sendfrom may spend, also after a restart; the whole balance
goes only with the fee taken out of the amount."""

import base64
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from signature_check import dsha256, parse_tx  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_synced, wait_until  # noqa: E402
from walletutil import ZELLS, coinbase_address, expect_error, rpc_error, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
PAY_TX_FEE = "0.0001"
FEE_PER_KB = 10000
SIGNATURE_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "signature_check.py")
DEBIAN_PYTHON = "/usr/bin/python3"
FEE_TEXT = "Error: This transaction requires a transaction fee of at least "
FEE_TEXT_END = " because of its amount, complexity, or use of recently received funds!"


def coins(n_zells):
    return "%d.%08d" % divmod(n_zells, ZELLS)


def rpc_text_error(node, method, params_text):
    """(code, message) of a call whose parameters are given as JSON text."""
    conn = node.http_connection(60)
    auth = base64.b64encode(node.rpc_credentials().encode()).decode()
    body = '{"method": "%s", "params": %s, "id": 1}' % (method, params_text)
    try:
        conn.request("POST", "/", body=body, headers={"Authorization": "Basic " + auth})
        reply = json.loads(conn.getresponse().read())
    finally:
        conn.close()
    check(reply.get("error") is not None, "%s %s succeeded with %r" % (method, params_text, reply.get("result")))
    return reply["error"]["code"], reply["error"]["message"]


def while_syncing(node, call):
    """The answer of call made while the sync is before its block-chain stage. Fresh blocks let
    the sync move on by itself, so it starts again, and a call the stage may have passed during
    is made again."""
    for _ in range(10):
        node.rpc("mnsync", ["reset"])
        answer = call()
        if node.rpc("mnsync", ["status"])["AssetID"] < 2:
            return answer
    raise TestFailure("the sync passed its block-chain stage during each of 10 calls")


def balance(node):
    return zells(node.rpc("getinfo")["balance"])


def txid_of(raw_hex):
    return dsha256(bytes.fromhex(raw_hex))[::-1].hex()


class Ledger:
    """The raw transactions the test has seen, so that a spend's inputs have values and scripts."""

    def __init__(self):
        self.raw = {}

    def add(self, raw_hex):
        self.raw[txid_of(raw_hex)] = raw_hex
        return parse_tx(bytes.fromhex(raw_hex))

    def spent(self, raw_hex):
        """The outpoints a transaction spends, as (txid, n)."""
        return {(txin["prev_hash"][::-1].hex(), txin["n"]) for txin in parse_tx(bytes.fromhex(raw_hex))["vin"]}

    def fee(self, raw_hex):
        tx = parse_tx(bytes.fromhex(raw_hex))
        inputs = sum(parse_tx(bytes.fromhex(self.raw[txid]))["vout"][n]["value"] for txid, n in self.spent(raw_hex))
        return inputs - sum(out["value"] for out in tx["vout"])


def paid_to(raw_hex, script_hex):
    return sum(out["value"] for out in parse_tx(bytes.fromhex(raw_hex))["vout"] if out["script"].hex() == script_hex)


def pooled_at(a, b, txid, ledger):
    """The raw payment once B's pool holds it, added to the ledger."""
    wait_until("payment %s in B's pool" % txid, lambda: txid in b.rpc("getrawmempool"))
    raw = a.rpc("getrawtransaction", [txid])
    ledger.add(raw)
    return raw


def check_fee_rate(ledger, raw_hex, what):
    """The fee is the -paytxfee rate on the signed size, within 1 % (a signature's length varies by a byte)."""
    fee, size = ledger.fee(raw_hex), len(raw_hex) // 2
    expected = FEE_PER_KB * size // 1000
    check(abs(fee - expected) * 100 <= expected, "%s: fee %d zells for %d bytes, expected %d" % (what, fee, size, expected))
    return fee


def check_signatures_outside(ledger, raw_hex):
    request = json.dumps({"tx": raw_hex, "prev": [ledger.raw[txid] for txid, _ in sorted(ledger.spent(raw_hex))]})
    check(os.access(DEBIAN_PYTHON, os.X_OK), "%s is missing (scripts/install-deps.sh installs python3-ecdsa)" % DEBIAN_PYTHON)
    done = subprocess.run([DEBIAN_PYTHON, SIGNATURE_CHECK], input=request, capture_output=True, text=True, timeout=60)
    print(done.stdout.strip())
    check(done.returncode == 0, "the signatures outside the node:\n%s%s" % (done.stdout, done.stderr))


def test_without_a_wallet_the_commands_say_they_are_disabled(ctx):
    node = ctx.add_node().start(QUIET + ["-listen=0", "-disablewallet"])
    calls = [("sendtoaddress", ["yNSZ9Y4Nxh13oJB3G8EHZtkZt249yRV3rJ", 1]), ("zaplocktoaddress", ["x", 1]),
             ("sendfrom", ["", "x", 1]), ("sendmany", ["", {}]), ("move", ["", "a", 1])]
    for method, params in calls:
        expect_error(node, method, params, -32601, "Method not found (disabled)")
        check_equal(node.rpc("help", [method]), "help: unknown command: " + method, "help " + method)
    # Only the KeePass client, which needs no wallet, stays in the wallet's part of the listing.
    listing = node.rpc("help")
    wallet_part = listing[listing.index("== Wallet ==") + len("== Wallet =="):].strip().split("\n\n")[0]
    check_equal(wallet_part.splitlines(), ["keepass <genkey|init|setpassphrase>"], "the wallet commands listed without a wallet")
    node.stop()

    node = ctx.add_node().start(QUIET + ["-listen=0"])
    listing = node.rpc("help")
    check("\n== Wallet ==\n" in listing, listing)
    wallet = listing[listing.index("\n== Wallet ==\n"):]
    check("\nmove \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )\nsendfrom " in wallet, listing)
    check(node.rpc("help", ["sendtoaddress"]).startswith("sendtoaddress \"veskaddress\" amount "), "help sendtoaddress")
    node.stop()


def test_payments_between_two_nodes(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    a_args = QUIET + ["-bind=127.0.0.1", "-paytxfee=" + PAY_TX_FEE]
    a = chain.add_node(ctx).start(a_args)
    b = chain.add_node(ctx)
    b.start(QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port])
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)
    ledger = Ledger()

    b_block = b.rpc("generate", [1])[0]
    b_address = coinbase_address(b, b_block)
    b_script = b.rpc("validateaddress", [b_address])["scriptPubKey"]
    # A mines on B's block, not beside it.
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == b_block)
    a_block = a.rpc("generate", [1])[0]
    a_address = coinbase_address(a, a_block)
    a_script = bytes.fromhex(a.rpc("validateaddress", [a_address])["scriptPubKey"])
    wait_until("both blocks at B", lambda: b.rpc("getbestblockhash") == a_block)

    # 100 of the lockholder's coins to A, in two outputs of 50, sent through B.
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(50 * ZELLS, a_script), out_bytes(50 * ZELLS, a_script),
                    out_bytes(change["value"] - 100 * ZELLS - FEE, key.script)])
    signed = b.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the payment to A: %r" % signed.get("errors"))
    b.rpc("sendrawtransaction", [signed["hex"]])
    ledger.add(signed["hex"])
    before = balance(a)
    funding_block = b.rpc("generate", [1])[0]
    wait_until("the funding block at A", lambda: a.rpc("getbestblockhash") == funding_block)
    check_equal(balance(a), before + 100 * ZELLS, "A's balance once paid")

    # Before the block-chain stage of the sync the payment commands refuse at once; the
    # instant-lock send hears it from the wallet's create step.
    for method, params, code in [("sendtoaddress", [b_address, 1], -527), ("sendfrom", ["", b_address, 1], -527),
                                 ("sendmany", ["", {b_address: 1}], -527), ("zaplocktoaddress", [b_address, 1], -4),
                                 ("sendwithlock", [b_address, 1, 6], -527),
                                 ("sendmanywithlock", [[{"veskaddress": b_address, "amount": 1, "month": 6}]], -527)]:
        check_equal(while_syncing(a, lambda: rpc_error(a, method, params)), (code, "Synchronizing block data"), method)
    # The arguments are judged first: a wrong one is told at once, not only after the sync.
    for method, params, message in [
            ("sendtoaddress", ["yNotAnAddress", 1], "Invalid Vesk address"),
            ("sendfrom", ["", "yNotAnAddress", 1], "Invalid Vesk address"),
            ("sendmany", ["", {"yNotAnAddress": 1}], "Invalid Vesk address: yNotAnAddress"),
            ("sendwithlock", ["yNotAnAddress", 1, 6], "Invalid Vesk address"),
            ("sendmanywithlock", [[{"veskaddress": "yNotAnAddress", "amount": 1, "month": 6}]], "Invalid Vesk address")]:
        check_equal(while_syncing(a, lambda: rpc_error(a, method, params)), (-5, message), method + " to a bad address")

    past_the_chain_wait(a)

    expect_error(a, "sendtoaddress", [b_address, 0], -3, "Invalid amount for send")
    expect_error(a, "sendtoaddress", ["yNotAnAddress", 1], -5, "Invalid Vesk address")
    expect_error(a, "sendmany", ["", {b_address: 1, a_address: 1, "yNotAnAddress": 1}], -5,
                 "Invalid Vesk address: yNotAnAddress")
    # One key twice in the request's object, which a Python dictionary cannot hold: the text by hand.
    twice = '["", {"%s": 1, "%s": 2}]' % (b_address, b_address)
    check_equal(rpc_text_error(a, "sendmany", twice), (-8, "Invalid parameter, duplicated address: " + b_address),
                "sendmany with an address twice")
    expect_error(a, "sendmany", ["", {}], -6, "Transaction amounts must be positive")
    expect_error(a, "sendfrom", ["nobody", b_address, 1], -6, "Account has insufficient funds")
    # Mixed funds only: the balance would pay, none of it is mixed, and the wallet says so.
    expect_error(a, "sendtoaddress", [b_address, 1, "", "", False, False, True], -4,
                 "Unable to locate enough Quelmix denominated funds for this transaction. Quelmix uses exact "
                 "denominated amounts to send funds, you might simply need to anonymize some more coins.")
    expect_error(a, "move", ["*", "", 1], -11, "Invalid account name")
    check_equal(balance(a), before + 100 * ZELLS, "A's balance after the refusals")

    # 10 VESK to B's coinbase address.
    b_before = balance(b)
    txid1 = a.rpc("sendtoaddress", [b_address, 10])
    raw1 = pooled_at(a, b, txid1, ledger)
    check_equal(paid_to(raw1, b_script), 10 * ZELLS, "the payment's output to B")
    fee1 = check_fee_rate(ledger, raw1, "the first payment")
    check_signatures_outside(ledger, raw1)
    check_equal(balance(b), b_before, "B's balance while the payment is pooled")
    block = a.rpc("generate", [1])[0]
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == block)
    check(txid1 in b.rpc("getblock", [block])["tx"], "A's block holds the payment")
    check_equal(balance(b), b_before + 10 * ZELLS, "B's balance once the payment is mined")
    check_equal(balance(a), before + 90 * ZELLS - fee1, "A's balance after paying")

    # Moves set the accounts' balances; sendfrom checks them and charges the account.
    check_equal(a.rpc("move", ["", "savings", 30, 1, "put aside"]), True, "move")
    expect_error(a, "sendfrom", ["savings", b_address, "30.00000001"], -6, "Account has insufficient funds")
    txid2 = a.rpc("sendfrom", ["savings", b_address, 10])
    raw2 = pooled_at(a, b, txid2, ledger)
    fee2 = check_fee_rate(ledger, raw2, "the account's payment")
    savings = 20 * ZELLS - fee2
    expect_error(a, "sendfrom", ["savings", b_address, coins(savings + 1)], -6, "Account has insufficient funds")
    # An account may go below zero.
    check_equal(a.rpc("move", ["savings", "spent", coins(savings + 5 * ZELLS)]), True, "a move beyond the balance")
    expect_error(a, "sendfrom", ["savings", b_address, "0.00000001"], -6, "Account has insufficient funds")
    check_equal(a.rpc("move", ["spent", "savings", coins(savings + 5 * ZELLS)]), True, "a move back")
    block = b.rpc("generate", [1])[0]
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    check(txid2 in b.rpc("getblock", [block])["tx"], "B's block holds the account's payment")

    # After a restart everything sent still counts, and the next payment spends other outputs.
    before3 = balance(a)
    a.stop()
    a.start(a_args)
    # A relays to a peer only once it has read its version; the peer is listed from its connection on.
    wait_until("B to connect to A again and be relayed to", lambda: [p["relaytxes"] for p in a.rpc("getpeerinfo")] == [True])
    past_the_chain_wait(a)
    check_equal(balance(a), before3, "A's balance after the restart")
    expect_error(a, "sendfrom", ["savings", b_address, coins(savings + 1)], -6, "Account has insufficient funds")
    txid3 = a.rpc("sendtoaddress", [b_address, 5])
    raw3 = pooled_at(a, b, txid3, ledger)
    fee3 = check_fee_rate(ledger, raw3, "the payment after the restart")
    for earlier in (raw1, raw2):
        check(not ledger.spent(raw3) & ledger.spent(earlier), "the payment after the restart spends an earlier one's inputs")

    # What the wallet alone knows of a payment (here the account it is charged to) is written
    # before the answer: A killed right after it still charges the account once the payment is
    # mined, which the block alone could not tell it.
    txid4 = a.rpc("sendfrom", ["savings", b_address, 5])
    raw4 = pooled_at(a, b, txid4, ledger)
    fee4 = check_fee_rate(ledger, raw4, "the account's payment before the kill")
    savings -= 5 * ZELLS + fee4
    a.kill()
    a.start(a_args)
    wait_until("B to connect to A again", lambda: len(a.rpc("getpeerinfo")) == 1)
    # The kill may have cost A its newest blocks: it takes them from B before anything is sent.
    wait_synced(b, a)
    past_the_chain_wait(a)
    block = b.rpc("generate", [1])[0]
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    mined = b.rpc("getblock", [block])["tx"]
    check(txid3 in mined and txid4 in mined, "B's block holds the payments of both sides of the kill")
    expect_error(a, "sendfrom", ["savings", b_address, coins(savings + 1)], -6, "Account has insufficient funds")
    txid5 = a.rpc("sendfrom", ["savings", b_address, coins(savings)])
    raw5 = pooled_at(a, b, txid5, ledger)
    fee5 = check_fee_rate(ledger, raw5, "the account's last payment")
    for earlier in (raw1, raw2, raw3, raw4):
        check(not ledger.spent(raw5) & ledger.spent(earlier), "the payment after the kill spends an earlier one's inputs")

    block = b.rpc("generate", [1])[0]
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    spent = 10 * ZELLS + 10 * ZELLS + 5 * ZELLS + 5 * ZELLS + savings
    check_equal(balance(a), before + 100 * ZELLS - spent - fee1 - fee2 - fee3 - fee4 - fee5, "A's balance at the end")
    check_equal(balance(b), b_before + spent, "B's balance at the end")

    # The whole balance goes only with the fee taken out of the amount.
    whole = balance(a)
    code, message = rpc_error(a, "sendtoaddress", [b_address, coins(whole)])
    check(code == -4 and message.startswith(FEE_TEXT) and message.endswith(FEE_TEXT_END), "the whole balance: %r" % message)
    b_before = balance(b)
    txid6 = a.rpc("sendtoaddress", [b_address, coins(whole), "everything", "B", True])
    raw6 = pooled_at(a, b, txid6, ledger)
    fee6 = check_fee_rate(ledger, raw6, "the whole balance")
    check_equal(paid_to(raw6, b_script), whole - fee6, "B receives the whole balance less the fee")
    check_equal(len(parse_tx(bytes.fromhex(raw6))["vout"]), 1, "outputs of the whole balance's payment")
    check(len(parse_tx(bytes.fromhex(raw6))["vin"]) > 1, "the whole balance is spent from several outputs")
    check_signatures_outside(ledger, raw6)
    check_equal(balance(a), 0, "A's balance once everything is sent")
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(globals())
