#!/usr/bin/env python3
"""An encryption or a passphrase change whose rebuild of the wallet file fails, one killed whose
database log is then removed, and a file a failed rebuild left marked whose page is then damaged
(the start salvages it): the wallet never answers success, nor lets a copy be taken or keeps one,
while a secret it replaced lies in the clear in it. The rebuild's folder creation is made to
fail with ENOSPC (strace's injection, on the node's calls on that one path), and a small file
system (a tmpfs, when the test runs as root) leaves too little room. Every file the paths touch
(the wallet, the database log, the backups, the copies kept as found, a backupwallet copy) is
searched raw for the plain secrets."""

import os
import shutil
import stat
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, kill_sweep, logged, run_tests, skip_script, wait_until  # noqa: E402
from walletutil import files_under, rpc_error  # noqa: E402
from wallet_encrypt_kill_test import (INCORRECT, QUIET, OLD, NEW, encrypt, encrypted, holders, imported_wallet,  # noqa: E402
                                      moments_over_the_command, secret_needles, sweep_size, wallet_path)
from wallet_salvage_test import leaf_page_without, record_type, records_of, salvage_warning, text  # noqa: E402

ENCRYPTION_FAILED = -16
WALLET_ERROR = -4
NOT_CLEARED = "its keys are not yet cleared from its file"
STILL_HOLDS = "still holds secrets in the clear"
GONE_AND_MARKED = "is due for a rebuild and dated in a log that is gone"
TORN = "is damaged and has lost its master key, which its encrypted keys need"


def rebuild_folder(node):
    return os.path.join(node.chain_dir(), "wallet.dat.rebuild")


def strace_args(node, when):
    # Only the calls on the rebuild's folder are traced and counted.
    return ["strace", "-f", "-o", os.devnull, "-P", rebuild_folder(node), "-e", "trace=mkdir,mkdirat",
            "-e", "inject=mkdir,mkdirat:error=ENOSPC:when=%s" % when]


class FailingRebuilds:
    """strace attached to a running node: its when-th creation of the rebuild's folder on, each
    fails with ENOSPC, until detached."""

    def __init__(self, ctx, node, when):
        self.stderr = os.path.join(ctx.tmpdir, "strace.%d.stderr" % node.process.pid)
        with open(self.stderr, "w") as err:
            self.process = subprocess.Popen(strace_args(node, when) + ["-p", str(node.process.pid)],
                                            stdout=subprocess.DEVNULL, stderr=err)
        wait_until("strace attached", lambda: "attached" in open(self.stderr).read())

    def detach(self):
        self.process.terminate()
        self.process.wait()


# The program a node starts is the context's: a traced start swaps it for its wrapper only
# while it starts its own node, one at a time when starts run side by side.
_traced_start = threading.Lock()


def start_traced(ctx, node, args, strace):
    """Starts node through strace with the arguments strace (a list); waits for the start's end
    (ready or refused) and returns whether it got ready."""
    wrapper = os.path.join(ctx.tmpdir, "veskd-traced.%d" % node.index)
    with open(wrapper, "w") as f:
        # The leak checker of an address-sanitizer build cannot run in a process traced at its exit.
        f.write("#!/bin/sh\nASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" exec %s --seccomp-bpf %s \"$@\"\n"
                % (" ".join(strace), ctx.veskd))
    os.chmod(wrapper, stat.S_IRWXU)
    with _traced_start:
        real = ctx.veskd
        ctx.veskd = wrapper
        try:
            node.start(args, wait=False)
        finally:
            ctx.veskd = real
    line = node.wait_for_log(r"Done loading|Error: |Shutdown: done", timeout=120)
    if line.endswith("Done loading"):
        node.wait_ready()
        return True
    node.wait_exit()
    return False


def start_with_failing_rebuilds(ctx, node, args):
    """Starts node through strace, every creation of the rebuild's folder failing; whether it got ready."""
    return start_traced(ctx, node, args, strace_args(node, "1+"))


