#!/usr/bin/env python3
"""A start on a full disk is refused with the reason in its message: the debug log is on that
disk too, and may hold nothing of it."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, run_tests  # noqa: E402
from wallet_encrypt_kill_test import QUIET  # noqa: E402
from wallet_rebuild_fail_test import SmallFileSystem, leave_free  # noqa: E402

FULL = "No space left on device"


def test_a_start_on_a_full_disk_says_why_it_stops(ctx):
    source = ctx.add_node().start(QUIET)
    source.stop()
    # A used data directory and a new one: the new one's log is empty.
    for name, fill in (("used", lambda d: shutil.copytree(source.datadir, d, symlinks=True)), ("new", os.mkdir)):
        with SmallFileSystem(ctx, "small-" + name, "64m") as small:
            datadir = os.path.join(small, "data")
            fill(datadir)
            node = ctx.add_node(datadir=datadir)
            leave_free(small, 0)
            node.start(QUIET + ["-server"], wait=False)
            try:
                code = node.wait_exit()
            finally:
                node.kill()
            err = node.stderr_text()
            check(code != 0, "%s: the start on a full disk exits with %r" % (name, code))
            errors = [l for l in err.splitlines() if l.startswith("Error: ")]
            check(errors and all(FULL in l for l in errors),
                  "%s: every error of the start on a full disk names the full disk: %r" % (name, err))


if __name__ == "__main__":
    run_tests(globals())
