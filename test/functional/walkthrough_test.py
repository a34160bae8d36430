"""doc/regtest.md as a new user follows it: its shell blocks run in order, in bash, on real
programs; the asset chain's part, which touches only its own data directory, runs beside the rest
with the shell functions the text defined before it. The blocks marked "prepared" (the build,
generating and importing the fork-era chain and the asset chain) are checked for the commands they
show and replaced by the same steps from the build and the chain cache; the data directories get
ports of their own, and vesk-qt runs on Qt's offscreen platform with settings of its own."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ASSET_TIP_HEIGHT, TIP_HEIGHT, ForkChain, Skipped, asset_chain  # noqa: E402
from test_framework import TestFailure, check, check_equal, reserve_port, run_tests  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
DOC = os.path.join(TOP, "doc", "regtest.md")
BLOCK = re.compile(r"^```(sh[^\n]*)\n(.*?)^```", re.M | re.S)
SHELL_FUNCTION = re.compile(r"^\w+\(\) \{.*\}$")
# Nine starts of nodes on the long chains, four key imports with their rescans, 580 blocks.
RUN_TIMEOUT = 900
PROGRAMS = {"veskd": "daemon/veskd", "vesk-cli": "cli/vesk-cli", "vesk-qt": "qt/vesk-qt", "vesk-chaingen": "vesk-chaingen"}


def doc_blocks():
    with open(DOC) as f:
        text = f.read()
    return [(info.split()[1:], body) for info, body in BLOCK.findall(text)]


def ports_conf(path, extra=""):
    with open(path, "w") as f:
        f.write("port=%d\nrpcport=%d\n%s" % (reserve_port(), reserve_port(), extra))


def answers(out, datadir, command):
    """What each run of the command on the data directory printed, in order, read from the trace:
    the lines after each traced call up to the next trace line."""
    lines = out.splitlines()
    call = "vesk-cli -regtest -datadir=%s %s" % (datadir, command)
    found = []
    for i, line in enumerate(lines):
        if line.startswith("+") and line.endswith(call):
            text = []
            for later in lines[i + 1:]:
                if later.startswith("+"):
                    break
                text.append(later)
            found.append("\n".join(text))
    return found


def assigned(out, name):
    """The values the script gave the variable, in order, read from the trace."""
    prefix = "+ %s=" % name
    return [line[len(prefix):] for line in out.splitlines() if line.startswith(prefix)]


def run_scripts(ctx, scripts):
    """Runs the scripts in bash at once, each in its own process group; [(status, output)]. Whatever
    one left running (a node started in the background) is ended with it."""
    # vesk-qt without a screen, and with its settings and instance socket away from the user's.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(ctx.tmpdir, "config"),
               XDG_RUNTIME_DIR=os.path.join(ctx.tmpdir, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    if ctx.sanitizer == "thread":
        # As for the GUI's test programs: Qt is not built with the sanitizer and its own threads
        # (the image pool vesk-qt's network style starts) pass blocks by locks it cannot see.
        env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":ignore_noninstrumented_modules=1"
    runs = []
    try:
        for i, script in enumerate(scripts):
            path = os.path.join(ctx.tmpdir, "walkthrough-%d.sh" % (i + 1))
            with open(path, "w") as f:
                f.write(script)
            # Into a file, not a pipe: a node left in the background would hold a pipe open.
            out_path = os.path.join(ctx.tmpdir, "walkthrough-%d.out" % (i + 1))
            with open(out_path, "w") as out_file:
                runs.append((subprocess.Popen(["bash", path], cwd=TOP, stdout=out_file, stderr=subprocess.STDOUT,
                                              stdin=subprocess.DEVNULL, start_new_session=True, env=env), out_path))
        deadline = time.monotonic() + RUN_TIMEOUT
        for proc, _ in runs:
            try:
                proc.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                pass
    finally:
        for proc, _ in runs:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    results = []
    for proc, out_path in runs:
        with open(out_path, errors="replace") as f:
            out = f.read()
        if proc.returncode == -signal.SIGKILL:
            raise TestFailure("the walkthrough did not end within %d s; output:\n%s" % (RUN_TIMEOUT, out[-4000:]))
        results.append((proc.returncode, out))
    return results


def test_the_walkthrough_runs(ctx):
    blocks = doc_blocks()
    check(len(blocks) >= 8, "doc/regtest.md has %d shell blocks" % len(blocks))
    check_equal(sum(1 for tags, _ in blocks if "prepared" in tags), 3, "prepared blocks (the build and two chains)")
    datadir = os.path.join(ctx.tmpdir, "fresh")
    work = os.path.join(ctx.tmpdir, "forkchain")
    bindir = os.path.abspath(ctx.bindir)

    # The first block names the folders; the test's own stand in for them.
    names = {"BIN": bindir, "DATADIR": datadir, "WORK": work}
    first = blocks[0][1].splitlines()
    check_equal(sorted(line.split("=", 1)[0] for line in first), sorted(names), "variables of the first block")
    header = ["set -euo pipefail", "set -x"] + ["%s=%s" % (k, v) for k, v in names.items()]
    parts = [list(header)]

    os.makedirs(datadir)
    ports_conf(os.path.join(datadir, "vesk.conf"))
    fork = None
    try:
        fork = ForkChain(ctx)
    except Skipped as e:
        print("the fork-era part is left out: %s" % e)

    has_gui = os.access(os.path.join(bindir, PROGRAMS["vesk-qt"]), os.X_OK)
    asset = None
    for tags, body in blocks[1:]:
        if "prepared" not in tags:
            if "$WORK" in body and fork is None:
                break
            if "qt/vesk-qt" in body and not has_gui:
                print("the vesk-qt block is left out: this build has no GUI")
                continue
            parts[-1].append(body)
            continue
        if "cmake --build" in body:
            for target, tool in PROGRAMS.items():
                check(" %s" % target in body, "the build block does not build %s" % target)
                check(os.access(os.path.join(bindir, tool), os.X_OK) or tool == PROGRAMS["vesk-qt"],
                      "no %s in this build" % tool)
            continue
        # A chain: the same generator arguments and import options as the cache's.
        name, tip, folder = ("asset", ASSET_TIP_HEIGHT, "asset") if "$WORK/asset.dat" in body else ("chain", TIP_HEIGHT, "node")
        for text in ('"$BIN/vesk-chaingen" "$WORK/%s.dat" %d src/test/data/forkchain_keys.txt > "$WORK/%s.json"'
                     % (name, tip, name), '-datadir="$WORK/%s" -loadblock="$WORK/%s.dat"' % (folder, name),
                     "-stopafterblockimport", 'echo checkblockindex=0 > "$WORK/%s/vesk.conf"' % folder):
            check(text in body, "the %s block lacks %r" % (name, text))
        if fork is None:
            break
        os.makedirs(work, exist_ok=True)
        if name == "asset":
            try:
                asset = asset_chain(ctx)
            except Skipped as e:
                print("the asset chain's part is left out: %s" % e)
                break
            chain = asset
            parts.append(header + [line for part in parts for text in part for line in text.splitlines()
                                   if SHELL_FUNCTION.match(line)])
        else:
            chain = fork
        shutil.copyfile(chain.manifest_path, os.path.join(work, name + ".json"))
        chain.copy_datadir(os.path.join(work, folder))
        ports_conf(os.path.join(work, folder, "vesk.conf"), "checkblockindex=0\n")

    results = run_scripts(ctx, ["\n".join(part) + "\n" for part in parts])
    for i, (code, text) in enumerate(results):
        if code != 0:
            raise TestFailure("the walkthrough's part %d stopped with status %d:\n%s" % (i + 1, code, text[-6000:]))
    out = results[0][1]
    asset_out = results[1][1] if len(results) > 1 else ""

    def printed(text):
        # vesk-cli -rpcwait says on stderr, merged here, which cookie it waits for when the node
        # has not written it yet: whether it does depends on how fast the node starts.
        return [line for line in text.splitlines()
                if not line.startswith("+") and not line.startswith("Waiting for the node's authentication cookie ")]
    lines = printed(out)
    # What the text says the commands show.
    check_equal(lines[0], "0", "getblockcount on the fresh chain")
    hashes = [line for line in lines if re.fullmatch(r"[0-9a-f]{64}", line)]
    check(len(hashes) >= 101, "mineblocks printed %d block hashes" % len(hashes))
    check("101" in lines and "100" in lines, "heights after mining and after invalidateblock")
    # Two stops of the fresh chain's node, five on the fork-era chain, two on the asset chain.
    stops = 2 + (5 if fork else 0) + (2 if asset else 0) - (1 if fork and not has_gui else 0)
    check_equal((lines + printed(asset_out)).count("Vesk Core server stopping"), stops, "stops of the nodes")
    # The wallet's part: 101 generated blocks on the 101 made before, and the coinbase's address its own.
    check('"blocks": 202,' in out, "height after generate")
    check('"ismine": true,' in out and re.search(r'"hdkeypath": "m/44\'/1\'/0\'/0/\d+"', out),
          "validateaddress of the generated coinbase's address")
    # The mining key, printed as the wallet imports it, is the key the first coinbase pays.
    coinbase_out = answers(out, datadir, "gettxout %s 0" % assigned(out, "COINBASE")[0])
    check_equal(len(coinbase_out), 1, "gettxout runs")
    first_coinbase = json.loads(coinbase_out[0])
    mining_key = [line.split() for line in lines if re.fullmatch(r"c[1-9A-HJ-NP-Za-km-z]{51} y\w+", line)]
    check_equal([key[1] for key in mining_key], first_coinbase["scriptPubKey"]["addresses"], "the mining key's address")
    # The fresh chain's payment: pooled, and still there, unconfirmed, after the next block.
    sent = assigned(out, "SENT")
    check_equal(len(sent), 1, "payments sent on the fresh chain")
    pools = [json.loads(text) for text in answers(out, datadir, "getrawmempool")]
    check_equal(pools, [[sent[0]], [sent[0]]], "the fresh chain's pool before and after the block")
    check_equal([json.loads(text)["confirmations"] for text in answers(out, datadir, "gettransaction " + sent[0])], [0],
                "the fresh chain's payment's confirmations after the block")
    check('"version": 102' in out or fork is None, "no version-102 transaction shown")
    if fork is None:
        return
    node = os.path.join(work, "node")
    check(str(TIP_HEIGHT) in lines, "the fork-era chain's height")
    check_equal(sum(1 for line in lines if " unlocks at " in line), len(fork.manifest["outputs"]), "locked outputs listed")
    locked = [json.loads(text) for text in answers(out, node, "getlockedtxinfo %s %s" % (assigned(out, "LOCKTX")[0],
                                                                                      assigned(out, "HOLDER")[0]))]
    check_equal([(t["locked"], t["unlockedHeight"]) for t in locked], [(1, TIP_HEIGHT + 1)], "the shortest lock")
    assets = [json.loads(text)["assetList"] for text in answers(out, node, "getlocalassetlist")]
    check_equal(assets, [[fork.manifest["asset"]["assetId"]]], "the wallet's assets once the admin's key is in")
    # The payment: refused before the sync passes its chain stage, then mined; both wallets see it.
    check("error code: -527" in lines and "Synchronizing block data" in lines and "refused while the sync waits" in lines,
          "the payment refused while the sync waits")
    paid = assigned(out, "PAYMENT")
    check_equal(len(paid), 1, "payments sent on the fork-era chain")
    check_equal([json.loads(text) for text in answers(out, node, "getrawmempool")], [paid], "the pool before the block")
    payment = [json.loads(text) for text in answers(out, node, "gettransaction " + paid[0])]
    check_equal([(t["confirmations"], t["amount"]) for t in payment], [(1, -25.0), (1, 25.0)],
                "the payment in the paying wallet and in the payee's")
    balances = [float(text) for text in answers(out, node, "getbalance")]
    check_equal(len(balances), 4 if has_gui else 3, "getbalance runs on the fork-era chain")
    funded, after, payee = balances[:3]
    # 25 VESK and the fee out, the shortest lock's 10 VESK in with the payment's block.
    check(0 < (funded - 25 + 10) - after < 0.01, "the payer's balance %s after the payment from %s" % (after, funded))
    check_equal(payee, 25.0, "the payee's balance")
    if has_gui:
        check_equal(balances[3], after, "the payer's balance as vesk-qt's node tells it")
    if asset is None:
        return
    chain_dir = os.path.join(work, "asset")
    check_equal([float(text) for text in answers(asset_out, chain_dir, "getbalance")], [2000.0], "the two collaterals' balance")
    asset_id = assigned(asset_out, "ASSET")
    check_equal(len(asset_id), 1, "assets issued")
    runs = answers(asset_out, chain_dir, "getcandy " + asset_id[0])
    # Asked again while the candy height's coin total is still being worked out.
    waits = runs[1:-1]
    check(all("error code: -623" in text for text in waits), "getcandy's answers before its claims: %r" % waits)
    claims = [json.loads(text) for text in runs[:1] + runs[-1:]]
    check_equal(len(claims), 2, "getcandy runs")
    check_equal(claims[0], [], "claims before the candy's day has passed")
    check(claims[1] and all(float(c["assetAmount"]) > 0 for c in claims[1]), "claims once it has: %r" % claims[1])
    # Tried until the scan has passed: the last try is the list, every one before it the scan's -528.
    listed = answers(asset_out, chain_dir, "getavailablecandylist")
    check(listed, "no getavailablecandylist run")
    check(all("error code: -528" in text for text in listed[:-1]),
          "getavailablecandylist's answers before the list: %r" % listed[:-1])
    candies = json.loads(listed[-1])["candyList"]
    check(all(sorted(c) == ["assetCandyAmount", "assetId", "candyExpired", "putTime"] for c in candies),
          "the candy list %r" % candies)
    status = [json.loads(text) for text in answers(asset_out, chain_dir, "masternode status")]
    check_equal([st["status"] for st in status], ["Masternode successfully started"], "the masternode's status")


if __name__ == "__main__":
    run_tests(globals())
