"""Signals a daemon meets in ordinary use: a hang-up (a closed terminal, log rotation) reopens the
log and the node runs on, also in the middle of an import and from the first moment of its
start-up, and a reopen that fails is tried again at a later line; a broken pipe never ends it; and an interrupt during start-up ends the start with a
line on the error stream saying so."""

import datetime
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import (chain_state, check, check_equal, run_tests, run_to_end, strip_timestamp,  # noqa: E402
                            testblocks, wait_until)

BLOCKS = 3000


def test_hangup_during_an_import_goes_on(ctx):
    path = os.path.join(ctx.tmpdir, "blocks.dat")
    testblocks(ctx, "make", path, BLOCKS, 10)
    reference_node = ctx.add_node()
    run_to_end(reference_node, ["-loadblock=" + path])
    reference = chain_state(ctx, reference_node)

    node = ctx.add_node()
    node.start(["-loadblock=" + path, "-stopafterblockimport", "-logtimemicros=1"], wait=False)
    # The file is read whole before the first block connects: over a minute under a sanitizer.
    node.wait_for_log(r"Importing blocks: height \d+ of \d+$", timeout=300)
    for sig in (signal.SIGHUP, signal.SIGPIPE, signal.SIGHUP):
        node.process.send_signal(sig)
    # Still importing: the signals came in the middle of it.
    check(not any("Stopping after block import" in line for line in node.log_lines()),
          "the import was over before the signals; make the file longer")
    check_equal(node.wait_exit(timeout=300), 0, "exit code after a hang-up during the import")
    lines = [strip_timestamp(line) for line in node.log_lines()]
    check("Stopping after block import" in lines, "the import did not finish")
    check_equal(lines[-1], "Shutdown: done", "last log line")
    check_equal(chain_state(ctx, node), reference, "tip and unspent outputs after the import")

    # The import's progress: a line at most every second, with heights that grow, and no
    # acceptance line per block.
    stamped = [(datetime.datetime.strptime(line[:26], "%Y-%m-%d %H:%M:%S.%f"), m) for line in node.log_lines()
               for m in [re.search(r"Importing blocks: height (\d+) of (\d+)$", line)] if m]
    check(stamped, "no progress line during the import")
    heights = [int(m.group(1)) for _, m in stamped]
    check_equal(heights, sorted(set(heights)), "progress heights")
    check(all(int(m.group(1)) <= int(m.group(2)) for _, m in stamped), "a height beyond its total")
    # Counted over the whole import rather than line to line: a line's time stamp is taken when
    # it is written, which a busy machine delays by a few milliseconds either way.
    span = (stamped[-1][0] - stamped[0][0]).total_seconds()
    check(len(stamped) <= span + 2, "%d progress lines in %.1f s: more than one a second" % (len(stamped), span))
    check(not any("ProcessNewBlock : ACCEPTED" in line for line in lines), "a line per accepted block")


def test_hangup_reopens_a_moved_log(ctx):
    node = ctx.add_node()
    node.start(["-debug=rpc"])
    rotated = node.log_path() + ".1"
    os.rename(node.log_path(), rotated)
    node.process.send_signal(signal.SIGHUP)

    # The first line after the handler has run goes to a new file of the old name; a command
    # logs one (the signal is handled on some thread of its own, so the first may come before).
    # The file itself: the node's log_lines() goes on across a moved or cut file.
    def new_file():
        try:
            with open(node.log_path(), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def reopened():
        node.rpc("getblockcount")
        return "ThreadRPCServer method=getblockcount" in new_file()
    wait_until("a new debug.log after the hang-up", reopened, timeout=60)
    with open(rotated, errors="replace") as f:
        old = f.read()
    check("Done loading" in old, "the moved file lost its lines")
    check("Done loading" not in new_file(), "the new file is not a new one")
    check(node.is_running(), "the node ended on a hang-up")
    node.process.send_signal(signal.SIGPIPE)
    node.rpc("getblockcount")
    node.stop()
    check_equal(strip_timestamp(node.log_lines()[-1]), "Shutdown: done", "last line of the new log")


def test_a_reopen_that_fails_is_tried_again(ctx):
    # A file of the old name cannot be made while a folder holds the name: the log goes on in the
    # moved file, says so, and moves to a new file once the name is free, with no second hang-up.
    node = ctx.add_node()
    node.start(["-debug=rpc"])
    rotated = node.log_path() + ".1"
    os.rename(node.log_path(), rotated)
    os.mkdir(node.log_path())
    node.process.send_signal(signal.SIGHUP)

    def moved_file_says_so():
        node.rpc("getblockcount")
        with open(rotated, errors="replace") as f:
            return "Cannot reopen the debug log %s (Is a directory)" % node.log_path() in f.read()
    wait_until("the failed reopen told in the moved file", moved_file_says_so, timeout=60)
    os.rmdir(node.log_path())

    def reopened():
        node.rpc("getblockcount")
        if not os.path.isfile(node.log_path()):
            return False
        with open(node.log_path(), errors="replace") as f:
            return "ThreadRPCServer method=getblockcount" in f.read()
    wait_until("a new debug.log once the name is free", reopened, timeout=60)
    node.stop()
    check_equal(strip_timestamp(node.log_lines()[-1]), "Shutdown: done", "last line of the new log")


def umask_of(pid):
    """The process's umask as /proc shows it, or None once it has ended."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except OSError:
        return None
    return None


def test_hangups_from_the_first_moment_of_start_up_are_handled(ctx):
    node = ctx.add_node()
    # veskd's main sets umask 077 before it parses a single option: seen from outside, that
    # is the earliest moment the program itself runs. The hang-ups start there.
    old = os.umask(0o022)
    try:
        node.start(["-listen=0"], wait=False)
    finally:
        os.umask(old)
    pid = node.process.pid
    while umask_of(pid) == 0o022:
        pass
    sent = 0
    for _ in range(5):
        if node.process.poll() is not None:
            break
        node.process.send_signal(signal.SIGHUP)
        sent += 1
    # And more through the rest of the start-up.
    while node.process.poll() is None and not any("Done loading" in l for l in node.log_lines()):
        node.process.send_signal(signal.SIGHUP)
        sent += 1
        time.sleep(0.01)
    check(node.process.poll() is None, "the node ended on a hang-up during start-up (status %r, %d sent)" %
          (node.process.returncode, sent))
    node.wait_ready()
    check(node.rpc("getblockcount") >= 0, "the node answers after the hang-ups")
    node.stop()
    check_equal(strip_timestamp(node.log_lines()[-1]), "Shutdown: done", "last log line")


def test_interrupt_during_start_up_is_said(ctx):
    path = os.path.join(ctx.tmpdir, "blocks.dat")
    testblocks(ctx, "make", path, BLOCKS, 10)
    node = ctx.add_node()
    run_to_end(node, ["-loadblock=" + path])
    # The start-up check of every block at the highest level takes long enough to be interrupted.
    node.start(["-checkblocks=0", "-checklevel=4"], wait=False)
    node.wait_for_log(r"Verifying last \d+ blocks at level 4")
    node.process.send_signal(signal.SIGINT)
    code = node.wait_exit()
    check(code != 0, "an interrupted start ended with 0")
    check("Start-up interrupted" in node.stderr_text(), "error stream: %r" % node.stderr_text())


if __name__ == "__main__":
    run_tests(globals())
