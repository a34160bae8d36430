"""Every node runs the VPOS re-selection thread from the end of start-up and ends it at shutdown;
below the VPOS height it only polls."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, check_threads_ended, run_tests, strip_timestamp  # noqa: E402


def test_reselect_thread_lives_from_start_to_shutdown(ctx):
    node = ctx.add_node()
    node.start()
    node.wait_for_log(r"VPOS_Message:VPOSAutoReselectThread is -- started")
    node.stop()
    check_threads_ended(node)
    lines = [strip_timestamp(l) for l in node.log_lines()]
    check_equal(lines.count("VPOS_Message:VPOSAutoReselect -- terminated"), 1, "terminated lines")
    check(not any("timeout reselect masternode" in l for l in lines), "a timeout below the VPOS height")
    # Not a masternode: no producer thread was started.
    check(not any("VeskVposMiner is -- started" in l for l in lines), "a producer thread on a plain node")


if __name__ == "__main__":
    run_tests(globals())
