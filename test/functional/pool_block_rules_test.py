"""The pool takes only what a block can hold, on the fork-era chain: a transaction that spends
asset outputs without an asset output, one whose output is locked outside the lock window, one
that spends a locked output, and an application registration whose burn is not the required
amount are refused by sendrawtransaction with the reason a block gets for them; a pooled
transaction whose output lock does not fit the next block's height (it missed a block, or the
pool took it at the sync's waiting stage) is left out of the template; and a seeded
random run of application-layer and locked-output transactions, pushed at a node round by round,
ends every round in a block made from getblocktemplate that the node accepts (as a proposal and
as a submitted block). VESK_POOL_SEED repeats a run; VESK_POOL_ROUNDS and VESK_POOL_TRIES size it."""

import os
import random
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import B58, BlockBuilder, TestKey, compact_size, dsha256, header_bytes, merkle_root  # noqa: E402
from forkchain import APP_HEIGHT, TIP_HEIGHT, ForkChain, Skipped, read_test_keys  # noqa: E402
from forkchain_import_test import tx_bytes  # noqa: E402
from mnnetwork import MINER, QUIET, coinbase_bytes, mine_current_block, solve  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

SANITIZER_SKIP = "the fork-era chain is imported by the release build only"

COIN = 100000000
FEE = 300000
APP_OUTPUT_VALUE = 10000
ASSET_APP_ID = bytes.fromhex("6a4a557acc4bcd1b88db1a213bfb35e3f05e068e23a6fc6f2457fee28427d931")[::-1]
REMARK_APP_ID = bytes.fromhex("d222b8dcd21785852b07603ecab86b13e1ad7928a8cd0302768b738ba7de3c33")[::-1]
CANCELLED_ADDRESS = "yNgCZKPsKRxcfC7EvsDYygofyau36B3oWb"
DESTROY_ADDRESS = "yVeLVSQVg7G6Mjkp7KamNtVqLXQppBTLHv"
# Lock windows of output unlock heights, counted from the transaction's height.
WINDOWS = {102: (16129, 2073600), 103: (80641, 10368000)}
SYNC_LIST = 2
BAD_BURN_REASON = "register_app: invalid vesk cancelld amount"


# ---- Payloads -----------------------------------------------------------------------------------

def b58_script(address):
    """The pay-to-key-hash script of a base58 address."""
    n = 0
    for c in address:
        n = n * 58 + B58.index(c)
    raw = n.to_bytes(25, "big")
    check(dsha256(raw[:21])[:4] == raw[21:], "checksum of %s" % address)
    return b"\x76\xa9\x14" + raw[1:21] + b"\x88\xac"


def varint(n):
    out = bytearray()
    n &= (1 << 64) - 1
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def pb_bytes(field, data):
    return varint(field << 3 | 2) + varint(len(data)) + data


def pb_int(field, n):
    return varint(field << 3) + varint(n)


BODY_VERSION = b"\x01\x00"


def reserve(app_id, command, body):
    return b"vesk" + struct.pack("<H", 1) + app_id + struct.pack("<I", command) + body


def common_body(asset_id, amount, remarks=b""):
    return pb_bytes(1, BODY_VERSION) + pb_bytes(2, asset_id) + pb_int(3, amount) + pb_bytes(4, remarks)


def register_reserve(admin, name, desc):
    fields = [name, desc, bytes([2]), b"pool rules lab", b"", b"", b""]
    body = pb_bytes(1, BODY_VERSION) + pb_bytes(2, admin.encode())
    for i, value in enumerate(fields):
        body += pb_bytes(3 + i, value)
    # The id hashes the record as the node serializes it: texts with their lengths, the type byte.
    record = b"".join(compact_size(len(v)) + v if i != 2 else v for i, v in enumerate(fields))
    return reserve(dsha256(record), 100, body)


def auth_reserve(app_id, admin, user, auth):
    body = (pb_bytes(1, BODY_VERSION) + pb_bytes(2, b"\x01") + pb_bytes(3, admin.encode()) + pb_bytes(4, user.encode()) +
            pb_int(5, auth))
    return reserve(app_id, 101, body)


