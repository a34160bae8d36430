#!/usr/bin/env python3
"""The mixing client's collateral step on a wallet of plain keys whose first pool key does not
decrypt: behind an enabled masternode of the fork-era chain, the wallet, holding denominations
already and one plain coin, is unlocked (which sets that key aside) and starts mixing. Its first
step makes a collateral output; the node keeps running and every output of that transaction pays
a key of the wallet's own that dumpprivkey gives, none of them the set-aside key."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped  # noqa: E402
from mixclient import DENOMINATIONS, address_script, funding_tx, masternode_network, mine_block  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from wallet_salvage_test import record_type, records_of  # noqa: E402
from wallet_setaside_test import PASSPHRASE, check_own, plain_keys_wallet, rewrite, wallet_path  # noqa: E402

COIN = 100000000
# Two to four whole collaterals of 0.001 VESK: the output the client makes.
COLLATERAL = 400000
COLLATERAL_STEP = "CQuelmixClient::MakeCollateralAmounts -- txid="


def test_the_collateral_pays_keys_of_the_wallets_own_after_a_set_aside(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    # A pool past the client's floor of keys left since the last backup.
    source, state = plain_keys_wallet(ctx, damaged=("first",), pool=120)
    # Its transactions belong to the short chain it was made on.
    records = {k: v for k, v in records_of(wallet_path(source)).items()
               if record_type(k) not in ("tx", "bestblock", "bestblock_nomerkle")}
    # Denominations above the least amount to mix: the client's first step is the collateral.
    nodes, _ = masternode_network(ctx, chain, others=1, enabled=True,
                                  others_extra=["-keypool=120", "-quelmixamount=2"],
                                  prepare=lambda node: rewrite(node, records))
    masternode, wallet = nodes
    script = address_script(wallet, state["paid"])
    raw, funding, _ = funding_tx(masternode, chain.outputs("change")[0],
                                 [(DENOMINATIONS[1], script)] * 3 + [(COIN, script)])
    mine_block(masternode, [raw])
    wait_until("the wallet holds the funding",
               lambda: any(t["txid"] == funding and t["confirmations"] > 0
                           for t in wallet.rpc("listtransactions", ["*", 100])), timeout=120)

    check_equal(wallet.rpc_call("walletpassphrase", [PASSPHRASE, 600])[1], None, "the own passphrase opens")
    since = len(wallet.log_lines())
    # The client's own thread may take the step first; either way no error reaches the call.
    answer, error = wallet.rpc_call("quelmix", ["start"])
    check(error is None and answer.startswith("Mixing "), "quelmix start: %r %r" % (answer, error))

    def collateral():
        for txid in wallet.rpc("getrawmempool"):
            tx = wallet.rpc("decoderawtransaction", [wallet.rpc("gettransaction", [txid])["hex"]])
            if any(round(o["value"] * COIN) == COLLATERAL for o in tx["vout"]):
                return tx
        return None

    wait_until("the collateral transaction in the wallet's pool", collateral, timeout=120)
    check(any(COLLATERAL_STEP in line for line in wallet.log_lines()[since:]), "made by the collateral step")
    paid = [o["scriptPubKey"]["addresses"][0] for o in collateral()["vout"]]
    check_own(wallet, paid, "the collateral's outputs")
    set_aside = [a for a in paid if wallet.rpc("validateaddress", [a])["pubkey"] == state["first"].hex()]
    check_equal(set_aside, [], "outputs paying the set-aside key")
    errors = wallet.rpc("getinfo")["errors"]
    check("1 key of the wallet does not decrypt" in errors, "the node runs, the pool key named as set aside: %r" % errors)
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