class SmallFileSystem:
    """A tmpfs of size mounted at a new folder of the test's (the test skips where it cannot
    mount one), unmounted at the end of the with block."""

    def __init__(self, ctx, name, size):
        if os.geteuid() != 0:
            skip_script("mounting a small file system needs root")
        self.path = os.path.join(ctx.tmpdir, name)
        os.mkdir(self.path)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", self.path], capture_output=True)
        if mounted.returncode != 0:
            skip_script("cannot mount a tmpfs: %s" % mounted.stderr.decode().strip())

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        # Lazily: the test still reads the node's log there.
        subprocess.run(["umount", "-l", self.path], check=True)


def leave_free(folder, nbytes):
    """Fills the file system of folder until about nbytes are left free; the ballast's path."""
    ballast = os.path.join(folder, "ballast")
    free = os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
    with open(ballast, "wb") as f:
        os.posix_fallocate(f.fileno(), 0, free - nbytes)
    return ballast


def needs_strace():
    if shutil.which("strace") is None:
        skip_script("strace is not installed")
    probe = subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True)
    if probe.returncode != 0:
        skip_script("strace cannot trace here: %s" % probe.stderr.decode().strip())


def every_copy(node):
    """Every file of the chain folder: the wallet, its log, the backups, the rebuild's folder, and
    every copy kept as found or left under a temporary name."""
    return files_under(node.chain_dir())


def copies_only(node):
    """What is a copy of the wallet: the backups and whatever was kept as found."""
    return [p for p in every_copy(node) if p != wallet_path(node) and os.sep + "database" + os.sep not in p]


def errors(node):
    return node.rpc("getinfo")["errors"]


def encrypt_with_its_rebuild_failing(ctx):
    """The imported wallet encrypted, its rebuild failing: the node, the secrets' needles and the
    (result, error) of encryptwallet."""
    needs_strace()
    node, wifs = imported_wallet(ctx)
    needles = secret_needles(wifs)
    node.start(QUIET)
    # The start's copy of the plain wallet, as any start before an encryption makes: the copies
    # looked at are those made after.
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"))
    failing = FailingRebuilds(ctx, node, 2)
    answer = node.rpc_call("encryptwallet", [OLD])
    failing.detach()
    # The fault is real: the file holds the plain keys the answer must speak of.
    check(holders([wallet_path(node)], needles), "the file holds plain keys after the failed rebuild")
    return node, needles, answer


def marked_file_with_plain_keys(ctx):
    """A stopped node whose encrypted wallet file still holds the plain keys and the rebuild's mark."""
    node, needles, (result, error) = encrypt_with_its_rebuild_failing(ctx)
    if error is None:
        # A program that answers success stops by itself.
        node.wait_exit()
    else:
        node.stop()
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
    return node, needles


def encrypted_with_its_rebuild_failed(ctx):
    """The imported wallet encrypted, its rebuild failed; the node running on. The secrets' needles."""
    node, needles, (result, error) = encrypt_with_its_rebuild_failing(ctx)
    check(error is not None, "encryptwallet with its rebuild failing answered %r" % result)
    code, message = error["code"], error["message"]
    check_equal(code, ENCRYPTION_FAILED, "encryptwallet's code with its rebuild failing: %s" % message)
    check(NOT_CLEARED in message and "Free space in" in message and "No space left on device" in message,
          "encryptwallet says the keys are not cleared, why and what to do: %r" % message)
    check(encrypted(node), "the wallet is encrypted in memory")
    return node, needles


