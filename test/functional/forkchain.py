"""The fork-era regtest chain for functional tests: vesk-chaingen writes it, veskd imports it once
(-loadblock, -stopafterblockimport), and the finished data directory is kept under the build tree,
keyed by the hash of the generator's output; every test that asks gets a fresh copy.

Cache layout, in <build>/forkchain-cache/:
    gen-<hash of the generator, its arguments and the keys>/   chain.dat, chain.json, chain.sha256
    data-<hash of chain.dat>/                                   the data directory after the import
Either is rebuilt when missing, so a fresh clone works and a second run only copies.
A longer chain of the same generator may be prepared on a shorter one (asset_chain): its data
directory starts as a copy of the shorter one's, and only the blocks past that tip are imported.

A sanitizer build's tests use the release build's generator and veskd for the import when
VESK_RELEASE_BINDIR names that build's src folder (scripts/test.sh sets it): importing 825,000
blocks under a sanitizer takes far longer than the test's time allows. Without it they are
skipped, with that reason printed."""

import errno
import fcntl
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from blockbuilder import TestKey
from test_framework import TestFailure, check, check_equal, reserve_port

FORK_HEIGHT = 807085
FORK_BLOCK_AMOUNT = 2100000000000000
PROTOCOL_V1_HEIGHT = 809220
# The locked outputs sit in the first protocol-v1 block; the shortest version-102 lock (16129
# blocks) unlocks one block after the tip, so a test sees the same output refused and accepted.
SHORTEST_V102_LOCK = 16129
# The block after the locks funds the application admin; the next registers an application and
# issues an asset.
APP_HEIGHT = PROTOCOL_V1_HEIGHT + 2
TIP_HEIGHT = PROTOCOL_V1_HEIGHT + SHORTEST_V102_LOCK - 1
IMPORT_TIMEOUT = 900
LONG_CHAIN_START_TIMEOUT = 300
# What a node's wallet keeps in the chain's data directory.
WALLET_FILES = ("wallet.dat", "database", "db.log")
GENERATE_TIMEOUT = 600
# The VPOS-era chain: the same chain taken on past the VPOS start height. From the payee-recording
# height on its coinbases pay the test masternodes in turn; its first VPOS blocks are signed by
# the producers the selection names, over two loops. The block after its tip is the first a
# network of nodes that import it makes: its height is a multiple of the loop length, so every
# node selects the next loop as it connects that block.
VPOS_HEIGHT = 1092826
PAYEE_START_HEIGHT = 1088804
VPOS_LOOP_LENGTH = 9
VPOS_TIP_HEIGHT = VPOS_HEIGHT + 16
# The asset chain: the same chain taken on to the last height whose application burn is 0, so the
# block after its tip is the first where an issue burns coins (and is allowed). It is imported
# as the default chain's data directory plus the blocks past that chain's tip.
BURN_START_HEIGHT = 943809
# Prune mode at its smallest target; it keeps no transaction index.
PRUNE_ARGS = ["-prune=945", "-txindex=0"]
ASSET_TIP_HEIGHT = BURN_START_HEIGHT - 1

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS_FILE = os.path.join(HERE, "..", "..", "src", "test", "data", "forkchain_keys.txt")


def database_file_number(name):
    try:
        return int(name.split(".")[0])
    except ValueError:
        return None


def link_datadir(source, target, skip=()):
    """A node's own copy of a prepared regtest folder (source) at target, sharing the files no node
    writes again: the database tables and every block and undo file but the newest of each (a node
    appends to those) are hard links, the rest are copies. Eight full copies of the fork-era chain
    would take gigabytes.

    A table numbered above its database's newest log is copied: a close that comes while a memory
    table is being written out leaves that table behind, unlisted, and the next open replays the
    log into a new table of the same number, overwriting the file in place (through a link, every
    copy's, while the other nodes read it). Names in skip are left out of source's top folder; where
    the two folders are on different file systems every file is copied."""
    newest = {}
    for name in os.listdir(os.path.join(source, "blocks")):
        m = re.match(r"^(blk|rev)(\d+)\.dat$", name)
        if m:
            newest[m.group(1)] = max(newest.get(m.group(1), ""), m.group(2))
    for folder, folders, names in os.walk(source):
        if folder == source:
            folders[:] = [n for n in folders if n not in skip]
            names = [n for n in names if n not in skip]
        out = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(out, exist_ok=True)
        logs = [database_file_number(n) for n in names if n.endswith(".log")]
        newest_log = max([n for n in logs if n is not None], default=0)
        for name in names:
            if name in ("debug.log", "LOCK") or (name.endswith(".log") and folder == source):
                continue
            m = re.match(r"^(blk|rev)(\d+)\.dat$", name)
            number = database_file_number(name)
            table = name.endswith(".ldb") and number is not None and number < newest_log
            if table or (m and m.group(2) != newest[m.group(1)]):
                try:
                    os.link(os.path.join(folder, name), os.path.join(out, name))
                    continue
                except OSError as e:
                    if e.errno != errno.EXDEV:
                        raise
            shutil.copy2(os.path.join(folder, name), os.path.join(out, name))


