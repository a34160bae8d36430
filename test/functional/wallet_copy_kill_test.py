#!/usr/bin/env python3
"""dumpwallet and backupwallet of a wallet holding 1,000 imported keys, killed (-9): the dump at
moments 5 ms apart over the command; the copy, which lasts milliseconds from a start whose length
drifts by more than that, just before each of its calls on the destination's folder (its
unnamed file's creation and sync, the names given, the folder's sync). After each kill no file of
the data directory or of the destination's folder, but the wallet file, its backups folder and
the destination itself, holds any of the keys (their dump texts or their raw secrets); the
destination is absent or whole (old or new); and the same command to the same path then works."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, kill_sweep, run_tests, skip_script, start_moments  # noqa: E402
from wallet_calls_kill_test import NAMING, named  # noqa: E402
from wallet_dump_check import b58decode_check  # noqa: E402
from wallet_salvage_test import VERIFY, run  # noqa: E402
from walletutil import files_under, rpc_error  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=100"]
IMPORTED = 1000
STEP = 0.005
LIMIT = 24
# Kills this far before the command was sent, and after it answered, in the measured run: the
# starts of the swept runs take a little more or less time than that one.
MARGIN = 0.05
END_LINE = b"# End of dump\n"
WIF = re.compile(rb"(?<![1-9A-HJ-NP-Za-km-z])[1-9A-HJ-NP-Za-km-z]{51,52}(?![1-9A-HJ-NP-Za-km-z])")
CHUNK = 8


class Keys:
    """The imported keys' dump texts and raw secrets, found in any file's bytes: a secret is found
    by the aligned 8-byte pieces that any place of it in a file covers."""

    def __init__(self, wifs):
        self.wifs = set(w.encode() for w in wifs)
        self.secrets = set(b58decode_check(w)[1:33] for w in wifs)
        self.pieces = {}
        for secret in self.secrets:
            for at in range(len(secret) - CHUNK + 1):
                self.pieces.setdefault(secret[at:at + CHUNK], []).append((secret, at))

    def count_in(self, data):
        texts = sum(1 for m in WIF.finditer(data) if m.group(0) in self.wifs)
        found = set()
        for aligned in range(0, len(data) - CHUNK + 1, CHUNK):
            for secret, at in self.pieces.get(data[aligned:aligned + CHUNK], ()):
                start = aligned - at
                if start >= 0 and data[start:start + len(secret)] == secret:
                    found.add(secret)
        return texts, len(found)


def files_holding_keys(node, keys, destination):
    """The files under the data directory, but the wallet, its backups and the destination, that
    hold a key: name, texts found, secrets found."""
    own = {os.path.join(node.chain_dir(), "wallet.dat"), os.path.abspath(destination)}
    found = holding_keys(keys, [node.datadir], own, skipped=[os.path.join(node.chain_dir(), "backups")])
    return [(os.path.relpath(path, node.datadir), texts, secrets) for path, texts, secrets in found]


def holding_keys(keys, folders, allowed, skipped=()):
    """The files under the folders, but the allowed paths and the skipped folders, that hold a key:
    path, texts found, secrets found."""
    found = []
    for folder in folders:
        for path in files_under(folder):
            if path in allowed or os.path.islink(path) or any(path.startswith(s + os.sep) for s in skipped):
                continue
            with open(path, "rb") as f:
                texts, secrets = keys.count_in(f.read())
            if texts or secrets:
                found.append((path, texts, secrets))
    return found


def dump_is_whole(path, keys):
    with open(path, "rb") as f:
        data = f.read()
    return data.endswith(END_LINE) and keys.count_in(data)[0] == IMPORTED


def backup_is_whole(path, keys):
    with open(path, "rb") as f:
        data = f.read()
    return run([VERIFY, path]).returncode == 0 and keys.count_in(data)[1] == IMPORTED


def prepared(ctx):
    """A stopped node whose wallet holds the plain keys of another wallet's pool, brought in by
    importwallet, and their dump texts."""
    node = ctx.add_node().start(QUIET + ["-wallet=source.dat", "-keypool=%d" % IMPORTED])
    node.rpc("generate", [1])
    source_dump = os.path.join(ctx.tmpdir, "source-dump.txt")
    node.rpc("dumpwallet", [source_dump])
    node.stop()
    os.remove(os.path.join(node.chain_dir(), "source.dat"))
    with open(source_dump) as f:
        wifs = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
    wifs = wifs[:IMPORTED]
    check_equal(len(wifs), IMPORTED, "keys in the source wallet's dump")
    node.start(QUIET)
    node.rpc("importwallet", [source_dump], timeout=300)
    node.stop()
    os.remove(source_dump)
    os.makedirs(os.path.join(node.datadir, "exports"))
    keys = Keys(wifs)
    check_equal(keys.count_in(open(os.path.join(node.chain_dir(), "wallet.dat"), "rb").read())[1], IMPORTED,
                "the imported secrets in the wallet file, as the scan finds them")
    return node, keys


class Runs:
    """What the command of each run (by its data directory) reached: sent, done (seconds after the
    start), and the checks of what a kill left."""

    def __init__(self, keys, command, name, whole, earlier):
        self.keys, self.command, self.name, self.whole, self.earlier = keys, command, name, whole, earlier
        self.times = {}

    def destination(self, n):
        return os.path.join(n.datadir, "exports", self.name)

    def during(self, n):
        run_times = self.times.setdefault(n.datadir, {})
        begin = time.monotonic()
        n.wait_ready()
        run_times["sent"] = time.monotonic() - begin
        n.rpc(self.command, [self.destination(n)], timeout=120)
        run_times["done"] = time.monotonic() - begin

    def ended(self, n):
        return "done" in self.times.get(n.datadir, {})

    def cut(self, n):
        """Whether the run was killed inside the command."""
        return "sent" in self.times.get(n.datadir, {}) and not self.ended(n)

    def check_after(self, n, what, named_copy=False):
        """named_copy: the kill came between the calls that name the whole copy and put it in
        place, where nothing can keep it from holding its keys under a second name beside the
        destination until the next command to it."""
        command, keys, earlier, whole = self.command, self.keys, self.earlier, self.whole
        dest = self.destination(n)
        beside = files_holding_keys(n, keys, dest)
        if named_copy:
            folder = os.path.dirname(os.path.relpath(dest, n.datadir))
            beside = [f for f in beside if not (os.path.dirname(f[0]) == folder and whole(os.path.join(n.datadir, f[0]), keys))]
        check_equal(beside, [], "%s: files holding keys beside the destination" % what)
        if os.path.exists(dest):
            with open(dest, "rb") as f:
                data = f.read()
            check((earlier is not None and data == earlier) or whole(dest, keys),
                  "%s: the destination is neither the old file nor a whole new one (%d bytes, %d key texts, %s)"
                  % (what, len(data), keys.count_in(data)[0], "its end line" if data.endswith(END_LINE) else "no end line"))
        n.start(QUIET)
        if command == "dumpwallet" and os.path.exists(dest):
            check_equal(rpc_error(n, command, [dest]), (-8, "Cannot open wallet dump file: a file of that name exists "
                                                          "and is not replaced"), "%s: the same dump again" % what)
        else:
            check_equal(n.rpc(command, [dest], timeout=120), None, "%s: the same command again" % what)
        check(whole(dest, keys), "%s: the destination after the same command again" % what)
        n.stop()
        check_equal(files_holding_keys(n, keys, dest), [], "%s, then again: files holding keys" % what)
        self.times.pop(n.datadir, None)


def with_earlier(node, name, earlier):
    if earlier is not None:
        with open(os.path.join(node.datadir, "exports", name), "wb") as f:
            f.write(earlier)


def sweep(ctx, node, keys, command, name, whole, earlier=None):
    """Kills the command at moments over its run, on copies of the node's data directory whose
    destination holds earlier (or nothing), and checks what each kill left."""
    runs = Runs(keys, command, name, whole, earlier)
    with_earlier(node, name, earlier)
    moments = start_moments(ctx, node.datadir, QUIET, STEP, until=runs.ended, during=runs.during)
    measured = runs.times[os.path.join(ctx.tmpdir, "measure")]
    first, last = max(0.0, measured["sent"] - MARGIN), measured["done"] + MARGIN
    moments = [m for m in moments if first <= m <= last]
    if len(moments) > LIMIT:
        moments = [moments[i * (len(moments) - 1) // (LIMIT - 1)] for i in range(LIMIT)]
    moments.append(round(last + 1.0, 3))
    cut = []

    def after(n, moment):
        if runs.cut(n):
            cut.append(moment)
        runs.check_after(n, "%s killed at %.3f s" % (command, moment))

    killed = kill_sweep(ctx, node.datadir, QUIET, moments, after, name=command, until=runs.ended, during=runs.during)
    print("%s to %s: %d moments from %.3f to %.3f s, the command ran %.3f-%.3f s; %d kills, %d during the command"
          % (command, "an earlier file" if earlier is not None else "a new name", len(moments), moments[0],
             moments[-1], measured["sent"], measured["done"], killed, len(cut)))
    check(len(cut) > 0, "%s: no moment killed the command itself" % command)


def call_sweep_of_copy(ctx, node, keys, name, earlier=None):
    """backupwallet killed just before each of its calls on the destination's folder, on copies of
    the node's data directory whose destination holds earlier (or nothing), then run to its end;
    checks what each run left. Only the command touches that folder: every kill is inside it."""
    runs = Runs(keys, "backupwallet", name, backup_is_whole, earlier)
    with_earlier(node, name, earlier)
    cut = []
    # The runs go call by call: once one was killed before a call that names the copy, a kill
    # before the next such call (the one that puts it in place) finds it under its first name.
    seen = {"named": False}

    def after(n, what):
        named_copy = False
        if not what.endswith(", not killed"):
            check(runs.cut(n), "%s: killed outside the command" % what)
            cut.append(what)
            call = what.split(", killed before call ", 1)[1].split()
            named_copy = seen["named"] and call[1] in NAMING
            seen["named"] = seen["named"] or call[1] in NAMING
        runs.check_after(n, what, named_copy=named_copy)

    def watched(n):
        exports = os.path.realpath(os.path.join(n.datadir, "exports"))
        return [exports, os.path.join(exports, "*")]

    calls = call_sweep(ctx, node.datadir, QUIET, watched, after, name="backupwallet", until=runs.ended,
                       during=runs.during)
    print("backupwallet to %s: %d kills, each before a call of the command on the destination's folder"
          % ("an earlier file" if earlier is not None else "a new name", len(cut)))
    check(len(cut) > 0, "backupwallet: no call of the command was killed")
    check(any(n.endswith("exports/" + name) for n in named(calls)), "the call that names the copy %s: %r" % (name, calls))


def fixture(ctx):
    if not VERIFY:
        skip_script("db5.3-util is not installed")
    return prepared(ctx)


def test_a_killed_dumpwallet_leaves_no_cut_dump(ctx):
    node, keys = fixture(ctx)
    sweep(ctx, node, keys, "dumpwallet", "dump.txt", dump_is_whole)


def test_a_killed_backupwallet_leaves_no_copy_beside_its_destination(ctx):
    node, keys = fixture(ctx)
    call_sweep_of_copy(ctx, node, keys, "copy.dat")


def test_a_killed_backupwallet_over_an_earlier_backup_leaves_the_old_or_the_new(ctx):
    node, keys = fixture(ctx)
    node.start(QUIET)
    node.rpc("backupwallet", [os.path.join(node.datadir, "earlier.dat")])
    node.stop()
    with open(os.path.join(node.datadir, "earlier.dat"), "rb") as f:
        earlier = f.read()
    os.remove(os.path.join(node.datadir, "earlier.dat"))
    call_sweep_of_copy(ctx, node, keys, "copy.dat", earlier=earlier)


if __name__ == "__main__":
    # Three sweeps, each moment followed by a start: minutes in a release build, far longer
    # under a sanitizer; the release run of the suite covers them.
    run_tests(globals(), skip_under_sanitizer="three sweeps of kills and starts are too slow under a sanitizer")
