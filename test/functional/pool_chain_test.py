#!/usr/bin/env python3
"""The memory pool and the chain on real regtest nodes: a pooled transaction found by
getrawtransaction, REST and getspentinfo; invalidated blocks' transactions back in the pool below
their pooled descendants (on the fork-era chain), and a refused one gone with its spenders; a
long-polling getblocktemplate answering when the tip moves, with the pool's update count moved
on, and getting no template when the node stops under it; and at start-up the open-file limit
raised for -maxconnections, or -maxconnections reduced with its warning where the limit cannot
be raised, and the lite mode logged."""

import http.client
import os
import resource
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import spend_tx  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, spend_hex, submit_block  # noqa: E402
from p2p_relay_test import KEY, QUIET, pool, spend, start_miner  # noqa: E402
from rpc_chain_commands_test import call, check_error, rest  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402


def spent_by(node, txid, index):
    info = node.rpc("getspentinfo", [{"txid": txid, "index": index}])
    return info["txid"], info["index"], info["height"]


def test_pooled_transactions_are_found_by_txid_and_by_spent_output(ctx):
    a, builder = start_miner(ctx, ["-spentindex", "-rest"])
    hashes = builder.mine(105)
    coinbase = a.rpc("getblock", [hashes[0]])["tx"][0]
    value = a.rpc("gettxout", [coinbase, 0])["value"]
    parent_hex, parent_id = spend(a, coinbase, value - 0.001)
    check_equal(a.rpc("sendrawtransaction", [parent_hex]), parent_id, "the parent is sent")
    prev = [{"txid": parent_id, "vout": 0, "scriptPubKey": KEY.script.hex(), "amount": value - 0.001}]
    child_hex, child_id = spend(a, parent_id, value - 0.002, prev)
    check_equal(a.rpc("sendrawtransaction", [child_hex]), child_id, "the child is sent")

    # Only the pool knows the two: the transaction index and the spent index have no record yet.
    check_equal(a.rpc("getrawtransaction", [parent_id]), parent_hex, "getrawtransaction of a pooled transaction")
    verbose = a.rpc("getrawtransaction", [parent_id, 1])
    check("blockhash" not in verbose, "a pooled transaction has no block: %r" % verbose)
    check_equal((verbose["vout"][0]["spentTxId"], verbose["vout"][0]["spentIndex"]), (child_id, 0),
                "the parent's output shows its pooled spender")
    status, _, body = rest(a, "/rest/tx/%s.hex" % child_id)
    check_equal((status, body.decode().strip()), (200, child_hex), "REST of a pooled transaction")
    check_equal(spent_by(a, coinbase, 0), (parent_id, 0, -1), "the coinbase's pooled spender")
    check_equal(spent_by(a, parent_id, 0), (child_id, 0, -1), "the parent's pooled spender")
    check_error(a, "getspentinfo", [{"txid": child_id, "index": 0}], -5, "Unable to get spent info")

    # Below the protocol-v1 height a block takes only old-version transactions, which the pool
    # refuses: when the block goes, its spend leaves with the pooled child spending it.
    second = a.rpc("getblock", [hashes[1]])["tx"][0]
    old = a.rpc("signrawtransaction", [spend_tx(second, 0, int(round(value * 1e8)) - 100000, KEY.script).hex(), [],
                                       [KEY.wif]])["hex"]
    old_id = a.rpc("decoderawtransaction", [old])["txid"]
    tmpl = builder.template()
    root, body = builder.build(tmpl, [old], value=tmpl["coinbasevalue"])
    block = builder.solve(tmpl, root, body)[0]
    check_equal(a.rpc("getrawtransaction", [old_id, 1])["blockhash"], block, "the old-version spend is mined")
    prev = [{"txid": old_id, "vout": 0, "scriptPubKey": KEY.script.hex(), "amount": value - 0.001}]
    on_old_hex, on_old_id = spend(a, old_id, value - 0.002, prev)
    check_equal(a.rpc("sendrawtransaction", [on_old_hex]), on_old_id, "a pooled spend of the mined one")
    a.rpc("invalidateblock", [block])
    check_equal(pool(a), {parent_id, child_id}, "the pool after the refused block transaction left")
    builder.close()
    a.stop()


def submit(node, txs_hex, extra):
    check_equal(submit_block(node, txs_hex, extra), None, "submitblock")
    return node.rpc("getbestblockhash")