def test_a_failed_rebuild_is_answered_warned_and_refuses_every_copy(ctx):
    node, needles = encrypted_with_its_rebuild_failed(ctx)
    check(STILL_HOLDS in errors(node), "getinfo's errors while the rebuild is due: %r" % errors(node))
    copy = os.path.join(ctx.tmpdir, "copy.dat")
    code, message = rpc_error(node, "backupwallet", [copy])
    check("rebuild failed" in message, "backupwallet refused with the reason: %r" % message)
    check(not os.path.exists(copy), "no backupwallet copy while the rebuild is due")
    # Once there is room, the command gets the rebuild through without a stop.
    check("is rebuilt" in node.rpc("encryptwallet", [OLD]), "encryptwallet again rebuilds the file")
    check_equal(errors(node), "", "getinfo's errors once rebuilt")
    node.rpc("backupwallet", [copy])
    check_equal(holders(every_copy(node) + [copy], needles), {}, "plain secrets once rebuilt")

    # A passphrase change whose rebuild fails: the new passphrase is in force, and the same warnings.
    failing = FailingRebuilds(ctx, node, 1)
    code, message = rpc_error(node, "walletpassphrasechange", [OLD, NEW])
    failing.detach()
    check_equal(code, WALLET_ERROR, "walletpassphrasechange's code with its rebuild failing: %s" % message)
    check("new passphrase is in force" in message and "Free space in" in message,
          "walletpassphrasechange says what holds: %r" % message)
    check(STILL_HOLDS in errors(node), "getinfo's errors after the failed change: %r" % errors(node))
    check("rebuild failed" in rpc_error(node, "backupwallet", [copy + ".2"])[1], "backupwallet refused after the change")
    check(not os.path.exists(copy + ".2"), "no copy after the change")
    node.rpc("walletpassphrase", [NEW, 5])
    node.rpc("walletlock")
    check_equal(node.rpc("walletpassphrasechange", [NEW, OLD]), None, "a change with room")
    check_equal(errors(node), "", "getinfo's errors after a change that rebuilt")
    node.stop()
    check_equal(holders(every_copy(node), needles), {}, "plain secrets after the stop")


def test_a_start_whose_rebuild_fails_warns_and_copies_nothing(ctx):
    node, needles = marked_file_with_plain_keys(ctx)
    check(start_with_failing_rebuilds(ctx, node, QUIET), "the start whose rebuild fails loads")
    check_equal(holders(copies_only(node), needles), {}, "plain secrets in a copy the start made")
    copy = os.path.join(ctx.tmpdir, "copy.dat")
    backup = node.rpc_call("backupwallet", [copy])[1]
    check(not os.path.exists(copy), "no backupwallet copy while the rebuild is due")
    check(backup is not None and "rebuild failed" in backup["message"], "backupwallet refused with the reason: %r" % backup)
    check(STILL_HOLDS in errors(node), "getinfo's errors at a start whose rebuild failed: %r" % errors(node))
    check(STILL_HOLDS in node.stderr_text(), "the start's warning on the error stream")
    node.stop()
    # -salvagewallet would keep the file as found.
    check(not start_with_failing_rebuilds(ctx, node, QUIET + ["-salvagewallet"]), "-salvagewallet refused")
    check("-salvagewallet keeps a copy" in node.stderr_text(), "the refusal says why: %r" % node.stderr_text())
    check_equal(holders(copies_only(node), needles), {}, "plain secrets in a copy -salvagewallet made")
    # A start with room rebuilds, then copies.
    node.start(QUIET)
    check_equal(errors(node), "", "getinfo's errors once a start rebuilt")
    node.rpc("backupwallet", [copy])
    node.stop()
    check(os.listdir(os.path.join(node.chain_dir(), "backups")), "the start with room made a backup")
    check_equal(holders(every_copy(node) + [copy], needles), {}, "plain secrets once rebuilt")


def test_a_damaged_marked_file_is_salvaged_into_no_copy_with_plain_keys(ctx):
    node, needles = marked_file_with_plain_keys(ctx)
    path = wallet_path(node)
    with open(path, "rb") as f:
        body = f.read()
    # A page of key dates: the check fails, the master key and the encrypted keys still read.
    at, page = leaf_page_without(body, [text(b"mkey")], text(b"keymeta"))
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(bytes(page))
    offset = len(node.log_lines())
    node.start(QUIET)
    moved, warning = salvage_warning(node, offset)
    check(encrypted(node), "the salvaged wallet is encrypted")
    errors_at_the_salvage = errors(node)
    node.stop()
    check_equal(holders(every_copy(node), needles), {},
                "plain secrets in the salvaged file, its log, the backups or the copy kept of the damaged file")
    check("not the file as it was" in warning, "the warning says the copy is not the file as found: %r" % warning)
    # The file was read, found damaged and salvaged: nothing is left to say of the disk or the mark.
    said = errors_at_the_salvage
    check("was damaged and has been rebuilt" in said and "Check the disk" not in said and "cannot be read" not in said,
          "getinfo's errors after the salvage name the damage alone: %r" % said)
    # Useful still: what an encrypted wallet needs, in a file the library reads.
    types = {record_type(k) for k in records_of(os.path.join(node.chain_dir(), moved))}
    check({"mkey", "ckey", "rebuilddue"} <= types, "the copy kept holds the encrypted wallet's records: %r" % types)


