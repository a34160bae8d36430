"""A regtest node starts on an empty data directory and stops cleanly."""

import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from mining_blocks_test import KEY as MINING_KEY, QUIET, start as start_mining_node  # noqa: E402
from test_framework import check, check_equal, check_threads_ended, run_tests, strip_timestamp  # noqa: E402


def test_start_and_stop(ctx):
    node = ctx.add_node()
    check_equal(sorted(os.listdir(node.datadir)), ["vesk.conf"], "files before the start")
    node.start()
    first = strip_timestamp(node.log_lines()[0])
    check(re.match(r"^Vesk Core version v\d+\.\d+\.\d+\S* \(.+\)$", first), "first log line %r" % first)
    check(os.path.exists(os.path.join(node.chain_dir(), ".lock")), "no .lock in the chain directory")
    node.wait_for_log(r"scheduler thread start")
    # Our networks have no seeds yet: the log says how to find peers.
    node.wait_for_log(re.escape("This network has no seed nodes: name peers with -addnode=<ip> or -connect=<ip>"))
    node.stop(signal.SIGTERM)
    check_threads_ended(node)
    check(any(strip_timestamp(l) == "scheduler thread interrupt" for l in node.log_lines()),
          "the scheduler thread was not interrupted")
    # A first start and an ordinary stop are nothing to worry about: no warning, no error.
    alarming = [l for l in node.log_lines() if re.search(r"(?i)\b(warning|error)\b", l)]
    check_equal(alarming, [], "warnings and errors in the log of a first start and a stop")


def test_interrupt_and_restart(ctx):
    node = ctx.add_node()
    node.start()
    node.stop(signal.SIGINT)
    check_threads_ended(node)
    # The lock went with the process: the next start on the directory works, and appends.
    node.start()
    node.stop()
    versions = [l for l in node.log_lines() if strip_timestamp(l).startswith("Vesk Core version ")]
    check_equal(len(versions), 2, "version lines after two runs")
    check_threads_ended(node)


def test_log_options(ctx):
    node = ctx.add_node()
    node.start(["-logtimestamps=0", "-logthreadnames=1"])
    node.stop()
    lines = node.log_lines()
    check(re.match(r"^ {0,16}\S* \| Vesk Core version ", lines[0]) is not None, "first line %r" % lines[0])
    check(any(re.match(r"^ *vesk-scheduler \| scheduler thread start$", l) for l in lines),
          "the scheduler thread is not named in the log")

    quiet = ctx.add_node()
    quiet.start(["-printtodebuglog=0"], wait=False)
    # Without a log file there is no readiness line to wait for; an answer over RPC stands in.
    quiet.wait_rpc_ready()
    quiet.stop()
    check(not os.path.exists(quiet.log_path()), "debug.log written with -printtodebuglog=0")


def test_a_start_on_a_log_past_twice_its_limit_is_followed_across_the_cut(ctx):
    """The node's first line cuts a log of over twice -logsize to its newest part in place: the
    lines of this start are still found after those of the earlier runs, none read twice."""
    node = ctx.add_node()
    node.start()
    node.stop()
    earlier = node.log_lines()
    filler = ["2026-01-01 00:00:00 an earlier run's line %07d %s" % (i, "x" * 60) for i in range(30000)]
    with open(node.log_path(), "a") as f:
        f.write("\n".join(filler) + "\n")
    check(os.path.getsize(node.log_path()) > 2 * 1048576, "the log is not past twice the limit")
    node.start(["-logsize=1048576"])
    check(os.path.getsize(node.log_path()) < 2 * 1048576, "the node did not cut its log")
    node.stop()
    lines = node.log_lines()
    check_equal(lines[:len(earlier) + len(filler)], earlier + filler, "the lines read before the cut")
    this_run = [strip_timestamp(l) for l in lines[len(earlier) + len(filler):]]
    check_equal(this_run[-1], "Shutdown: done", "last line of this start")
    check_equal(sum(1 for l in this_run if l.startswith("Vesk Core version ")), 1, "version lines of this start")


def test_script_check_threads(ctx):
    # (options, expected count or None when it depends on the machine's cores)
    cases = [
        (["-par=3"], 3),
        (["-par=1"], 1),
        (["-par=100"], 16),
        (["-par=-10000"], 1),
        ([], None),
    ]
    for options, expected in cases:
        node = ctx.add_node()
        node.start(options)
        node.stop()
        check_threads_ended(node)
        lines = [strip_timestamp(l) for l in node.log_lines()]
        used = [re.match(r"^Using (\d+) threads for script verification$", l) for l in lines]
        counts = [int(m.group(1)) for m in used if m]
        check_equal(len(counts), 1, "script verification lines with %s" % options)
        count = counts[0]
        if expected is None:
            check(1 <= count <= 16, "default script-check thread count %d" % count)
        else:
            check_equal(count, expected, "script-check threads with %s" % options)
        # The connecting thread is the last verifier: count - 1 workers, each ended at shutdown.
        starts = [l for l in lines if re.match(r"^scriptch thread start$", l)]
        ends = [l for l in lines if re.match(r"^scriptch thread interrupt$", l)]
        check_equal(len(starts), count - 1, "script-check workers started with %s" % options)
        check_equal(len(ends), count - 1, "script-check workers interrupted with %s" % options)