class Skipped(Exception):
    """The fork-era chain cannot be prepared in this build; the reason is the message."""


def read_test_keys():
    """{"masternode": [TestKey, ...], "lockholder": [TestKey], "appadmin": [TestKey]} from the keys file."""
    keys = {}
    with open(KEYS_FILE) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            keys.setdefault(words[0], []).append(TestKey(int(words[1], 16)))
    return keys


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def tools_bindir(ctx):
    """The src folder whose vesk-chaingen and veskd prepare the chain."""
    release = os.environ.get("VESK_RELEASE_BINDIR")
    if release:
        release = os.path.abspath(release)
        for tool in (os.path.join(release, "vesk-chaingen"), os.path.join(release, "daemon", "veskd")):
            check(os.access(tool, os.X_OK), "VESK_RELEASE_BINDIR: no %s" % tool)
        return release
    if getattr(ctx, "sanitizer", "none") != "none":
        raise Skipped("a %s-sanitizer build imports the fork-era chain only with VESK_RELEASE_BINDIR set "
                      "(the release build's src folder): the import under the sanitizer is too slow" % ctx.sanitizer)
    return ctx.bindir


class ForkChain:
    """The prepared chain: its description (chain.json), block file and data directory."""

    def __init__(self, ctx, tip=TIP_HEIGHT, import_timeout=IMPORT_TIMEOUT, base=None, pruned=False):
        """base: a prepared shorter chain of the same generator; this one's data directory is a
        copy of base's with only the blocks past base's tip imported. pruned: the data directory
        of a node in prune mode (no transaction index), imported on its own: a data directory
        made with the index cannot change to prune mode without a rebuild of the whole chain."""
        bindir = tools_bindir(ctx)
        self.generator = os.path.join(bindir, "vesk-chaingen")
        self.veskd = os.path.join(bindir, "daemon", "veskd")
        check(os.access(self.generator, os.X_OK), "no vesk-chaingen under %s" % bindir)
        self.cache = os.path.join(os.path.dirname(bindir), "forkchain-cache")
        os.makedirs(self.cache, exist_ok=True)
        self.tip = tip
        self.base = base
        self.pruned = pruned
        check(not (pruned and base), "a pruned data directory is imported whole, not on a base")
        self.import_timeout = import_timeout
        self.timings = {}
        self.generated = False
        # One preparation of a chain at a time; the scripts of a parallel run wait for the first.
        # Each chain has its own lock, so the scripts of a prepared chain never wait behind the
        # preparation of a longer one.
        self.tmp_prefix = "tmp-%d-" % tip
        with open(os.path.join(self.cache, ".lock-%d" % tip), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            # Only finished work carries its final name; a stopped preparation leaves tmp-<tip>-*.
            for name in os.listdir(self.cache):
                if name.startswith(self.tmp_prefix):
                    shutil.rmtree(os.path.join(self.cache, name), ignore_errors=True)
            self._prepare_file()
            self._prepare_datadir()
        with open(self.manifest_path) as f:
            self.manifest = json.load(f)

    def generator_key(self):
        h = hashlib.sha256()
        h.update(open(self.generator, "rb").read())
        h.update(("%d\n" % self.tip).encode())
        h.update(open(KEYS_FILE, "rb").read())
        return h.hexdigest()[:16]

    def generate(self, path):
        """Runs the generator into path; answers its description text."""
        start = time.monotonic()
        try:
            p = subprocess.run([self.generator, path, str(self.tip), KEYS_FILE], capture_output=True, text=True,
                               timeout=GENERATE_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise TestFailure("vesk-chaingen did not end within %d s" % GENERATE_TIMEOUT)
        if p.returncode != 0:
            raise TestFailure("vesk-chaingen failed (%d): %s" % (p.returncode, p.stderr.strip()))
        self.timings["generate"] = time.monotonic() - start
        return p.stdout

    def _prepare_file(self):
        folder = self.folder = os.path.join(self.cache, "gen-" + self.generator_key())
        self.block_file = os.path.join(folder, "chain.dat")
        self.manifest_path = os.path.join(folder, "chain.json")
        if not os.path.exists(os.path.join(folder, "chain.sha256")):
            shutil.rmtree(folder, ignore_errors=True)
            work = tempfile.mkdtemp(prefix=self.tmp_prefix + "gen-", dir=self.cache)
            text = self.generate(os.path.join(work, "chain.dat"))
            with open(os.path.join(work, "chain.json"), "w") as f:
                f.write(text)
            with open(os.path.join(work, "chain.sha256"), "w") as f:
                f.write(file_sha256(os.path.join(work, "chain.dat")) + "\n")
            os.rename(work, folder)
            self.generated = True
        with open(os.path.join(folder, "chain.sha256")) as f:
            self.file_hash = f.read().strip()

    def _prepare_datadir(self):
        self.datadir = os.path.join(self.cache, "data-" + self.file_hash[:16] + ("-pruned" if self.pruned else ""))
        if os.path.isdir(self.datadir):
            return
        work = tempfile.mkdtemp(prefix=self.tmp_prefix + "import-", dir=self.cache)
        block_file = self.block_file
        if self.base is not None:
            start = time.monotonic()
            block_file = os.path.join(work, "tail.dat")
            self._write_tail(block_file)
            shutil.copytree(os.path.join(self.base.datadir, "regtest"), os.path.join(work, "regtest"))
            self.timings["copy"] = time.monotonic() - start
        # The block-index consistency walk (on by default on regtest) visits every entry after
        # each block: over 825,000 blocks that alone would outlast the import's time.
        # No wallet: every copy would share its keys, and two test nodes of one wallet see each
        # other's payments as their own.
        args = [self.veskd, "-regtest", "-datadir=" + work, "-loadblock=" + block_file, "-stopafterblockimport",
                "-listen=0", "-server=0", "-port=%d" % reserve_port(), "-printtoconsole=0", "-checkblockindex=0",
                "-disablewallet"] + (PRUNE_ARGS if self.pruned else [])
        start = time.monotonic()
        try:
            p = subprocess.run(args, capture_output=True, text=True, timeout=self.import_timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the import of the fork-era chain did not end within %d s" % self.import_timeout)
        self.timings["import"] = time.monotonic() - start
        if p.returncode != 0:
            raise TestFailure("the import of the fork-era chain failed (%d): %s" % (p.returncode, p.stderr.strip()[-2000:]))
        log = os.path.join(work, "regtest", "debug.log")
        with open(log, errors="replace") as f:
            text = f.read()
        tip_line = "height=%d " % self.tip
        check(tip_line in text, "the import did not reach height %d" % self.tip)
        # The copies start with a log of their own.
        os.rename(log, os.path.join(work, "import.log"))
        if block_file != self.block_file:
            os.remove(block_file)
        os.rename(work, self.datadir)

    def _write_tail(self, path):
        """Writes the blocks past base's tip to path, after checking that this chain's file begins
        with base's file byte for byte: otherwise the tail would not continue base's tip."""
        size = os.path.getsize(self.base.block_file)
        h = hashlib.sha256()
        with open(self.block_file, "rb") as f, open(path, "wb") as out:
            left = size
            while left:
                chunk = f.read(min(left, 1 << 20))
                check(chunk, "%s is shorter than the chain it extends" % self.block_file)
                h.update(chunk)
                left -= len(chunk)
            check_equal(h.hexdigest(), self.base.file_hash, "hash of the blocks the chain shares with its base")
            first = f.read(4)
            with open(self.base.block_file, "rb") as b:
                check(len(first) == 4 and first == b.read(4),
                      "%s has no block framed past height %d" % (self.block_file, self.base.tip))
            out.write(first)
            shutil.copyfileobj(f, out, 1 << 20)

    def checked_deterministic(self):
        """Whether a second run of this generator was already found to give the same file."""
        return os.path.exists(os.path.join(self.folder, "deterministic"))

    def mark_deterministic(self):
        with open(os.path.join(self.folder, "deterministic"), "w") as f:
            f.write(self.file_hash + "\n")

    def fresh_datadir(self, ctx):
        """A copy of the imported data directory for one node of the test."""
        target = os.path.join(ctx.tmpdir, "forkchain.%d" % len(os.listdir(ctx.tmpdir)))
        self.copy_datadir(target)
        return target

    def copy_datadir(self, target):
        """Copies the imported data directory to target (which must not hold a regtest folder)."""
        # Each node makes a wallet of its own (a cache imported by an older version may hold one).
        link_datadir(os.path.join(self.datadir, "regtest"), os.path.join(target, "regtest"), skip=WALLET_FILES)
        # The consistency walk visits all 825,000 entries after every header and block (seconds
        # per mined block): a debugging aid for short chains, so these nodes start without it.
        # The test's own options still come later on the command line and win.
        # As for every test node (test_framework.Node), a key pool of 100 rather than 2,000: the
        # first start fills it, seconds of a loaded machine's start-up time.
        with open(os.path.join(target, "vesk.conf"), "w") as f:
            f.write("checkblockindex=0\nkeypool=100\n")

    def add_node(self, ctx):
        """A test node on a fresh copy of the imported chain. Its start-up reads 825,000 block
        index entries first: close to a minute of a loaded machine's sanitizer build, so its
        readiness waits longer than a short chain's."""
        return ctx.add_node(datadir=self.fresh_datadir(ctx), start_timeout=LONG_CHAIN_START_TIMEOUT)

    def outputs(self, role):
        found = [o for o in self.manifest["outputs"] if o["role"] == role]
        check(found, "chain.json has no %s output" % role)
        return found


def vpos_chain(ctx):
    """The VPOS-era chain (its description's "vpos" part: the produced blocks and the payee
    records at the tip). Its first import takes about 26 minutes on a busy machine, more than a
    test run has: only asked for with VESK_VPOS_CHAIN=1."""
    if os.environ.get("VESK_VPOS_CHAIN") != "1":
        raise Skipped("the VPOS-era chain takes about 26 minutes to import; set VESK_VPOS_CHAIN=1 to run this script")
    return ForkChain(ctx, tip=VPOS_TIP_HEIGHT, import_timeout=2 * IMPORT_TIMEOUT)


def asset_chain(ctx):
    """The chain to the last height without an application burn, prepared from the default one.
    Its 118,460 blocks past the default tip import at a few thousand a second: the candy tables
    of many blocks are committed at once."""
    return ForkChain(ctx, tip=ASSET_TIP_HEIGHT, base=ForkChain(ctx), import_timeout=2 * IMPORT_TIMEOUT)


def directory_size(path):
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            total += os.path.getsize(os.path.join(root, name))
    return total



if __name__ == "__main__":
    # scripts/test.sh prepares both chains ahead of the tests that use them.
    import argparse
    import types
    parser = argparse.ArgumentParser(description="Prepares the fork-era chain and the asset chain in the cache.")
    parser.add_argument("--bindir", required=True, help="the release build's src folder")
    parser.add_argument("--copy-to", metavar="DIR",
                        help="only the chain named by --chain: a fresh data directory of it in DIR, with its "
                        "description as DIR/chain.json (for tests outside this harness)")
    parser.add_argument("--chain", choices=("fork", "asset"), default="fork")
    options = parser.parse_args()
    context = types.SimpleNamespace(bindir=os.path.abspath(options.bindir), sanitizer="none")
    if options.copy_to:
        chain = ForkChain(context) if options.chain == "fork" else asset_chain(context)
        chain.copy_datadir(options.copy_to)
        shutil.copyfile(chain.manifest_path, os.path.join(options.copy_to, "chain.json"))
        raise SystemExit(0)
    began = time.monotonic()
    for name, make in (("fork-era chain", ForkChain), ("asset chain", asset_chain)):
        chain = make(context)
        print("%s: tip %d, data directory %s, prepared in %s (%.0f s since the start)"
              % (name, chain.tip, chain.datadir, chain.timings or "the cache", time.monotonic() - began), flush=True)