def test_invalidated_blocks_put_their_transactions_back_below_their_pooled_descendants(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx)
    node.start(QUIET)
    change = chain.outputs("change")[0]
    first_hex = spend_hex(node, change, key)
    first_id = node.rpc("sendrawtransaction", [first_hex])
    first_out = {"txid": first_id, "vout": 0, "value": change["value"] - FEE, "role": "first"}
    second_hex = spend_hex(node, first_out, key)
    second_id = node.rpc("sendrawtransaction", [second_hex])
    third_hex = spend_hex(node, {"txid": second_id, "vout": 0, "value": first_out["value"] - FEE, "role": "second"}, key)
    third_id = node.rpc("sendrawtransaction", [third_hex])
    check_equal(pool(node), {first_id, second_id, third_id}, "the pool before the blocks")

    # Two blocks take the first two; the third stays pooled on top of them.
    base = node.rpc("getbestblockhash")
    block_one = submit(node, [first_hex], 1)
    submit(node, [second_hex], 2)
    check_equal(pool(node), {third_id}, "the pool after the blocks")

    # Invalidating the lower block disconnects both: their transactions are back, in chain order,
    # below the third, and neither block's coinbase is.
    node.rpc("invalidateblock", [block_one])
    check_equal(node.rpc("getbestblockhash"), base, "the tip after invalidateblock")
    entries = node.rpc("getrawmempool", [True])
    check_equal(set(entries), {first_id, second_id, third_id}, "the pool after invalidateblock")
    check_equal([entries[t]["descendantcount"] for t in (first_id, second_id, third_id)], [3, 2, 1],
                "descendant counts after invalidateblock")
    check_equal([entries[t]["depends"] for t in (first_id, second_id, third_id)], [[], [first_id], [second_id]],
                "parents after invalidateblock")
    check("blockhash" not in node.rpc("getrawtransaction", [first_id, 1]), "the first is found in the pool again")

    # The same transactions mine again on the old tip.
    submit(node, [first_hex, second_hex, third_hex], 3)
    check_equal(pool(node), set(), "the pool after mining them again")
    node.stop()


def test_long_poll_answers_when_the_tip_moves(ctx):
    a, builder = start_miner(ctx, [])
    builder.mine(2)
    tmpl = builder.template()
    longpollid = tmpl["longpollid"]
    check_equal(longpollid[:64], tmpl["previousblockhash"], "the long-poll id starts with the tip")

    answer = {}

    def poll():
        answer["reply"] = call(a, "getblocktemplate", [{"longpollid": longpollid}], timeout=120)

    poller = threading.Thread(target=poll)
    poller.start()
    try:
        time.sleep(1.5)
        check(poller.is_alive(), "the long poll waits while the tip stays: %r" % answer)
        new_tip = builder.mine(1)[0]
        poller.join(30)
        check(not poller.is_alive(), "the long poll did not answer within 30 s of the new tip")
    finally:
        poller.join(130)
    result, error = answer["reply"]
    check(error is None, "the long poll failed: %r" % (error,))
    check_equal(result["previousblockhash"], new_tip, "the answered template builds on the new tip")
    check_equal(result["longpollid"][:64], new_tip, "the new long-poll id names the new tip")
    check(int(result["longpollid"][64:]) > int(longpollid[64:]),
          "the pool counted the tip change: %s after %s" % (result["longpollid"][64:], longpollid[64:]))

    # A long poll still waiting at the stop gets no template and does not hold the shutdown up.
    def poll_at_stop():
        try:
            answer["at stop"] = call(a, "getblocktemplate", [{"longpollid": result["longpollid"]}], timeout=60)
        except (OSError, http.client.HTTPException) as e:
            answer["at stop"] = (None, {"code": None, "message": "connection closed: %r" % e})

    poller = threading.Thread(target=poll_at_stop)
    poller.start()
    try:
        time.sleep(1.5)
        check(poller.is_alive(), "the second long poll waits: %r" % answer.get("at stop"))
        a.stop()
        poller.join(10)
        check(not poller.is_alive(), "the long poll still waits after the node stopped")
    finally:
        poller.join(70)
    check_equal(answer["at stop"][0], None, "the long poll's result at the stop")
    builder.close()


def soft_open_file_limit(pid):
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    raise AssertionError("no open-file limit in /proc/%d/limits" % pid)


def test_open_file_limit_bounds_connections_and_lite_mode_is_logged(ctx):
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    check(hard == resource.RLIM_INFINITY or hard >= 2000, "this test needs a hard open-file limit of 2000, not %d" % hard)
    reducing = "Reducing -maxconnections from %d to %d, because of system limitations."
    cases = [
        # (shell limit, -maxconnections, extra options, warning or None, least soft limit, lite mode)
        ("ulimit -Sn 200", 500, [], None, 650, 0),
        ("ulimit -n 300", 1000, ["-litemode"], reducing % (1000, 150), 300, 1),
        ("ulimit -n 100", 50, [], reducing % (50, 0), 100, 0),
    ]
    for shell_limit, maxconnections, extra, warning, least_soft, lite in cases:
        node = ctx.add_node()
        plain_args = node.args
        node.args = lambda more, plain=plain_args, limit=shell_limit: (["sh", "-c", limit + ' && exec "$@"', "veskd"] +
                                                                       plain(more))
        what = "%s, -maxconnections=%d" % (shell_limit, maxconnections)
        node.start(QUIET + ["-maxconnections=%d" % maxconnections] + extra)
        soft = soft_open_file_limit(node.process.pid)
        check(soft >= least_soft, "%s: the soft open-file limit is %d" % (what, soft))
        logged = "\n".join(node.log_lines())
        if warning is None:
            check("Reducing -maxconnections" not in logged + node.stderr_text(), "%s: nothing is reduced" % what)
        else:
            check(warning in node.stderr_text(), "%s: the warning on stderr: %r" % (what, node.stderr_text()))
            check(warning in logged, "%s: the warning in the log" % what)
        check("fLiteMode %d" % lite in logged, "%s: the log records fLiteMode %d" % (what, lite))
        node.stop()


if __name__ == "__main__":
    run_tests(globals())