def test_mixing_settings_are_logged_as_taken(ctx):
    # (options, rounds, amount): out-of-range values are logged as the client took them.
    cases = [
        ([], 2, 1000),
        (["-quelmixrounds=50", "-quelmixamount=1"], 16, 2),
        (["-liquidityprovider=1"], 99999, 999999),
    ]
    for options, rounds, amount in cases:
        node = ctx.add_node()
        node.start(options)
        node.stop()
        lines = [strip_timestamp(l) for l in node.log_lines()]
        check_equal([l for l in lines if l.startswith("Quelmix rounds ")], ["Quelmix rounds %d" % rounds],
                    "rounds logged with %s" % options)
        check_equal([l for l in lines if l.startswith("Quelmix amount ")], ["Quelmix amount %d" % amount],
                    "amount logged with %s" % options)


def test_an_empty_required_answer_refuses_the_start_before_any_work(ctx):
    cases = [
        ("PoolSpentLookup.spender", "Error: Missing required answer: PoolSpentLookup.spender"),
        ("NoSuchTable.entry", "Error: -testemptyanswer: no answer NoSuchTable.entry"),
    ]
    for entry, expected in cases:
        node = ctx.add_node()
        node.start(["-testemptyanswer=" + entry], wait=False)
        check_equal(node.wait_exit(), 1, "exit code with %s empty" % entry)
        check_equal(node.stderr_text().strip().splitlines(), [expected], "the refusal with %s empty" % entry)
        check_threads_ended(node)
        # Refused right after the wiring: no server, database, import, peer or miner thread ran.
        lines = [strip_timestamp(l) for l in node.log_lines()]
        started = sorted({m.group(1) for m in (re.match(r"^(\S+) thread start$", l) for l in lines) if m})
        check(set(started) <= {"scheduler", "scriptch"}, "threads started before the refusal: %r" % started)
        check(not os.path.exists(os.path.join(node.chain_dir(), "chainstate")), "the chain state was opened")
        check(not os.path.exists(os.path.join(node.chain_dir(), "wallet.dat")), "the wallet was opened")
    # Only for the regression-test chain: elsewhere the option refuses the start itself.
    node = ctx.add_node(chain="test")
    node.start(["-testemptyanswer=PoolSpentLookup.spender"], wait=False)
    check_equal(node.wait_exit(), 1, "exit code on the test chain")
    check_equal(node.stderr_text().strip().splitlines(),
                ["Error: -testemptyanswer is only for the regression-test chain"], "the refusal on the test chain")


def test_acceptnonstdtxn_decides_what_the_pool_takes(ctx):
    # A regtest node's default is to take them; the option at 0 holds it to the standard rules.
    node, builder = start_mining_node(ctx)
    coinbases = [node.rpc("getblock", [h])["tx"][0] for h in builder.mine(103)[:3]]
    other = TestKey(0x5eee)
    for option, coinbase, refusal in (([], coinbases[0], None), (["-acceptnonstdtxn=1"], coinbases[1], None),
                                      (["-acceptnonstdtxn=0"], coinbases[2], "64: dust")):
        node.stop()
        node.start(QUIET + option)
        value = int(round(node.rpc("gettxout", [coinbase, 0])["value"] * 1e8))
        # An output below the dust threshold is valid but not standard.
        raw = node.rpc("createrawtransaction", [[{"txid": coinbase, "vout": 0}],
                                                {MINING_KEY.address: (value - 100000 - 1000) / 1e8,
                                                 other.address: 1000 / 1e8}])
        signed = node.rpc("signrawtransaction", [raw, [], [MINING_KEY.wif]])
        check(signed["complete"], "the spend of %s is signed" % coinbase)
        txid = node.rpc("decoderawtransaction", [signed["hex"]])["txid"]
        result, error = node.rpc_call("sendrawtransaction", [signed["hex"]])
        what = "a dust output offered with %r" % option
        if refusal is None:
            check(error is None, "%s is refused: %r" % (what, error))
            check(txid in node.rpc("getrawmempool"), "%s is not pooled" % what)
        else:
            check(error is not None, "%s is taken: %r" % (what, result))
            check_equal((error["code"], error["message"]), (-26, refusal), what)
            check(txid not in node.rpc("getrawmempool"), "%s is pooled" % what)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