def remark_reserve(text):
    return reserve(REMARK_APP_ID, 300, pb_bytes(1, BODY_VERSION) + pb_bytes(2, text))


# ---- Transactions -------------------------------------------------------------------------------

class Coin:
    """A spendable output as the run knows it; asset outputs carry asset units in value."""

    def __init__(self, txid, n, value, key, asset=False, unlock=0, height=None, version=102):
        self.txid, self.n, self.value, self.key = txid, n, value, key
        self.asset, self.unlock, self.height, self.version = asset, unlock, height, version


def out_bytes(value, script, unlock=0, res=b"vesk"):
    return struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<q", unlock) + \
        compact_size(len(res)) + res


def signed(node, inputs, outputs, version=102):
    """inputs: Coins; outputs: (value, script, unlock, reserve). Answers the signed hex."""
    raw = tx_bytes(version, [(c.txid, c.n, b"") for c in inputs], [out_bytes(*o) for o in outputs])
    wifs = sorted({c.key.wif for c in inputs})
    result = node.rpc("signrawtransaction", [raw.hex(), None, wifs])
    check(result["complete"], "signing: %r" % result.get("errors"))
    return result["hex"]


def txid_of(hex_text):
    return dsha256(bytes.fromhex(hex_text))[::-1].hex()


def pool_answer(node, hex_text):
    """None when the pool took the transaction, else its reason ("16: bad tx" -> "bad tx")."""
    _, error = node.rpc_call("sendrawtransaction", [hex_text])
    if error is None:
        return None
    code, sep, reason = error["message"].partition(": ")
    return reason if sep and code.isdigit() else error["message"]


def block_answer(node, txs_hex, extra):
    """submitblock's answer to a block on the tip holding the transactions (None: accepted)."""
    tip = node.rpc("getblock", [node.rpc("getbestblockhash")])
    coinbase = coinbase_bytes(tip["height"] + 1, [out_bytes(0, b"\x51")])
    coinbase = coinbase[:-4] + struct.pack("<I", extra)  # lock time: a block of its own each time
    others = [bytes.fromhex(t) for t in txs_hex]
    body = compact_size(1 + len(others)) + coinbase + b"".join(others)
    return solve(node, 0x20000000, tip["hash"], max(int(time.time()), tip["time"] + 1), body, coinbase, others)


