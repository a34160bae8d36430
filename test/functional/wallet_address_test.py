#!/usr/bin/env python3
"""The wallet's address and account commands on a running regtest node: new addresses are labelled
(with "" by default) and "*" is refused; a change address is the wallet's but in no account; the
account commands agree with each other; addmultisigaddress gives createmultisig's address and puts
it in the account; signmessage's 88 Base64 characters pass verifymessage and an outside check with
python3-ecdsa; listaddressgroupings groups what a payment's inputs and change link on the chain;
keypoolrefill refuses a negative size and its help names the -keypool in force; and veskd killed
during keypoolrefill 20000, four times, keeps every address it handed out, has the refill in its
file whole or not at all, hands no address out twice, and refills its pool."""

import json
import os
import random
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402
from walletutil import expect_error  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
SIGNATURE_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "message_signature_check.py")
DEBIAN_PYTHON = "/usr/bin/python3"
# The pool size the framework writes into every node's configuration.
CONF_KEYPOOL = 100
# Keys enough that a kill a moment after the call lands inside its fill.
KILL_REFILL = 20000


def past_the_chain_wait(node):
    """A regtest chain of a single node has no peer to tell the sync it is done: step it on to
    where payments are taken."""
    for _ in range(3):
        if node.rpc("mnsync", ["status"])["AssetID"] >= 2:
            return
        node.rpc("mnsync", ["next"])
    check(node.rpc("mnsync", ["status"])["AssetID"] >= 2, "the sync did not reach the list stage")


def check_signatures_outside(items):
    check(os.access(DEBIAN_PYTHON, os.X_OK), "%s is missing (scripts/install-deps.sh installs python3-ecdsa)" % DEBIAN_PYTHON)
    done = subprocess.run([DEBIAN_PYTHON, SIGNATURE_CHECK], input=json.dumps(items), capture_output=True, text=True,
                          timeout=60)
    print(done.stdout.strip())
    check(done.returncode == 0, "the signatures outside the node:\n%s%s" % (done.stdout, done.stderr))


def test_without_a_wallet_the_commands_say_they_are_disabled(ctx):
    node = ctx.add_node().start(QUIET + ["-disablewallet"])
    for method in ["getnewaddress", "getaccountaddress", "getrawchangeaddress", "setaccount", "getaccount",
                   "getaddressesbyaccount", "addmultisigaddress", "listaddressgroupings", "keypoolrefill", "signmessage"]:
        expect_error(node, method, [], -32601, "Method not found (disabled)")
        check_equal(node.rpc("help", [method]), "help: unknown command: " + method, "help " + method)
    node.stop()


def test_addresses_accounts_multisig_and_signatures(ctx):
    node = ctx.add_node().start(QUIET)
    expect_error(node, "getnewaddress", ["*"], -11, "Invalid account name")
    expect_error(node, "keypoolrefill", [-1], -8, "Invalid parameter, expected valid size.")
    help_text = node.rpc("help", ["keypoolrefill"])
    check("default=%d) The new keypool size" % CONF_KEYPOOL in help_text, "keypoolrefill's default: %s" % help_text)

    plain = node.rpc("getnewaddress")
    check_equal(node.rpc("getaccount", [plain]), "", "the account of an address made without one")
    check(plain in node.rpc("getaddressesbyaccount", [""]), "the default account lists the new address")
    named = node.rpc("getnewaddress", ["named"])
    check_equal(node.rpc("getaddressesbyaccount", ["named"]), [named], "the named account")

    # A change address: the wallet's, and in no account.
    change = node.rpc("getrawchangeaddress")
    check(node.rpc("validateaddress", [change])["ismine"], "the change address is the wallet's")
    check_equal(node.rpc("getaccount", [change]), "", "the account of the change address")
    for account in ["", "named"]:
        check(change not in node.rpc("getaddressesbyaccount", [account]), "account %r lists the change address" % account)

    # The account commands agree; moving an account's receiving address gives it a new one.
    rent = node.rpc("getaccountaddress", ["rent"])
    check_equal(node.rpc("getaccountaddress", ["rent"]), rent, "an unused account address stays")
    check_equal(node.rpc("setaccount", [plain, "rent"]), None, "setaccount's answer")
    check_equal(node.rpc("getaccount", [plain]), "rent", "the moved address's account")
    check_equal(sorted(node.rpc("getaddressesbyaccount", ["rent"])), sorted([plain, rent]), "the account's addresses")
    node.rpc("setaccount", [rent, "other"])
    renewed = node.rpc("getaccountaddress", ["rent"])
    check(renewed not in (rent, plain), "the account got a new receiving address")
    check_equal(sorted(node.rpc("getaddressesbyaccount", ["rent"])), sorted([plain, renewed]), "the account after the move")
    check_equal(node.rpc("getaddressesbyaccount", ["other"]), [rent], "the other account")
    expect_error(node, "setaccount", ["yNotAnAddress", "x"], -5, "Invalid Vesk address")

    # A multisignature address: the same as createmultisig's, from keys or from addresses.
    keys = [node.rpc("validateaddress", [a])["pubkey"] for a in (plain, named)]
    created = node.rpc("createmultisig", [2, keys])
    multisig = node.rpc("addmultisigaddress", [2, keys, "shared"])
    check_equal(multisig, created["address"], "addmultisigaddress against createmultisig")
    check_equal(node.rpc("getaddressesbyaccount", ["shared"]), [multisig], "the multisignature account")
    check_equal(node.rpc("addmultisigaddress", [2, [plain, named], "shared"]), multisig, "the same keys named by address")
    info = node.rpc("validateaddress", [multisig])
    check(info["isscript"] and info["ismine"] and info["hex"] == created["redeemScript"], "the wallet's view of it: %r" % info)
    expect_error(node, "addmultisigaddress", [1, [multisig]], -1, multisig + " does not refer to a key")

    # Signatures that verifymessage takes, and an outside verifier too.
    items = []
    for address, message in [(plain, "my message"), (named, ""), (named, "Vesk \u00e9t\u00e9 " * 30)]:
        signature = node.rpc("signmessage", [address, message])
        check_equal(len(signature), 88, "the signature's length in Base64")
        check(node.rpc("verifymessage", [address, signature, message]), "verifymessage of %r" % message)
        check(not node.rpc("verifymessage", [address, signature, message + "."]), "verifymessage of another message")
        items.append({"pubkey": node.rpc("validateaddress", [address])["pubkey"], "signature": signature,
                      "message": message})
    check_signatures_outside(items)
    expect_error(node, "signmessage", [multisig, "my message"], -3, "Address does not refer to key")
    expect_error(node, "signmessage", ["yNotAnAddress", "my message"], -3, "Invalid address")
    node.stop()


