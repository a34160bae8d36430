#!/usr/bin/env python3
"""The wallet's log folder on a full disk: a key-pool top-up that runs out of room ends the start,
or the running node, with a clear line and a clean exit, not a crash or a hang; given room again
(the folder copied to a normal disk), the wallet opens, every key it handed out before is still
its own and none of them is handed out again.

Needs root for a 1 MiB tmpfs mounted as the wallet's "database" folder (the wallet file itself
must stay a plain name inside the data directory); skipped with the reason otherwise."""

import http.client
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests, skip_script  # noqa: E402
from wallet_keys_test import coinbase_address  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=20"]
VERIFY = shutil.which("db5.3_verify")
# Far more keys than 1 MiB of the library's log can hold (each writes its pool entry, public key
# and chain counter).
LARGE_POOL = 20000
# A start that stops on the full disk leaves the database library's environment unclosed: its
# blocks are the library's, excused for that start only, and without the checker's list of what it
# excused, which would stand among the node's own lines on stderr.
FULL_DISK_ENV = dict(os.environ, LSAN_OPTIONS="print_suppressions=0:suppressions=" + os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "sanitizer", "lsan_fulldisk.supp"))


def mount_small_tmpfs(path):
    """Mounts a 1 MiB tmpfs at path; None when it worked, else why not."""
    if os.geteuid() != 0:
        return "not root: a tmpfs needs mount rights"
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", path], capture_output=True, text=True)
    if r.returncode != 0:
        return "mount refused: %s" % (r.stderr.strip() or r.returncode)
    return None


def unmount(path):
    subprocess.run(["umount", path], check=True, capture_output=True)


def test_a_top_up_on_a_full_disk_stops_cleanly_and_loses_no_key(ctx):
    node = ctx.add_node()
    node.start(QUIET)
    handed_out = [coinbase_address(node, block) for block in node.rpc("generate", [5])]
    node.stop()

    logdir = os.path.join(node.chain_dir(), "database")
    os.makedirs(logdir, exist_ok=True)
    why = mount_small_tmpfs(logdir)
    if why:
        skip_script(why)
    saved = os.path.join(ctx.tmpdir, "database.saved")
    try:
        node.start(QUIET + ["-keypool=%d" % LARGE_POOL], wait=False, env=FULL_DISK_ENV)
        code = node.wait_exit(timeout=300)
        err = node.stderr_text().strip().splitlines()
        check_equal(code, 1, "exit code of a start whose top-up ran out of room")
        check(err and all("Error" in line for line in err), "a clear error on stderr: %r" % err)
        check(any("key pool" in line for line in err), "the error names the key pool: %r" % err)
        check(not any("Assertion" in line or "terminate" in line for line in err), "a crash: %r" % err)
        lines = node.log_lines()[node.log_offset:]
        check(any("No space left on device" in line or "ENOSPC" in line for line in lines) or
              any("No space left on device" in line for line in open(os.path.join(node.chain_dir(), "db.log"), errors="replace")),
              "the log says the disk is full")
        # What the library wrote before the disk was full stays for the next start.
        shutil.copytree(logdir, saved)
    finally:
        unmount(logdir)
    os.rmdir(logdir)
    shutil.copytree(saved, logdir)

    node.start(QUIET)
    for address in handed_out:
        check(node.rpc("validateaddress", [address])["ismine"] is True, "%s is no longer the wallet's" % address)
    (block,) = node.rpc("generate", [1])
    check(coinbase_address(node, block) not in handed_out, "a key handed out before came again")
    node.stop()
    if VERIFY:
        r = subprocess.run([VERIFY, os.path.join(node.chain_dir(), "wallet.dat")], capture_output=True, timeout=60)
        check_equal(r.returncode, 0, "db5.3_verify: %s" % r.stderr.decode(errors="replace"))


def test_top_ups_of_a_running_node_on_a_full_disk(ctx):
    node = ctx.add_node()
    logdir = os.path.join(node.chain_dir(), "database")
    os.makedirs(logdir)
    why = mount_small_tmpfs(logdir)
    if why:
        skip_script(why)
    saved = os.path.join(ctx.tmpdir, "database.saved")
    handed_out = []
    try:
        node.start(QUIET)
        # Each block takes a key from the pool and tops it up by one: the log grows until the
        # disk is full.
        error = None
        for _ in range(200):
            try:
                result, error = node.rpc_call("generate", [20])
                if error is not None:
                    break
                handed_out += [coinbase_address(node, block) for block in result]
            except (OSError, http.client.HTTPException, TestFailure) as e:
                # The node stopped in the middle of the call.
                error = e
                break
        check(error is not None, "the disk never ran full")
        # It stops by itself, saying why, rather than hand out keys it cannot record.
        check_equal(node.wait_exit(), 1, "exit code once the wallet file could not be written")
        err = node.stderr_text()
        check("Error: the wallet file wallet.dat cannot be written (No space left on device); the node stops." in err,
              "the reason on stderr: %r" % err)
        check_equal(node.log_lines()[-1][20:], "Shutdown: done", "the last log line")
        shutil.copytree(logdir, saved)
    finally:
        if node.is_running():
            node.kill()
        unmount(logdir)
    os.rmdir(logdir)
    shutil.copytree(saved, logdir)

    node.start(QUIET)
    for address in handed_out:
        check(node.rpc("validateaddress", [address])["ismine"] is True, "%s is no longer the wallet's" % address)
    more = [coinbase_address(node, block) for block in node.rpc("generate", [5])]
    check(not set(more) & set(handed_out), "a key handed out before came again")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
