#!/usr/bin/env python3
"""A start during which one listing of the block index's folder fails (a getdents64 failing with
EIO; strace's injection, on the node's calls on that folder) loses nothing of the index: the
listing that fails is an error of the open, never a shorter list, so the next start with a
working disk opens the database as it was, every block in it. The index's records are all in its
log, as after a first run, where a listing taken for complete would leave that log out."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402
from wallet_encrypt_kill_test import QUIET  # noqa: E402
from wallet_rebuild_fail_test import needs_strace, start_traced  # noqa: E402
from wallet_rebuild_unread_test import calls_of  # noqa: E402

BLOCKS = 20


def listings(ctx, source, name, when=None):
    """A start of a copy of source, its listings of blocks/index traced and, with when, the
    when-th failed: (node, whether it got ready, the listings made)."""
    datadir = os.path.join(ctx.tmpdir, name)
    shutil.copytree(source, datadir, symlinks=True)
    node = ctx.add_node(datadir=datadir)
    trace = datadir + ".trace"
    args = ["strace", "-f", "-o", trace, "-P", os.path.join(node.chain_dir(), "blocks", "index"), "-e", "trace=getdents64"]
    if when is not None:
        args += ["-e", "inject=getdents64:error=EIO:when=%d" % when]
    ready = start_traced(ctx, node, QUIET, args)
    return node, ready, calls_of(trace)


def test_a_failed_listing_of_the_block_index_costs_no_reindex(ctx):
    needs_strace()
    source = ctx.add_node().start(QUIET)
    source.rpc("generate", [BLOCKS])
    source.stop()
    node, ready, calls = listings(ctx, source.datadir, "untouched")
    check(ready, "the untouched start got ready")
    node.stop()
    check(calls, "the start lists the block index's folder")
    for when in range(1, len(calls) + 1):
        node, ready, calls = listings(ctx, source.datadir, "failed.%d" % when, when)
        what = "the listing call %d failed" % when
        check(any("INJECTED" in l for l in calls), "%s: a call was failed" % what)
        refusal = None
        if ready:
            check_equal(node.rpc("getblockcount"), BLOCKS, "%s: the blocks of the start that went on" % what)
            node.stop()
        else:
            refusal = node.stderr_text()
        node.start(QUIET, wait=False)
        line = node.wait_for_log(r"Done loading|Error: |Shutdown: done")
        if not line.endswith("Done loading"):
            node.wait_exit()
        check(line.endswith("Done loading"), "%s: the next plain start loads: %r" % (what, node.stderr_text()))
        node.wait_ready()
        check_equal(node.rpc("getblockcount"), BLOCKS, "%s: the blocks of the next plain start" % what)
        node.stop()
        if refusal is not None:
            check("I/O error" in refusal, "%s: the refusal names the I/O error: %r" % (what, refusal))


if __name__ == "__main__":
    run_tests(globals())
