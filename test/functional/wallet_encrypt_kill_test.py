#!/usr/bin/env python3
"""What an encryption and a passphrase change leave of the secrets they replace, killed (-9) at
moments over the whole command or not at all. A wallet holding about a thousand imported plain
keys is encrypted: after each kill a plain start completes with the plain wallet or the encrypted
one, every key there, and once it has started no plain secret (as WIF text or as its 32 raw
bytes) is in the wallet file, the library's log or the backups it made. A passphrase change
after a refill of 2,000 keys leaves the master key's old wrapping nowhere in the data directory
(the backups made before aside); killed, one of the two passphrases opens, never both or
neither, and after the next start the old wrapping is in neither the file nor the log. With the
live master key's page zeroed, the start's warning says which passphrase opens the master key it
salvaged, and that one does."""

import binascii
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, kill_sweep, logged, run_tests, skip_script, strip_timestamp  # noqa: E402
from walletutil import files_under, rpc_error  # noqa: E402
from wallet_dump_check import b58decode_check  # noqa: E402
from wallet_encrypt_test import DUMP, dumped_records, compact  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=10"]
OLD = "first birch 41 ochre"
NEW = "second cedar 19 amber"
INCORRECT = -14
DUE_LINE = "is due for a rebuild that a stop cut off"


def moments_over_the_command(ctx, source, args, during, until, count, tail=0.0):
    """count moments from the instant the node is ready (the command is sent then) to tail
    seconds past the end of one unkilled run on a copy of source, and one past that; seconds
    after the start."""
    datadir = os.path.join(ctx.tmpdir, "measure")
    shutil.copytree(source, datadir, symlinks=True)
    node = ctx.add_node(datadir=datadir)
    node.start(args, wait=False)
    begin = time.monotonic()
    ready = None
    thread = threading.Thread(target=during, args=(node,), daemon=True)
    thread.start()
    while node.process.poll() is None and not until(node):
        if ready is None and any("Done loading" in l for l in node.log_lines()[node.log_offset:]):
            ready = time.monotonic() - begin
        check(time.monotonic() - begin < 120, "the unkilled run did not end within 120 s")
        time.sleep(0.005)
    end = time.monotonic() - begin
    thread.join()
    if node.process.poll() is None:
        node.stop()
    else:
        node.wait_exit()
    shutil.rmtree(datadir, ignore_errors=True)
    check(ready is not None, "the unkilled run never got ready")
    step = (end + tail - ready) / (count - 1)
    return [round(ready + i * step, 3) for i in range(count)] + [round(end + tail + 1.0, 3)]


def sweep_size(ctx):
    # Each moment is a start, a check and a stop: far slower under a sanitizer.
    return 16 if ctx.sanitizer == "none" else 5


def wallet_path(node):
    return os.path.join(node.chain_dir(), "wallet.dat")


def outside_backups(node):
    """Every file of the chain folder but the backups, which keep the wallet as it was before."""
    return [p for p in files_under(node.chain_dir()) if os.sep + "backups" + os.sep not in p]


def holders(paths, needles):
    """{relative path: number of the needles (byte strings) it holds}, for those that hold any.
    One pass of grep over each file's hex: a thousand needles in megabytes at once."""
    found = {}
    with tempfile.TemporaryDirectory() as tmp:
        patterns = os.path.join(tmp, "patterns")
        with open(patterns, "w") as f:
            f.write("\n".join(binascii.hexlify(n).decode() for n in needles) + "\n")
        for path in paths:
            with open(path, "rb") as f:
                text = binascii.hexlify(f.read())
            hexfile = os.path.join(tmp, "hex")
            with open(hexfile, "wb") as f:
                f.write(text)
            r = subprocess.run(["grep", "-o", "-F", "-f", patterns, hexfile], capture_output=True)
            # A match at an odd offset of the hex is no byte string of the file.
            hits = {m for m in r.stdout.split() if _aligned(text, m)}
            if hits:
                found[path] = len(hits)
    return found


def _aligned(text, m):
    at = text.find(m)
    while at != -1 and at % 2:
        at = text.find(m, at + 1)
    return at != -1


def dump_secrets(path):
    """The WIF texts of a dumpwallet file and their raw secrets."""
    wifs = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            token = line.split()[0]
            try:
                payload = b58decode_check(token)
            except ValueError:
                continue
            if len(payload) == 34 and payload[-1] == 1:
                wifs.append(token)
    return wifs


def secret_needles(wifs):
    return [w.encode() for w in wifs] + [b58decode_check(w)[1:33] for w in wifs]


def encrypted(node):
    return "unlocked_until" in node.rpc("getwalletinfo")


def due_lines(node):
    return [l for l in node.log_lines()[node.log_offset:] if DUE_LINE in l]


