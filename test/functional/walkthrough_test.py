"""doc/regtest.md as a new user follows it: its shell blocks run in order, in one bash, on real
programs. The blocks marked "prepared" (the build, generating and importing the fork-era chain)
are checked for the commands they show and replaced by the same steps from the build and the
chain cache; the data directories get ports of their own."""

import os
import re
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import TIP_HEIGHT, ForkChain, Skipped  # noqa: E402
from test_framework import TestFailure, check, check_equal, reserve_port, run_tests  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
DOC = os.path.join(TOP, "doc", "regtest.md")
BLOCK = re.compile(r"^```(sh[^\n]*)\n(.*?)^```", re.M | re.S)
RUN_TIMEOUT = 280


def doc_blocks():
    with open(DOC) as f:
        text = f.read()
    return [(info.split()[1:], body) for info, body in BLOCK.findall(text)]


def ports_conf(path, extra=""):
    with open(path, "w") as f:
        f.write("port=%d\nrpcport=%d\n%s" % (reserve_port(), reserve_port(), extra))


def run_script(ctx, script):
    """Runs the script in bash in its own process group; (status, output). Whatever it left running
    (a node started in the background) is ended with it."""
    path = os.path.join(ctx.tmpdir, "walkthrough.sh")
    with open(path, "w") as f:
        f.write(script)
    # Into a file, not a pipe: a node left in the background would hold a pipe open.
    out_path = os.path.join(ctx.tmpdir, "walkthrough.out")
    with open(out_path, "w") as out_file:
        proc = subprocess.Popen(["bash", path], cwd=TOP, stdout=out_file, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            proc.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    with open(out_path, errors="replace") as f:
        out = f.read()
    if proc.returncode == -signal.SIGKILL:
        raise TestFailure("the walkthrough did not end within %d s; output:\n%s" % (RUN_TIMEOUT, out[-4000:]))
    return proc.returncode, out


def test_the_walkthrough_runs(ctx):
    blocks = doc_blocks()
    check(len(blocks) >= 8, "doc/regtest.md has %d shell blocks" % len(blocks))
    datadir = os.path.join(ctx.tmpdir, "fresh")
    work = os.path.join(ctx.tmpdir, "forkchain")
    bindir = os.path.abspath(ctx.bindir)

    # The first block names the folders; the test's own stand in for them.
    names = {"BIN": bindir, "DATADIR": datadir, "WORK": work}
    first = blocks[0][1].splitlines()
    check_equal(sorted(line.split("=", 1)[0] for line in first), sorted(names), "variables of the first block")
    script = ["set -euo pipefail", "set -x"] + ["%s=%s" % (k, v) for k, v in names.items()]

    os.makedirs(datadir)
    ports_conf(os.path.join(datadir, "vesk.conf"))
    fork = None
    try:
        fork = ForkChain(ctx)
    except Skipped as e:
        print("the fork-era part is left out: %s" % e)

    prepared = 0
    for tags, body in blocks[1:]:
        if "prepared" not in tags:
            if "$WORK" in body and fork is None:
                break
            script.append(body)
            continue
        prepared += 1
        if "cmake --build" in body:
            for target in ("veskd", "vesk-cli", "vesk-chaingen"):
                check(target in body, "the build block does not build %s" % target)
            for tool in ("daemon/veskd", "cli/vesk-cli", "vesk-chaingen"):
                check(os.access(os.path.join(bindir, tool), os.X_OK), "no %s in this build" % tool)
            continue
        # The fork-era chain: the same generator arguments and import options as the cache's.
        for text in ('"$BIN/vesk-chaingen" "$WORK/chain.dat" %d src/test/data/forkchain_keys.txt > "$WORK/chain.json"'
                     % TIP_HEIGHT, "-loadblock=\"$WORK/chain.dat\"", "-stopafterblockimport", "checkblockindex=0"):
            check(text in body, "the fork-era block lacks %r" % text)
        if fork is None:
            break
        os.makedirs(work)
        shutil.copyfile(fork.manifest_path, os.path.join(work, "chain.json"))
        copy = fork.fresh_datadir(ctx)
        shutil.move(copy, os.path.join(work, "node"))
        ports_conf(os.path.join(work, "node", "vesk.conf"), "checkblockindex=0\n")
    check(prepared >= 1, "no prepared block")

    code, out = run_script(ctx, "\n".join(script) + "\n")
    if code != 0:
        raise TestFailure("the walkthrough stopped with status %d:\n%s" % (code, out[-6000:]))
    lines = [line for line in out.splitlines() if not line.startswith("+")]
    # What the text says the commands show.
    check_equal(lines[0], "0", "getblockcount on the fresh chain")
    hashes = [line for line in lines if re.fullmatch(r"[0-9a-f]{64}", line)]
    check(len(hashes) >= 101, "mineblocks printed %d block hashes" % len(hashes))
    check("101" in lines and "100" in lines, "heights after mining and after invalidateblock")
    check(lines.count("Vesk Core server stopping") == (3 if fork else 2), "the nodes were not stopped")
    # The wallet's part: 101 generated blocks on the 101 made before, and the coinbase's address its own.
    check('"blocks": 202,' in out, "height after generate")
    check('"ismine": true,' in out and re.search(r'"hdkeypath": "m/44\'/1\'/0\'/0/\d+"', out),
          "validateaddress of the generated coinbase's address")
    check('"version": 102' in out or fork is None, "no version-102 transaction shown")
    if fork is not None:
        check(str(TIP_HEIGHT) in lines, "the fork-era chain's height")
        check_equal(sum(1 for line in lines if " unlocks at " in line), len(fork.manifest["outputs"]), "locked outputs listed")


if __name__ == "__main__":
    run_tests(globals())
