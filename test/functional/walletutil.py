"""Small helpers the wallet scripts share: amounts in zells, refused calls, coinbase addresses, the
program's temporary files, a folder without unnamed files and a wallet used as users use theirs."""

import os
import re
import shutil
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


def dumped_wifs(path):
    """The private keys (WIF texts) a dumpwallet file lists."""
    with open(path) as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


def make_used_wallet(ctx, passphrase=None, keys=300, pool=2000,
                     args=("-dnsseed=0", "-discover=0", "-listen=0"), new_node=None):
    """A stopped node whose wallet is used as a user's is: 110 blocks, the keys of another wallet's
    dump (its pool of `keys`) brought in by importwallet, its pool refilled; with a passphrase then
    encrypted and unlocked; its pool refilled to `pool` and locked (of 300 imported keys, a pool
    of 1,500 or 2,000 showed the faults of salvages of such files that 1,000 did not). Its file has older versions of records on unused
    page space, as every used wallet's has, which the small fixtures lack; a start then made its
    backup. The node and the WIF texts of the imported keys. With a passphrase, the backups
    folder holds only copies made after the encryption. new_node makes the wallet's node
    (another chain's), ctx.add_node by default."""
    args = list(args)
    other = ctx.add_node().start(args + ["-keypool=%d" % keys])
    dump = os.path.join(ctx.tmpdir, "used-wallet-source.dump")
    other.rpc("dumpwallet", [dump])
    other.stop()
    imported = dumped_wifs(dump)
    node = (new_node or ctx.add_node)().start(args)
    node.rpc("generate", [110])
    node.rpc("importwallet", [dump])
    os.remove(dump)
    node.rpc("keypoolrefill")
    if passphrase is not None:
        node.rpc("encryptwallet", [passphrase])
        node.wait_exit()
        # Its copies from before hold the keys in the clear.
        shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
        node.start(args)
        node.rpc("walletpassphrase", [passphrase, 600])
    node.rpc("keypoolrefill", [pool])
    if passphrase is not None:
        node.rpc("walletlock")
    node.stop()
    # A start's backup of the wallet as it is now, as every user's backups folder holds.
    node.start(args)
    node.stop()
    return node, imported


def files_under(folder):
    """Every file under folder, in every subfolder: where a search for secrets looks, so that no
    copy escapes it by its name or its place."""
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        found += [os.path.join(root, n) for n in sorted(names) if os.path.isfile(os.path.join(root, n))]
    return found
