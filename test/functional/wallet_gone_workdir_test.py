#!/usr/bin/env python3
"""A node started from a folder that is then removed, its data directory given whole or relative
to that folder: the wallet's encryption, its backups and the restart that follows work as
anywhere else, since nothing of the node asks for its working folder once the start has made its
folders whole."""

import os
import shutil
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402
from wallet_encrypt_kill_test import QUIET, OLD, encrypted, holders, imported_wallet, secret_needles  # noqa: E402
from walletutil import files_under  # noqa: E402


def start_in_gone_folder(ctx, node, relative=False):
    """Starts node from a folder of its own, removed once the node serves RPC. relative: its data
    directory and backups folder given from that folder, as ../<name> (later options win)."""
    folder = os.path.join(ctx.tmpdir, "workdir")
    os.mkdir(folder)
    extra = list(QUIET)
    if relative:
        backups = os.path.join(ctx.tmpdir, "b")
        os.makedirs(backups, exist_ok=True)
        extra += ["-datadir=" + os.path.relpath(node.datadir, folder),
                  "-walletbackupsdir=" + os.path.relpath(backups, folder)]
    wrapper = os.path.join(ctx.tmpdir, "veskd-in-workdir")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\ncd %s && exec %s \"$@\"\n" % (folder, ctx.veskd))
    os.chmod(wrapper, stat.S_IRWXU)
    real = ctx.veskd
    ctx.veskd = wrapper
    try:
        node.start(extra)
    finally:
        ctx.veskd = real
    os.rmdir(folder)
    cwd = os.readlink("/proc/%d/cwd" % node.process.pid)
    check(cwd.endswith(" (deleted)"), "the node works in the folder removed: %s" % cwd)


def encryption_backups_and_restart(ctx, relative):
    node, wifs = imported_wallet(ctx)
    needles = secret_needles(wifs)
    check(os.path.isabs(node.datadir), "the test's own data directory is whole")
    start_in_gone_folder(ctx, node, relative)
    plain_copy = os.path.join(ctx.tmpdir, "plain.dat")
    node.rpc("backupwallet", [plain_copy])
    check(holders([plain_copy], needles), "the plain wallet's copy holds its keys")
    node.rpc("encryptwallet", [OLD])
    # A successful encryption stops the node by itself.
    node.wait_exit()
    check_equal(holders([p for p in files_under(node.chain_dir()) if "backups" not in p], needles), {},
                "plain secrets in the chain folder after the encryption")

    start_in_gone_folder(ctx, node, relative)
    check(encrypted(node), "the wallet is encrypted after the restart")
    node.rpc("walletpassphrase", [OLD, 60])
    address = node.rpc("getnewaddress")
    check(node.rpc("validateaddress", [address])["ismine"], "a new address of the wallet")
    encrypted_copy = os.path.join(ctx.tmpdir, "encrypted.dat")
    node.rpc("backupwallet", [encrypted_copy])
    check_equal(holders([encrypted_copy], needles), {}, "plain secrets in the encrypted wallet's copy")
    node.stop()
    log = "\n".join(node.log_lines())
    check("current_path" not in log, "the log names the working folder's lookup: %s" %
          [l for l in node.log_lines() if "current_path" in l])
    check("fatal internal error" not in log, "the stop ended in a fatal error")
    if relative:
        copies = os.listdir(os.path.join(ctx.tmpdir, "b"))
        check(copies, "the start-up copies went to the backups folder given as ../b")


def test_encryption_backups_and_restart_with_the_working_folder_gone(ctx):
    encryption_backups_and_restart(ctx, relative=False)


def test_folders_given_relative_to_the_working_folder_that_is_gone(ctx):
    encryption_backups_and_restart(ctx, relative=True)


if __name__ == "__main__":
    run_tests(globals())
