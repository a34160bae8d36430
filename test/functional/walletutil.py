"""Small helpers the wallet scripts share: amounts in zells, refused calls, coinbase addresses, the
program's temporary files and a folder without unnamed files."""

import os
import re
import subprocess

from test_framework import check, check_equal

# The names of the files the program writes before they take their own.
TEMPORARY = re.compile(r"^vesk-tmp-[0-9a-f]{16}-.+$")

ZELLS = 100000000


def zells(value):
    return int(round(value * ZELLS))


def rpc_error(node, method, params):
    """The code and message of a call that must fail."""
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s%r succeeded with %r" % (method, tuple(params), result))
    return error["code"], error["message"]


def expect_error(node, method, params, code, message):
    check_equal(rpc_error(node, method, params), (code, message), "%s%r" % (method, tuple(params)))


def coinbase_address(node, block_hash):
    """The one address the block's coinbase pays."""
    txid = node.rpc("getblock", [block_hash])["tx"][0]
    addresses = node.rpc("getrawtransaction", [txid, 1])["vout"][0]["scriptPubKey"]["addresses"]
    check_equal(len(addresses), 1, "addresses of the coinbase output")
    return addresses[0]


def temporaries(folder):
    """The names of the program's temporary files in the folder."""
    return sorted(n for n in os.listdir(folder) if TEMPORARY.match(n))


class VfatFolder:
    """A vfat file system, which has neither unnamed files nor hard links (where users keep
    backups: sticks, cards): a loop mount, else the image through FUSE (fusefat). path is None where
    neither can be made: not root, no mkfs.vfat, no vfat in the kernel and no FUSE."""

    def __init__(self, tmpdir):
        self.path = None
        self._unmount = None
        if os.geteuid() != 0:
            return
        image, mount = os.path.join(tmpdir, "vfat.img"), os.path.join(tmpdir, "vfat")
        os.makedirs(mount)
        with open(image, "wb") as f:
            f.truncate(64 << 20)

        def run(*command):
            try:
                return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
            except OSError:
                return False

        if not run("mkfs.vfat", image):
            return
        if run("mount", "-o", "loop", image, mount):
            self._unmount = ["umount", mount]
        elif os.access("/dev/fuse", os.R_OK | os.W_OK) and run("fusefat", "-o", "rw+", image, mount):
            self._unmount = ["fusermount", "-u", mount]
        else:
            return
        try:
            os.close(os.open(mount, os.O_TMPFILE | os.O_WRONLY, 0o600))
        except OSError:
            self.path = mount

    def close(self):
        if self._unmount:
            subprocess.run(self._unmount, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._unmount = None


def files_under(folder):
    """Every file under folder, in every subfolder: where a search for secrets looks, so that no
    copy escapes it by its name or its place."""
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        found += [os.path.join(root, n) for n in sorted(names) if os.path.isfile(os.path.join(root, n))]
    return found