def test_groupings_follow_what_the_chain_links(ctx):
    node = ctx.add_node().start(QUIET)
    node.rpc("generate", [101])
    past_the_chain_wait(node)
    payee = node.rpc("getnewaddress", ["payee"])
    stranger = node.rpc("getnewaddress")

    def grouping():
        return {frozenset((entry[0], entry[2] if len(entry) > 2 else None) for entry in group)
                for group in node.rpc("listaddressgroupings")}

    before = grouping()
    check(all(len(group) == 1 for group in before), "only coinbases received: one address a group: %r" % before)

    txid = node.rpc("sendtoaddress", [payee, 5])
    node.rpc("generate", [1])
    tx = node.rpc("getrawtransaction", [txid, 1])
    inputs = set()
    for txin in tx["vin"]:
        prev = node.rpc("getrawtransaction", [txin["txid"], 1])["vout"][txin["vout"]]
        inputs.update(prev["scriptPubKey"]["addresses"])
    outputs = [out["scriptPubKey"]["addresses"][0] for out in tx["vout"]]
    changes = [a for a in outputs if a != payee]
    check_equal(len(changes), 1, "change outputs of the payment")
    # The inputs and the change form one group (the change without a label); the payee stays alone.
    linked = inputs | set(changes)
    groups = grouping()
    found = [group for group in groups if {a for a, _ in group} & linked]
    check_equal(len(found), 1, "groups holding the payment's inputs or change")
    check(linked <= {a for a, _ in found[0]}, "the inputs and the change in one group: %r" % found)
    check((changes[0], None) in found[0], "the change address has no label")
    check(frozenset([(payee, "payee")]) in groups, "the payee alone, with its label: %r" % groups)
    check(not any(stranger in {a for a, _ in group} for group in groups), "an address that received nothing is in no group")
    amounts = {entry[0]: entry[1] for group in node.rpc("listaddressgroupings") for entry in group}
    check_equal(amounts[payee], 5, "the payee's amount")
    node.stop()


class Refill:
    """keypoolrefill on a connection of its own, left running when the node is killed under it."""

    def __init__(self, node, size):
        self.conn = node.http_connection(timeout=600)
        self.node, self.size = node, size
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        import base64
        auth = base64.b64encode(self.node.rpc_credentials().encode()).decode()
        body = json.dumps({"method": "keypoolrefill", "params": [self.size], "id": 1})
        try:
            self.conn.request("POST", "/", body=body, headers={"Authorization": "Basic " + auth})
            self.conn.getresponse().read()
        except Exception:  # the node was killed under the call
            pass
        finally:
            self.conn.close()


def test_killed_during_keypoolrefill_it_keeps_its_addresses_and_refills(ctx):
    node = ctx.add_node().start(QUIET)
    handed = []
    rng = random.Random(7)
    killed_inside = 0
    for round_ in range(4):
        handed += [node.rpc("getnewaddress") for _ in range(3)]
        size_before = node.rpc("getinfo")["keypoolsize"]
        refill = Refill(node, KILL_REFILL)
        refill.thread.join(timeout=rng.uniform(0.05, 0.5))
        inside = refill.thread.is_alive()
        node.kill()
        refill.thread.join(timeout=60)
        node.start(QUIET)
        size_after = node.rpc("getinfo")["keypoolsize"]
        killed_inside += inside
        print("round %d: pool %d before the kill, %d after (%s the refill)" %
              (round_, size_before, size_after, "inside" if inside else "after"))
        # The refill writes its keys a chunk of 1000 at a time, each chunk in the file whole or not
        # at all; the start tops up to -keypool.
        kept = size_after - size_before
        check(size_after in (max(size_before, 2 * CONF_KEYPOOL), 2 * KILL_REFILL) or (kept > 0 and kept % 1000 == 0),
              "round %d: a pool of %d after the kill" % (round_, size_after))
        for address in handed:
            check(node.rpc("validateaddress", [address])["ismine"], "round %d: %s is still the wallet's" % (round_, address))
    check(killed_inside > 0, "no kill landed inside a refill")
    fresh = [node.rpc("getnewaddress") for _ in range(3)]
    check(not set(fresh) & set(handed), "no key is handed out twice")
    check_equal(node.rpc("keypoolrefill", [KILL_REFILL]), None, "a refill after the kills")
    check_equal(node.rpc("getinfo")["keypoolsize"], 2 * KILL_REFILL, "the pool after the refill")
    node.stop()

if __name__ == "__main__":
    run_tests(globals())