def imported_wallet(ctx):
    """A stopped node whose plain wallet holds the keys of another wallet's dump (started with
    -keypool=1000), brought in with importwallet; the dump's WIF texts. Its backups folder is
    emptied: every copy found there later was made after."""
    if not DUMP:
        skip_script("db5.3-util is not installed")
    other = ctx.add_node()
    other.start(QUIET[:-1] + ["-keypool=1000"])
    dump = os.path.join(ctx.tmpdir, "other.dump")
    other.rpc("dumpwallet", [dump])
    other.stop()
    node = ctx.add_node()
    node.start(QUIET)
    node.rpc("importwallet", [dump])
    mine = os.path.join(ctx.tmpdir, "mine.dump")
    node.rpc("dumpwallet", [mine])
    node.stop()
    wifs = dump_secrets(mine)
    imported = dump_secrets(dump)
    check(len(imported) >= 1000, "the other wallet's dump holds %d keys" % len(imported))
    check(set(imported) <= set(wifs), "every key of the other wallet's dump imported")
    os.remove(mine)
    shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
    # The search sees the plain secrets where they are, so that its silence later means something.
    check(holders([wallet_path(node)], secret_needles(wifs[:5])), "the plain wallet file holds its secrets")
    return node, wifs


def keys_of(node, name):
    path = os.path.join(os.path.dirname(node.datadir), name)
    if os.path.exists(path):
        os.remove(path)
    node.rpc("dumpwallet", [path])
    wifs = dump_secrets(path)
    os.remove(path)
    return set(wifs)


def encrypt(n):
    """Beside a swept run: encryptwallet once the node is ready; the kill may cut the call."""
    n.wait_ready()
    try:
        n.rpc_call("encryptwallet", [OLD], timeout=300)
    except Exception:
        pass


def test_a_killed_encryption_leaves_no_plain_secret_once_started(ctx):
    source, wifs = imported_wallet(ctx)
    needles = secret_needles(wifs)
    args = QUIET

    # The encryption ends with the node's own stop; the sweep reads that from the log, since it
    # may have reaped the process by then.
    ended = logged("Shutdown: done")

    moments = moments_over_the_command(ctx, source.datadir, args, encrypt, lambda n: n.process.poll() is not None,
                                       sweep_size(ctx))
    outcomes = []
    # The moments whose kill fell between the commit and the end of the rebuild.
    cut_off = []

    def after(node, moment):
        what = "killed at %.3f s" % moment
        # The killed run's own start copied the plain wallet, as any start before the encryption
        # does: the copies looked at are the next start's.
        shutil.rmtree(os.path.join(node.chain_dir(), "backups"), ignore_errors=True)
        node.start(QUIET)
        check(os.listdir(os.path.join(node.chain_dir(), "backups")), "%s: the next start made a backup" % what)
        now_encrypted = encrypted(node)
        outcomes.append(now_encrypted)
        if due_lines(node):
            cut_off.append(moment)
        if now_encrypted:
            node.rpc("walletpassphrase", [OLD, 600])
        check_equal(keys_of(node, "after.dump") >= set(wifs), True, "%s: every key there" % what)
        node.stop()
        if not now_encrypted:
            # Not committed: the plain wallet, as before the command.
            return
        left = holders(files_under(node.chain_dir()), needles)
        check_equal(left, {}, "%s: plain secrets in the file, the log, the backups or any other file once started" % what)
        # The rebuild a kill cut off is finished once: the next start finds no mark.
        node.start(QUIET)
        check_equal(due_lines(node), [], "%s: a rebuild due again at the second start" % what)
        check(encrypted(node), "%s: encrypted at the second start" % what)
        node.stop()

    killed = kill_sweep(ctx, source.datadir, args, moments, after, name="encrypt", until=ended, during=encrypt)
    print("encryptwallet: %d moments from %.3f to %.3f s, %d kills, encrypted afterwards: %r, a rebuild due at: %r"
          % (len(moments), moments[0], moments[-1], killed, outcomes, cut_off))
    check(killed > 0, "no moment killed the encryption")
    check(any(outcomes), "no run left the wallet encrypted")
    if ctx.sanitizer == "none":
        # A sweep that never fell between the commit and the rebuild would show nothing.
        check(cut_off, "no kill fell between the encryption's commit and its rebuild")


def old_wrapping(node):
    """The encrypted master key of the only master key record, read with the library's dump tool."""
    (value,) = [v for t, _, v in dumped_records(wallet_path(node)) if t == "mkey"]
    wrapped, _ = compact(value, 0)
    check_equal(len(wrapped), 48, "the wrapped master key's length")
    return wrapped


def refilled_encrypted_wallet(ctx):
    """A stopped node whose wallet is encrypted with OLD and holds a pool refilled to 2,000 keys;
    the old wrapping of its master key."""
    if not DUMP:
        skip_script("db5.3-util is not installed")
    node = ctx.add_node()
    node.start(QUIET)
    node.rpc("encryptwallet", [OLD])
    node.wait_exit()
    node.start(QUIET)
    node.rpc("walletpassphrase", [OLD, 600])
    node.rpc("keypoolrefill", [2000])
    node.rpc("walletlock")
    node.stop()
    return node, old_wrapping(node)


