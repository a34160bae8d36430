"""Two nodes on the asset chain (forkchain.asset_chain), the chain's tip one block before the
first where an issue burns coins: A's wallet holds the chain's two masternode collateral coins
(1000 VESK each, unlocked long before the tip), B connects to A and mines every block."""

from forkchain import ASSET_TIP_HEIGHT, Skipped, asset_chain, read_test_keys
from mnnetwork import past_the_chain_wait
from test_framework import check, check_equal, wait_until
from walletutil import ZELLS, zells

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
COLLATERAL = 1000 * ZELLS
# A month of lock at the spacing below the VPOS era.
MONTH_BLOCKS = 17280


def prepared_chain(ctx):
    """The asset chain, or None (with the reason printed) when this build cannot prepare it."""
    try:
        chain = asset_chain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None
    for step, seconds in sorted(chain.timings.items()):
        print("asset chain: %s took %.1f s" % (step, seconds))
    check_equal(chain.manifest["tip"]["height"], ASSET_TIP_HEIGHT, "the asset chain's tip")
    return chain


def wallet_state(node):
    info = node.rpc("getwalletinfo")
    return zells(info["balance"]), info["keypoolsize"]


def start_pair(ctx, chain):
    """A with the two collateral keys imported and its wallet rescanned, B connected to it;
    (a, b, the collateral keys)."""
    collaterals = read_test_keys()["masternode"][:2]
    placed = {o["address"]: o for o in chain.outputs("collateral")}
    for key in collaterals:
        check(key.address in placed and placed[key.address]["unlock"] < ASSET_TIP_HEIGHT,
              "the collateral of %s is placed and unlocked before the tip" % key.address)
    a = chain.add_node(ctx).start(QUIET + ["-bind=127.0.0.1"])
    b = chain.add_node(ctx).start(QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port])
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)
    # One rescan, with the second key: it finds the first key's coin too.
    a.rpc("importprivkey", [collaterals[0].wif, "", False])
    a.rpc("importprivkey", [collaterals[1].wif, "", True], timeout=600)
    past_the_chain_wait(a)
    check_equal(wallet_state(a)[0], 2 * COLLATERAL, "A's balance from the two collaterals")
    return a, b, collaterals


def pooled_then_mined(a, b, *txids):
    """Waits for the transactions in B's pool, lets B mine them in one block, waits for the block
    at A; the block's height."""
    for txid in txids:
        wait_until("%s in B's pool" % txid, lambda: txid in b.rpc("getrawmempool"))
    block = b.rpc("generate", [1])[0]
    mined = b.rpc("getblock", [block])
    for txid in txids:
        check(txid in mined["tx"], "B's block holds %s" % txid)
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    check_equal(a.rpc("getrawmempool"), [], "A's pool once B's block is in")
    return mined["height"]