def start_node(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return None, None
    node = chain.add_node(ctx)
    node.start(QUIET + ["-debug=mempool"])
    # The imported tip is old: a block stamped now ends the download state.
    mine_current_block(node)
    return chain, node


def step_sync_to(node, stage):
    while node.rpc("mnsync", ["status"])["AssetID"] < stage:
        node.rpc("mnsync", ["next"])


class Keys:
    def __init__(self):
        keys = read_test_keys()
        self.lockholder = keys["lockholder"][0]
        self.admin = keys["appadmin"][0]
        self.users = [TestKey(0x706f6f6c00 + i) for i in range(4)]


def chain_coins(chain, keys):
    """The spendable outputs the fork-era chain gives the run."""
    app, asset = chain.manifest["application"], chain.manifest["asset"]
    change = chain.outputs("change")[0]
    coins = [Coin(change["txid"], change["vout"], change["value"], keys.lockholder, version=103, height=change["height"])]
    coins.append(Coin(app["txid"], 2, None, keys.admin, height=APP_HEIGHT))
    coins.append(Coin(asset["txid"], 2, None, keys.admin, height=APP_HEIGHT))
    coins.append(Coin(asset["txid"], 0, asset["amount"], keys.admin, asset=True, height=APP_HEIGHT))
    return coins


def fill_values(node, coins):
    for c in coins:
        if c.value is None:
            c.value = round(node.rpc("gettxout", [c.txid, c.n])["value"] * COIN)


# ---- The refusals -------------------------------------------------------------------------------

def test_pool_refuses_each_bad_transaction_with_the_block_reason(ctx):
    chain, node = start_node(ctx)
    if node is None:
        return
    keys = Keys()
    step_sync_to(node, SYNC_LIST)
    reg_change, issue_change, fxl = chain_coins(chain, keys)[1:]
    fill_values(node, [reg_change, issue_change])
    holder_change = chain_coins(chain, keys)[0]
    locked = chain.outputs("lock-v102-12-months")[0]
    locked_coin = Coin(locked["txid"], locked["vout"], locked["value"], keys.lockholder, unlock=locked["unlock"])
    height = node.rpc("getblockcount") + 1
    admin_script, holder_script = keys.admin.script, keys.lockholder.script
    burn_script = b58_script(CANCELLED_ADDRESS)

    def registration(burn, name):
        res = register_reserve(keys.admin.address, name, b"registered by the pool rules test")
        return signed(node, [reg_change], [(APP_OUTPUT_VALUE, admin_script, 0, res), (burn, burn_script),
                                           (reg_change.value - APP_OUTPUT_VALUE - burn - FEE, admin_script)])

    # (what, transaction, the pool's reason, the block's reason); the pool and a block name the
    # lock window's failure each with its own check's prefix.
    cases = [
        ("asset inputs without an asset output",
         signed(node, [fxl, issue_change], [(issue_change.value - FEE, admin_script)]), "bad tx", "bad tx"),
        ("an output locked short of the window",
         signed(node, [holder_change], [(holder_change.value - FEE, holder_script, height + WINDOWS[102][0] - 1)]),
         "new_tx: invalid txout unlocked height", "block_tx: invalid txout unlocked height"),
        ("an output locked past the window",
         signed(node, [holder_change], [(holder_change.value - FEE, holder_script, height + WINDOWS[102][1] + 1)]),
         "new_tx: invalid txout unlocked height", "block_tx: invalid txout unlocked height"),
        ("a locked output spent before its unlock height",
         signed(node, [locked_coin], [(locked_coin.value - FEE, holder_script)]), "invalid-txin-locked", "invalid-txin-locked"),
        ("a burn below the range", registration(50 * COIN - 1, b"Pool Rules Short"), BAD_BURN_REASON, BAD_BURN_REASON),
    ]
    for extra, (what, tx_hex, pool_reason, block_reason) in enumerate(cases, 1):
        check_equal(pool_answer(node, tx_hex), pool_reason, "pool answer to %s" % what)
        check_equal(block_answer(node, [tx_hex], extra), block_reason, "block answer to %s" % what)
    check_equal(node.rpc("getrawmempool"), [], "pool after the refusals")

    # A burn in the range but not the required amount (none below the forbid height): a block
    # takes it, the pool past the sync's waiting stage refuses it with a block's burn reason, and
    # at the waiting stage takes it.
    inexact = registration(60 * COIN, b"Pool Rules Inexact")
    check_equal(pool_answer(node, inexact), BAD_BURN_REASON, "pool answer to an inexact burn past the waiting stage")
    node.rpc("mnsync", ["reset"])
    check_equal(node.rpc("mnsync", ["status"])["AssetID"], 1, "sync stage after a reset")
    check_equal(pool_answer(node, inexact), None, "pool answer to an inexact burn at the waiting stage")
    check_equal(block_answer(node, [inexact], len(cases) + 1), None, "block answer to an inexact burn")
    node.stop()


def test_a_lock_outside_the_window_at_the_next_height_stays_out_of_the_template(ctx):
    chain, node = start_node(ctx)
    if node is None:
        return
    keys = Keys()
    step_sync_to(node, 999)
    holder_change, reg_change, issue_change = chain_coins(chain, keys)[:3]
    fill_values(node, [reg_change, issue_change])
    builder = BlockBuilder(node, MINER, node.rpc_call)
    try:
        # The shortest lock the window allows fits only the block at the pool's height.
        height = node.rpc("getblockcount") + 1
        shortest = signed(node, [holder_change], [(holder_change.value - FEE, keys.lockholder.script,
                                                   height + WINDOWS[102][0])])
        check_equal(pool_answer(node, shortest), None, "pool answer to the shortest lock")
        check_equal(block_answer(node, [], 1), None, "a block without it")
        # At the waiting stage the pool does not judge lock windows at all.
        node.rpc("mnsync", ["reset"])
        short = signed(node, [issue_change], [(issue_change.value - FEE, keys.admin.script, height + 5)])
        check_equal(pool_answer(node, short), None, "pool answer to a short lock at the waiting stage")
        step_sync_to(node, 999)
        plain = signed(node, [reg_change], [(reg_change.value - FEE, keys.admin.script)])
        check_equal(pool_answer(node, plain), None, "pool answer to a plain spend")
        check_equal(sorted(node.rpc("getrawmempool")), sorted(txid_of(t) for t in (shortest, short, plain)), "pool")

        tmpl = mine_template(node, builder, 0)
        check_equal([t["hash"] for t in tmpl["transactions"]], [txid_of(plain)], "template transactions")
        check_equal(sorted(node.rpc("getrawmempool")), sorted(txid_of(t) for t in (shortest, short)), "pool after the block")
    finally:
        builder.close()
    node.stop()


# ---- The random run -----------------------------------------------------------------------------

class Run:
    def __init__(self, node, chain, keys, rng):
        self.node, self.chain, self.keys, self.rng = node, chain, keys, rng
        self.coins = chain_coins(chain, keys)
        fill_values(node, self.coins)
        self.asset_id = bytes.fromhex(chain.manifest["asset"]["assetId"])[::-1]
        self.app_id = bytes.fromhex(chain.manifest["application"]["appId"])[::-1]
        locked = [o for o in chain.manifest["outputs"] if o["role"].startswith("lock-")]
        self.coins += [Coin(o["txid"], o["vout"], o["value"], keys.lockholder, unlock=o["unlock"], height=o["height"],
                            version=o["version"]) for o in locked]
        self.everyone = [keys.lockholder, keys.admin] + keys.users
        self.tally = {}
        self.names = 0

    def height(self):
        return self.node.rpc("getblockcount") + 1

    def free(self, asset=False, key=None):
        h = self.height() - 1
        return [c for c in self.coins if c.asset == asset and (key is None or c.key == key) and
                (c.unlock == 0 or c.unlock <= h) and c.value > (0 if asset else 2 * FEE)]

    def unlock_choice(self, version):
        """0 mostly; else the window's edges on both sides, a height inside it, or one behind."""
        low, high = WINDOWS[version]
        h = self.height()
        return self.rng.choice([0, 0, 0, h + low, h + low - 1, h + high, h + high + 1, h + self.rng.randint(low, high),
                                h + 3, h - 10])

    def push(self, kind, inputs, outputs, version=102):
        tx_hex = signed(self.node, inputs, outputs, version)
        reason = pool_answer(self.node, tx_hex)
        # Fee refusals name the size: one line for all of them.
        counted = re.sub(r"\(size: \d+\).*", "(size: ...)", reason) if reason else "taken"
        self.tally.setdefault(kind, {}).setdefault(counted, 0)
        self.tally[kind][counted] += 1
        if reason is None:
            txid = txid_of(tx_hex)
            for c in inputs:
                self.coins.remove(c)
            for n, o in enumerate(outputs):
                value, script, unlock = o[0], o[1], o[2] if len(o) > 2 else 0
                res = o[3] if len(o) > 3 else b"vesk"
                owner = next((k for k in self.everyone if k.script == script), None)
                if owner is None or (len(res) > 42 and struct.unpack("<I", res[38:42])[0] in (101, 203, 100)):
                    continue
                is_asset = len(res) > 42 and 200 <= struct.unpack("<I", res[38:42])[0] <= 206
                self.coins.append(Coin(txid, n, value, owner, asset=is_asset, unlock=unlock, height=self.height(),
                                       version=version))
        return reason

    def pick(self, pool, k=1):
        return self.rng.sample(pool, min(k, len(pool)))

    # Each kind builds one transaction from the coins it finds; False when none fit.

    def plain(self):
        inputs = self.pick(self.free(), self.rng.randint(1, 2))
        if not inputs:
            return False
        version = self.rng.choice([102, 103])
        total = sum(c.value for c in inputs) - FEE
        n = self.rng.randint(1, 3)
        outputs = [(total // n, self.rng.choice(self.everyone).script, self.unlock_choice(version)) for _ in range(n)]
        outputs[0] = (total - total // n * (n - 1),) + outputs[0][1:]
        self.push("plain", inputs, outputs, version)
        return True

    def spend_locked(self):
        h = self.height() - 1
        locked = [c for c in self.coins if not c.asset and c.unlock > h]
        if not locked:
            return False
        c = self.rng.choice(locked)
        self.push("locked spend", [c], [(c.value - FEE, c.key.script)], self.rng.choice([102, 103]))
        return True

    def transfer(self):
        assets = self.free(asset=True)
        if not assets:
            return False
        a = self.rng.choice(assets)
        fee_coins = self.pick(self.free())
        if not fee_coins:
            return False
        version = self.rng.choice([102, 103])
        n = self.rng.randint(1, 3)
        amount = max(1, a.value // self.rng.randint(2, 10))
        outputs = []
        for _ in range(n):
            if amount * (len(outputs) + 1) > a.value:
                break
            res = reserve(ASSET_APP_ID, 202, common_body(self.asset_id, amount))
            outputs.append((amount, self.rng.choice(self.everyone).script, self.unlock_choice(version), res))
        rest = a.value - amount * len(outputs)
        if rest > 0:
            outputs.append((rest, a.key.script, 0, reserve(ASSET_APP_ID, 204, common_body(self.asset_id, rest))))
        outputs.append((fee_coins[0].value - FEE, fee_coins[0].key.script))
        self.push("transfer", [a, fee_coins[0]], outputs, version)
        return True

    def asset_into_coins(self):
        assets = self.free(asset=True)
        fee_coins = self.free()
        if not assets or not fee_coins:
            return False
        a, f = self.rng.choice(assets), self.rng.choice(fee_coins)
        self.push("asset into coins", [a, f], [(f.value - FEE, f.key.script)])
        return True

    def destroy(self):
        assets = self.free(asset=True)
        fee_coins = self.free()
        if not assets or not fee_coins:
            return False
        a, f = self.rng.choice(assets), self.rng.choice(fee_coins)
        # A part only: the run's other asset kinds need some left.
        amount = a.value // self.rng.randint(2, 6)
        if amount == 0:
            return False
        rest = a.value - amount
        outputs = [(amount, b58_script(DESTROY_ADDRESS), 0, reserve(ASSET_APP_ID, 203, common_body(self.asset_id, amount))),
                   (rest, a.key.script, 0, reserve(ASSET_APP_ID, 204, common_body(self.asset_id, rest)))]
        outputs.append((f.value - FEE, f.key.script))
        self.push("destroy", [a, f], outputs)
        return True

    def register(self):
        burn = self.rng.choice([50 * COIN - 1, 50 * COIN, 60 * COIN, 100 * COIN])
        fee_coins = [c for c in self.free() if c.value > burn + COIN]
        if not fee_coins:
            return False
        f = self.rng.choice(fee_coins)
        self.names += 1
        res = register_reserve(f.key.address, b"Pool Run %d" % self.names, b"a random registration")
        self.push("registration", [f], [(APP_OUTPUT_VALUE, f.key.script, 0, res), (burn, b58_script(CANCELLED_ADDRESS)),
                                        (f.value - APP_OUTPUT_VALUE - burn - FEE, f.key.script)])
        return True

    def remark(self):
        inputs = self.pick(self.free())
        if not inputs:
            return False
        c = inputs[0]
        fee = self.rng.choice([0, 10000, FEE])
        self.push("remark", [c], [(c.value - fee - 10000, self.rng.choice(self.everyone).script),
                                  (10000, c.key.script, 0, remark_reserve(b"note %d" % self.rng.randint(0, 999)))])
        return True

    def set_auth(self):
        admin_coins = self.free(key=self.keys.admin)
        if not admin_coins:
            return False
        c = self.rng.choice(admin_coins)
        user = self.rng.choice(self.keys.users).address
        res = auth_reserve(self.app_id, self.keys.admin.address, user, self.rng.choice([1000, 1001, 1002]))
        self.push("permission", [c], [(APP_OUTPUT_VALUE, self.keys.admin.script, 0, res),
                                      (c.value - APP_OUTPUT_VALUE - FEE, self.keys.admin.script)])
        return True

    def fan_out(self):
        """Splits the biggest coin but the admin's, so each round has many to spend."""
        for c in sorted(self.free(), key=lambda c: -c.value)[:2]:
            if c.key == self.keys.admin:
                continue
            n = 16
            share = (c.value - FEE) // n
            outputs = [(share, self.everyone[i % len(self.everyone)].script) for i in range(n)]
            self.push("fan-out", [c], outputs)

    KINDS = [(plain, 5), (spend_locked, 2), (transfer, 4), (asset_into_coins, 1), (destroy, 1), (register, 1), (remark, 2),
             (set_auth, 2)]


# The kinds a run must see taken, by the name they are counted under; a destroy first, as it
# leaves the rest of its asset coin for the transfer.
REQUIRED_KINDS = {"plain": Run.plain, "destroy": Run.destroy, "transfer": Run.transfer, "remark": Run.remark,
                  "permission": Run.set_auth}


def mine_template(node, builder, round_no):
    """A block on the node's template: a proposal first, then submitted; answers the template."""
    tmpl = builder.template()
    others = [bytes.fromhex(t["data"]) for t in tmpl["transactions"]]
    coinbase = coinbase_bytes(tmpl["height"], [out_bytes(tmpl["coinbasevalue"], MINER.script)])
    body = compact_size(1 + len(others)) + coinbase + b"".join(others)
    root = merkle_root([dsha256(coinbase)] + [dsha256(t) for t in others])
    header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], 0)
    check_equal(node.rpc("getblocktemplate", [{"mode": "proposal", "data": (header + body).hex()}]), None,
                "proposal of round %d's block" % round_no)
    check_equal(solve(node, tmpl["version"], tmpl["previousblockhash"], tmpl["curtime"], body, coinbase, others), None,
                "round %d's block" % round_no)
    return tmpl


def test_blocks_from_templates_hold_every_pooled_transaction(ctx):
    seed = int(os.environ.get("VESK_POOL_SEED", str(int(time.time() * 1000) % 1000000007)))
    rounds = int(os.environ.get("VESK_POOL_ROUNDS", "6"))
    tries = int(os.environ.get("VESK_POOL_TRIES", "60"))
    print("random run: seed %d (VESK_POOL_SEED=%d repeats it), %d rounds of %d tries" % (seed, seed, rounds, tries))
    chain, node = start_node(ctx)
    if node is None:
        return
    rng = random.Random(seed)
    run = Run(node, chain, Keys(), rng)
    step_sync_to(node, 999)
    builder = BlockBuilder(node, MINER, node.rpc_call)
    kinds, weights = zip(*Run.KINDS)
    pushed = left = mined_count = 0
    try:
        for round_no in range(rounds):
            run.fan_out()
            if round_no == 0:
                # One try of each kind the run must see taken before the random draws: those may
                # use up the free asset coins (locked or split away) before a destroy is drawn.
                pushed += sum(1 for make in REQUIRED_KINDS.values() if make(run))
            for _ in range(tries):
                if rng.choices(kinds, weights)[0](run):
                    pushed += 1
            pooled = set(node.rpc("getrawmempool"))
            tmpl = mine_template(node, builder, round_no)
            mined = set(t["hash"] for t in tmpl["transactions"])
            check(mined <= pooled, "round %d's template holds transactions the pool does not" % round_no)
            # A free transaction may wait for a later block; nothing else is left behind.
            check_equal(set(node.rpc("getrawmempool")), pooled - mined, "pool after round %d's block" % round_no)
            left += len(pooled - mined)
            mined_count += len(mined)
    finally:
        builder.close()
        print("random run: seed %d, %d transactions pushed, %d mined, %d left in the pool after a block" %
              (seed, pushed, mined_count, left))
        for kind in sorted(run.tally):
            print("  %-18s %s" % (kind, ", ".join("%s: %d" % item for item in sorted(run.tally[kind].items()))))
    for kind in REQUIRED_KINDS:
        check(run.tally.get(kind, {}).get("taken", 0) > 0, "no %s transaction was taken: the run proves little" % kind)
    check_equal(node.rpc("getblockcount"), TIP_HEIGHT + 1 + rounds, "height after the run")
    node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
