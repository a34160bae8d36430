#!/usr/bin/env python3
"""A wallet's first start. While it runs, a refused RPC call (-28) names the step the node is in
("Loading block index...", "Loading wallet...", the key pool's progress), each an init message
the log shows too; a node killed (-9) during the fill of its key pool comes back with the keys of
the chunks it wrote whole, all its own, its receiving keys following each other from the first;
and a run with -stopafterblockimport fills no pool, leaving that to the next start."""

import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, run_to_end, strip_timestamp, wait_until  # noqa: E402
from wallet_keys_test import key_index  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
INIT_MESSAGE = re.compile(r"^init message: (.*)$")
FILL_PROGRESS = re.compile(r"^Loading wallet\.\.\. \((\d+\.\d\d) %\)$")
# Keys enough that the kills below land inside the fill: it stays the one part of the start
# that takes a while.
KILL_POOL = 20000


def init_messages(node, since=0):
    return [m.group(1) for m in (INIT_MESSAGE.match(strip_timestamp(l)) for l in node.log_lines()[since:]) if m]


def warmup_status(node):
    """The message of a -28 answer, None once the node answers; an exception before it listens."""
    _, error = node.rpc_call("getblockcount", timeout=10)
    if error is None:
        return None
    check_equal(error["code"], -28, "the code of a refused call during the start: %r" % error)
    return error["message"]


class StatusPoller(threading.Thread):
    """Reads the warm-up status over RPC, again and again, until the node answers or stop is set;
    keeps each message that differs from the one before."""

    def __init__(self, node):
        super().__init__(daemon=True)
        self.node = node
        self.seen = []
        self.stop = threading.Event()

    def run(self):
        while not self.stop.is_set():
            try:
                status = warmup_status(self.node)
            except (OSError, ValueError):
                # Not listening yet, or no cookie yet.
                self.stop.wait(0.01)
                continue
            if status is None:
                return
            if not self.seen or self.seen[-1] != status:
                self.seen.append(status)


def test_a_refused_call_names_the_step_of_the_first_start(ctx):
    node = ctx.add_node()
    # The start reads its fee estimates right after the block index: from a pipe, it waits there
    # until the test writes to it, so the status of that moment can be read at leisure.
    fifo = os.path.join(node.chain_dir(), "fee_estimates.dat")
    os.makedirs(node.chain_dir(), exist_ok=True)
    os.mkfifo(fifo)
    node.start(QUIET + ["-keypool=5000"], wait=False)
    wait_until("the status while the block index is loaded", lambda: poll_status(node) == "Loading block index...",
               timeout=60)

    poller = StatusPoller(node)
    poller.start()
    # Nothing to read: the estimates count as damaged and are left out.
    with open(fifo, "wb"):
        pass
    os.unlink(fifo)
    node.wait_ready()
    poller.join(timeout=60)
    check(not poller.is_alive(), "the node answers once it is ready")
    messages = init_messages(node)

    # The order start-up gives, the fill's progress a tenth at a time.
    order = [m for m in messages if m in ("Loading block index...", "Loading wallet...")]
    check_equal(order, ["Loading block index...", "Loading wallet..."], "the start's own messages")
    progress = [float(m.group(1)) for m in map(FILL_PROGRESS.match, messages) if m]
    check(messages.index("Loading wallet...") < messages.index("Loading wallet... (%.2f %%)" % progress[0]),
          "the fill after the wallet's load: %r" % messages)
    check_equal([int(p) // 10 for p in progress], list(range(11)), "the tenths of the fill's progress %r" % progress)
    check_equal(progress[-1], 100.0, "the fill's last progress")
    # Every status a caller was told is an init message of this start, in the order the log has them.
    check(all(s == "RPC server started" or s in messages for s in poller.seen), "statuses %r, log %r" % (poller.seen, messages))
    told = [s for s in poller.seen if s != "RPC server started"]
    check_equal(told, [m for m in messages if m in told], "the statuses in the log's order")
    check_equal(node.rpc("getinfo")["keypoolsize"], 2 * 5000 - 1, "the pool after the default key was taken")
    node.stop()


def poll_status(node):
    try:
        return warmup_status(node)
    except (OSError, ValueError):
        return "not listening yet"


def receiving_keys(node, count):
    """The indexes of the next count receiving keys the node hands out."""
    return [key_index(node, node.rpc("getnewaddress"))[0] for _ in range(count)]


def test_kills_during_the_fill_leave_a_consistent_pool(ctx):
    node = ctx.add_node()
    killed_in_fill = 0
    for tenth in (1, 5, 9):
        since = len(node.log_lines())
        node.start(QUIET + ["-keypool=%d" % KILL_POOL], wait=False)
        node.wait_for_log(r"init message: Loading wallet\.\.\. \(%d\d\.\d\d %%\)$" % tenth)
        node.kill()
        lines = node.log_lines()[since:]
        if not any("keypool added" in l for l in lines):
            killed_in_fill += 1
    check(killed_in_fill > 0, "no kill landed inside a fill")

    node.start(QUIET + ["-keypool=50"])
    # A fill writes its keys a chunk at a time: the chunks a kill did not cut short are all there,
    # where a fill of one piece would have lost every key the kill came upon.
    check(node.rpc("getinfo")["keypoolsize"] > 2 * 50, "the keys of the killed fills were lost")
    # A first run that got past its fill wrote the default address, its first key.
    defaults = node.rpc("getaddressesbyaccount", [""])
    check(len(defaults) <= 1, "default addresses: %r" % defaults)
    if defaults:
        check_equal(key_index(node, defaults[0])[0], 0, "the default address's key index")
    first = len(defaults)
    # Every pool key is the wallet's, and the receiving keys follow each other from the first:
    # no key of a lost fill was skipped, none is handed out twice.
    check_equal(receiving_keys(node, 60), list(range(first, first + 60)), "the receiving keys' indexes")
    change = {node.rpc("getrawchangeaddress") for _ in range(60)}
    check_equal(len(change), 60, "distinct change addresses")
    check(all(node.rpc("validateaddress", [a])["ismine"] for a in change), "change keys are the wallet's")
    node.stop()

    # And again after a clean stop: the pool read back from the file.
    node.start(QUIET + ["-keypool=50"])
    check_equal(receiving_keys(node, 3), list(range(first + 60, first + 63)), "the indexes after a restart")
    node.stop()


def test_stop_after_block_import_fills_no_pool(ctx):
    node = ctx.add_node()
    lines = run_to_end(node, QUIET + ["-keypool=300"])
    check(not any("keypool added" in l for l in lines), "a key was made: %r" % [l for l in lines if "keypool" in l])
    check("Wallet: the key pool is not filled, as -stopafterblockimport stops the node after the import" in lines,
          "the log says why the pool stays empty")

    # It wrote the default address, the first receiving key; the next start fills the pool after it.
    node.start(QUIET + ["-keypool=300"])
    check_equal(node.rpc("getinfo")["keypoolsize"], 2 * 300, "the pool of the next start")
    defaults = node.rpc("getaddressesbyaccount", [""])
    check_equal(len(defaults), 1, "one default address")
    check_equal(key_index(node, defaults[0])[0], 0, "the default address's key index")
    check_equal(receiving_keys(node, 2), [1, 2], "the pool's first receiving keys")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
