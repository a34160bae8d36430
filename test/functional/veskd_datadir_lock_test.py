"""Only one node at a time may use a data directory; a second one says at once that it waits for it."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_threads_ended, run_tests, strip_timestamp  # noqa: E402


def test_second_node_is_refused(ctx):
    first = ctx.add_node()
    first.start()
    second = ctx.add_node(datadir=first.datadir)
    start = time.monotonic()
    second.start(wait=False)
    # Said as the wait begins, while the second node still waits, not when it gives up.
    told = ("Warning: The data directory %s is in use by another Vesk Core process; waiting up to 10 seconds "
            "for it to be free.\n" % first.chain_dir())
    while told not in second.stderr_text() and second.is_running():
        time.sleep(0.05)
    check(second.is_running(), "the second node ended before it said the directory is in use: %r" % second.stderr_text())
    code = second.wait_exit(timeout=60)
    waited = time.monotonic() - start
    check(code != 0, "the second node exited with 0")
    check(waited >= 9.5, "the second node gave up after %.1f s, before the lock wait ended" % waited)
    err = second.stderr_text()
    check(err.startswith(told), "the wait is not the first word: %r" % err)
    check("Error: " in err and first.chain_dir() in err, "refusal does not name the directory: %r" % err)

    check(first.is_running(), "the first node stopped")
    versions = [l for l in first.log_lines() if strip_timestamp(l).startswith("Vesk Core version ")]
    check(len(versions) == 1, "the refused node wrote into the first node's log")
    first.stop()
    check_threads_ended(first)


def test_other_chain_may_share_the_base_directory(ctx):
    regtest = ctx.add_node()
    regtest.start()
    testnet = ctx.add_node(datadir=regtest.datadir, chain="test")
    testnet.start()
    testnet.stop()
    regtest.stop()
    check_threads_ended(regtest)
    check_threads_ended(testnet)


if __name__ == "__main__":
    run_tests(globals())
