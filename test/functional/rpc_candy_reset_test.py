"""resetcandyheight puts the candy tables the programs carry in place and restarts the candy threads."""

import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, check_threads_ended, run_tests, strip_timestamp  # noqa: E402


def thread_events(node, name):
    lines = [strip_timestamp(l) for l in node.log_lines()]
    return [l for l in lines if l in ("%s thread start" % name, "%s thread interrupt" % name)]


def carried_tables(ctx):
    """The members of the archive the build packed and embedded, by name below "height/"."""
    path = os.path.join(ctx.bindir, "candyarchive", "candy.zip")
    with zipfile.ZipFile(path) as archive:
        return {info.filename[len("height/"):]: archive.read(info) for info in archive.infolist()
                if info.filename.startswith("height/") and not info.filename.endswith("/")}


def test_reset_unpacks_the_archive_and_restarts_the_threads(ctx):
    carried = carried_tables(ctx)
    check("detail.dat" in carried and "all.dat" in carried, "archive members %r" % sorted(carried))

    node = ctx.add_node()
    node.start()
    node.wait_for_log(r"calculate-amount thread start")
    height = os.path.join(node.chain_dir(), "height")
    check(os.path.isdir(height), "no candy tables folder at start-up")
    # A table the carried ones do not have: the reset replaces the whole folder.
    stray = os.path.join(height, "12345.change")
    with open(stray, "wb") as f:
        f.write(b"\x01" * 48)
    with open(os.path.join(height, "all.dat"), "ab") as f:
        f.write(b"\x02" * 48)

    before = len(node.log_lines())
    check_equal(node.rpc("resetcandyheight"), True, "resetcandyheight")
    # The restarted threads log their start on their own time.
    for name in ("change", "calculate-amount"):
        node.wait_for_log(r"\b%s thread start$" % name, since=before)

    check(not os.path.exists(stray), "a table from before the reset survived it")
    for name, data in carried.items():
        with open(os.path.join(height, name), "rb") as f:
            check_equal(f.read(), data, "%s after the reset" % name)
    leftovers = [n for n in ("candy-reset", "height.old") if os.path.exists(os.path.join(node.chain_dir(), n))]
    check_equal(leftovers, [], "work folders of the reset")

    # Both threads ended and started again, each exactly once.
    for name in ("change", "calculate-amount"):
        check_equal(thread_events(node, name),
                    ["%s thread start" % name, "%s thread interrupt" % name, "%s thread start" % name],
                    "%s thread events" % name)

    # Parameters get the help text as the error; the node keeps serving.
    result, error = node.rpc_call("resetcandyheight", [1])
    check(result is None and error is not None and error["message"].startswith("resetcandyheight\n"),
          "resetcandyheight with a parameter answered %r %r" % (result, error))
    check(node.rpc("getblockcount") >= 0, "the node answers after the reset")

    node.stop()
    check_threads_ended(node)

    # The restored tables are what the next start verifies and loads.
    node.start()
    node.stop()
    check_threads_ended(node)


if __name__ == "__main__":
    run_tests(dict(globals()))