def test_a_rebuild_failed_by_an_io_error_names_it_and_not_the_space(ctx):
    source, needles = marked_file_with_plain_keys(ctx)
    # The start opens the environment's log more than once: the first open of it that fails the
    # rebuild is the case, each tried on a copy of the marked file.
    for when in range(1, 9):
        datadir = os.path.join(ctx.tmpdir, "log-open-%d" % when)
        shutil.copytree(source.datadir, datadir, symlinks=True)
        node = ctx.add_node(datadir=datadir)
        log = os.path.join(node.chain_dir(), "database", "log.0000000001")
        trace = ["strace", "-f", "-o", os.devnull, "-P", log, "-e", "trace=openat",
                 "-e", "inject=openat:error=EIO:when=%d" % when]
        ready = start_traced(ctx, node, QUIET, trace)
        said = errors(node) if ready else node.stderr_text()
        if ready:
            node.stop()
        if "rebuild failed" in said:
            break
    else:
        raise TestFailure("no failed open of the log failed the rebuild")
    check("Free space in" not in said and "Check the disk that holds" in said,
          "an I/O error's failed rebuild sends the user to the disk, not to free space: %r" % said)
    check_equal(holders(copies_only(node), needles), {}, "plain secrets in a copy the start made")
    # And the next start, the disk working, rebuilds.
    node.start(QUIET)
    check_equal(errors(node), "", "getinfo's errors once a start rebuilt")
    node.stop()
    check_equal(holders(every_copy(node), needles), {}, "plain secrets once rebuilt")


def test_a_nearly_full_file_system_keeps_the_plain_keys_out_of_every_copy(ctx):
    node, needles = marked_file_with_plain_keys(ctx)
    crowded = None
    with SmallFileSystem(ctx, "small", "256m") as small:
        try:
            datadir = os.path.join(small, "data")
            shutil.copytree(node.datadir, datadir, symlinks=True)
            # Room for about a wallet file more, as the reproduction had: less than the rebuild needs.
            leave_free(small, os.path.getsize(wallet_path(node)) + (200 << 10))
            crowded = ctx.add_node(datadir=datadir)
            crowded.start(QUIET, wait=False)
            line = crowded.wait_for_log(r"Done loading|Error: |Shutdown: done", timeout=120)
            check_equal(holders(copies_only(crowded), needles), {}, "plain secrets in a copy on the full file system")
            if line.endswith("Done loading"):
                crowded.wait_ready()
                check(STILL_HOLDS in errors(crowded), "getinfo's errors on a full file system")
                crowded.stop(expect_code=None)
            else:
                crowded.wait_exit()
            check(STILL_HOLDS in crowded.stderr_text(), "the start says the keys are not cleared: %r" % crowded.stderr_text())
        finally:
            if crowded is not None:
                crowded.kill()


def room_needed(node):
    # The free bytes a rebuild of the wallet file needs beside it: the file twice and 4 MiB.
    return 2 * os.path.getsize(wallet_path(node)) + (4 << 20)


def encrypt_with_room(node):
    node.rpc("encryptwallet", [OLD])
    node.wait_exit()
    node.start(QUIET)


# (command, what the wallet is before, params, what must still open after the refusal)
TOO_LITTLE_ROOM = [
    ("encryptwallet", None, [OLD], None),
    ("walletpassphrasechange", encrypt_with_room, [OLD, NEW], OLD),
]