def test_a_passphrase_change_leaves_no_old_wrapping(ctx):
    node, wrapped = refilled_encrypted_wallet(ctx)
    check(holders([wallet_path(node)], [wrapped]), "the file holds the old wrapping before the change")
    node.start(QUIET)
    check_equal(node.rpc("walletpassphrasechange", [OLD, NEW]), None, "walletpassphrasechange")
    # The node goes on writing its file after the rebuild.
    address = node.rpc("getnewaddress")
    # Killed before any shutdown could tidy: what the answer leaves on disk is clean already.
    node.kill()
    everything = [p for p in files_under(node.datadir) if os.sep + "backups" + os.sep not in p]
    check_equal(holders(everything, [wrapped]), {}, "the old wrapping in the data directory after the change")
    node.start(QUIET)
    check_equal(node.rpc("validateaddress", [address])["ismine"], True, "the address made after the change")
    check_equal(rpc_error(node, "walletpassphrase", [OLD, 5])[0], INCORRECT, "the old passphrase")
    node.rpc("walletpassphrase", [NEW, 5])
    node.stop()


def test_a_killed_passphrase_change_opens_with_one_passphrase(ctx):
    source, wrapped = refilled_encrypted_wallet(ctx)
    answered = {}

    def change(n):
        n.wait_ready()
        try:
            n.rpc_call("walletpassphrasechange", [OLD, NEW], timeout=300)
            answered[n.index] = True
        except Exception:
            pass

    def done(n):
        return answered.get(n.index, False)

    # On past the answer: the node then runs on with whatever the change left in the file and the log.
    moments = moments_over_the_command(ctx, source.datadir, QUIET, change, done, sweep_size(ctx), tail=0.5)
    outcomes = []
    cut_off = []

    def after(node, moment):
        what = "killed at %.3f s" % moment
        node.start(QUIET)
        started_with = holders(outside_backups(node), [wrapped])
        opens = []
        for passphrase in (OLD, NEW):
            result, error = node.rpc_call("walletpassphrase", [passphrase, 5])
            check(error is None or error["code"] == INCORRECT, "%s: walletpassphrase: %r" % (what, error))
            if error is None:
                opens.append(passphrase)
                node.rpc("walletlock")
        check_equal(len(opens), 1, "%s: passphrases that open: %r" % (what, opens))
        outcomes.append(opens[0] == NEW)
        if due_lines(node):
            cut_off.append(moment)
        node.stop()
        if opens[0] == NEW:
            check_equal(started_with, {}, "%s: the old wrapping in the file or the log once started" % what)
            check_equal(holders(outside_backups(node), [wrapped]), {},
                        "%s: the old wrapping in the file or the log after the stop" % what)

    # Every moment kills, those after the answer too.
    killed = kill_sweep(ctx, source.datadir, QUIET, moments, after, name="change", until=lambda n: False, during=change)
    print("walletpassphrasechange: %d moments from %.3f to %.3f s, %d kills, the new passphrase opens: %r, a rebuild due at: %r"
          % (len(moments), moments[0], moments[-1], killed, outcomes, cut_off))
    check(killed > 0, "no moment killed the change")
    check(any(outcomes), "no run took the new passphrase")


def test_a_lost_master_key_page_names_the_passphrase_that_opens(ctx):
    node, _ = refilled_encrypted_wallet(ctx)
    node.start(QUIET)
    node.rpc("walletpassphrasechange", [OLD, NEW])
    node.stop()
    live = old_wrapping(node)
    path = wallet_path(node)
    with open(path, "rb") as f:
        body = f.read()
    page = int.from_bytes(body[20:24], "little")
    at = body.find(live)
    check(at >= page, "the live master key on a page of its own")
    at -= at % page
    with open(path, "wb") as f:
        f.write(body[:at] + bytes(page) + body[at + page:])
    node.start(QUIET)
    said = [strip_timestamp(l) for l in node.log_lines()[node.log_offset:] if "was damaged and has been rebuilt" in l]
    check(said, "the salvage's warning")
    opens = []
    for passphrase in (OLD, NEW):
        result, error = node.rpc_call("walletpassphrase", [passphrase, 5])
        if error is None:
            opens.append(passphrase)
            node.rpc("walletlock")
    node.stop()
    check_equal(opens, [OLD], "the passphrases that open the salvaged master key")
    # What the warning says of the passphrase matches what opens: one from before the change.
    told = [s for s in ("the passphrase the wallet had when the backup was made",
                        "it opens with the passphrase the wallet had when that page was written") if s in said[0]]
    check(told, "the warning names the passphrase that opens: %r" % said[0])


if __name__ == "__main__":
    run_tests(globals())