def test_too_little_room_for_the_rebuild_refuses_before_the_commit(ctx):
    source, wifs = imported_wallet(ctx)
    needles = secret_needles(wifs)
    for command, before, params, opens in TOO_LITTLE_ROOM:
        node = None
        with SmallFileSystem(ctx, "small-" + command, "256m") as small:
            try:
                datadir = os.path.join(small, "data")
                shutil.copytree(source.datadir, datadir, symlinks=True)
                node = ctx.add_node(datadir=datadir)
                node.start(QUIET)
                if before:
                    before(node)
                # A megabyte short of what the rebuild needs: room enough for the node to go on.
                ballast = leave_free(small, room_needed(node) - (1 << 20))
                code, message = rpc_error(node, command, params)
                check("free space there and try again" in message,
                      "%s refused for the room: %d %r" % (command, code, message))
                check_equal(errors(node), "", "%s: getinfo's errors after a refusal before the commit" % command)
                if opens is None:
                    check(not encrypted(node), "%s: the wallet is still plain" % command)
                else:
                    check_equal(rpc_error(node, "walletpassphrase", [NEW, 5])[0], INCORRECT, "%s: the new passphrase" % command)
                    check_equal(node.rpc("walletpassphrase", [opens, 5]), None, "%s: the old passphrase opens" % command)
                    node.rpc("walletlock")
                # Nothing was committed: no rebuild is due, and a copy is made.
                node.rpc("backupwallet", [os.path.join(ctx.tmpdir, "copy-%s.dat" % command)])
                # The node's own floor for its blocks, far above the rebuild's room, may have
                # stopped it meanwhile.
                node.stop(expect_code=None)
                os.remove(ballast)
                node.start(QUIET)
                # The starts' copies of the wallet as it was, as any start before the command makes:
                # the copies looked at are those made after.
                shutil.rmtree(os.path.join(node.chain_dir(), "backups"))
                answer = node.rpc(command, params)
                if command == "encryptwallet":
                    check("encrypted" in answer, "encryptwallet once there is room: %r" % answer)
                    node.wait_exit()
                else:
                    node.stop()
                check_equal(holders(every_copy(node), needles), {}, "%s: plain secrets once done with room" % command)
            finally:
                if node is not None:
                    node.kill()


def test_a_killed_encryption_whose_log_is_gone_is_rebuilt_before_any_copy(ctx):
    source, wifs = imported_wallet(ctx)
    needles = secret_needles(wifs)

    moments = moments_over_the_command(ctx, source.datadir, QUIET, encrypt, lambda n: n.process.poll() is not None,
                                       sweep_size(ctx))
    gone_and_marked, torn = [], []

    def after(node, moment):
        what = "killed at %.3f s, its log removed" % moment
        # As after a crash, or the file copied alone to another machine.
        shutil.rmtree(os.path.join(node.chain_dir(), "database"), ignore_errors=True)
        shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
        node.start(QUIET, wait=False)
        if not node.wait_for_log(r"Done loading|Error: |Shutdown: done").endswith("Done loading"):
            # Pages of the uncommitted batch that reached the file before the kill, the master
            # key's not among them: without the log nothing can take them back. The start
            # refuses, names the loss and keeps the file; no copy is made of it.
            node.wait_exit()
            check(any(TORN in l for l in node.log_lines()[node.log_offset:]), "%s: the refusal names the lost master key"
                  % what)
            check_equal([p for p in copies_only(node) if os.path.basename(p).startswith("wallet") or
                         os.sep + "backups" + os.sep in p], [], "%s: copies of a file the start refused" % what)
            torn.append(moment)
            return
        node.wait_ready()
        if any(GONE_AND_MARKED in l for l in node.log_lines()[node.log_offset:]):
            gone_and_marked.append(moment)
        copy = os.path.join(os.path.dirname(node.datadir), "copy.%d.dat" % int(moment * 1000))
        node.rpc("backupwallet", [copy])
        now_encrypted = encrypted(node)
        node.stop()
        if now_encrypted:
            check_equal(holders(every_copy(node) + [copy], needles), {},
                        "%s: plain secrets in the file, a copy kept as found, the backups or a backupwallet copy" % what)
        os.remove(copy)

    killed = kill_sweep(ctx, source.datadir, QUIET, moments, after, name="gone", until=logged("Shutdown: done"),
                        during=encrypt)
    print("encryptwallet, log removed: %d kills, the mark found with the log gone at: %r, the batch torn at: %r"
          % (killed, gone_and_marked, torn))
    check(killed > 0, "no moment killed the encryption")
    if ctx.sanitizer == "none":
        check(gone_and_marked, "no kill left a marked file whose log was then gone")


if __name__ == "__main__":
    run_tests(globals())
