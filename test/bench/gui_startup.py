#!/usr/bin/env python3
"""Start-up time of vesk-qt on a copy of the fork-era regtest chain (test/functional/forkchain.py),
beside veskd's on the same copy: vesk-qt from exec until its main window is mapped on a virtual X
server (xwininfo), veskd from exec until "Done loading" is in its debug log. Rounds alternate the
two programs; after an unmeasured first start of each (the wallet is made then) both use one data
directory. Prints min / median / max seconds and the ratio of the medians.

Not run by CI. Usage: gui_startup.py --bindir build/src [--rounds 5] [--keep]
Needs Xvfb and xwininfo."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from benchkit import QUIET, run  # noqa: E402
from forkchain import ForkChain  # noqa: E402
from test_framework import check  # noqa: E402

WINDOW_TITLE = "Vesk Core - Wallet [regtest]"
POLL = 0.02
START_TIMEOUT = 900
STOP_TIMEOUT = 300


def start_xvfb():
    """An X server on the first free display from :90 on; (process, display)."""
    for number in range(90, 140):
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            continue
        display = ":%d" % number
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if subprocess.run(["xwininfo", "-root", "-display", display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return xvfb, display
            if xvfb.poll() is not None:
                break
            time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
    raise RuntimeError("no X display could be started")


def window_mapped(display):
    p = subprocess.run(["xwininfo", "-display", display, "-name", WINDOW_TITLE], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, universal_newlines=True)
    return p.returncode == 0 and "Map State: IsViewable" in p.stdout


def log_has(path, offset, text):
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            return text.encode() in f.read()
    except FileNotFoundError:
        return False


def stop(process, what):
    process.send_signal(signal.SIGTERM)
    try:
        check(process.wait(timeout=STOP_TIMEOUT) == 0, "%s ended with %s" % (what, process.returncode))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise


def timed_start(cmd, env, ready, what):
    """Seconds from exec until ready() holds; the program is stopped afterwards."""
    start = time.perf_counter()
    process = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not ready():
            check(process.poll() is None, "%s ended during its start-up (%s)" % (what, process.returncode))
            check(time.perf_counter() - start < START_TIMEOUT, "%s did not start in %d s" % (what, START_TIMEOUT))
            time.sleep(POLL)
        return time.perf_counter() - start
    finally:
        stop(process, what)


def body(ctx, options):
    veskd = os.path.join(ctx.bindir, "daemon", "veskd")
    veskqt = os.path.join(ctx.bindir, "qt", "vesk-qt")
    check(os.access(veskqt, os.X_OK), "no vesk-qt under %s" % ctx.bindir)
    datadir = ForkChain(ctx).fresh_datadir(ctx)
    log = os.path.join(datadir, "regtest", "debug.log")
    # A second start within a minute of the last one finds its wallet backup there and says so in
    # a box, which nobody would press here.
    args = ["-regtest", "-datadir=" + datadir, "-createwalletbackups=0"] + QUIET
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=tempfile.mkdtemp(dir=ctx.tmpdir))
        env.pop("QT_QPA_PLATFORM", None)

        def daemon():
            # Only this start's lines count: the log keeps those of the earlier ones.
            offset = os.path.getsize(log) if os.path.exists(log) else 0
            return timed_start([veskd] + args, env, lambda: log_has(log, offset, "Done loading"), "veskd")

        def gui():
            return timed_start([veskqt] + args, env, lambda: window_mapped(display), "vesk-qt")

        # The first start of each makes the wallet and warms the file cache: not measured.
        daemon()
        gui()
        times = {"veskd": [], "vesk-qt": []}
        for _ in range(options.count):
            times["veskd"].append(daemon())
            times["vesk-qt"].append(gui())
    finally:
        xvfb.terminate()
        xvfb.wait()
    reference = statistics.median(times["veskd"])
    print("start-up on the fork-era chain, %d rounds" % options.count)
    for name in ("veskd", "vesk-qt"):
        values = times[name]
        what = "exec to \"Done loading\"" if name == "veskd" else "exec to the main window mapped"
        print("%-8s %-32s min %7.2f  median %7.2f  max %7.2f  s   median / veskd %5.2f" % (
            name, what, min(values), statistics.median(values), max(values), statistics.median(values) / reference))


if __name__ == "__main__":
    run(body, count_default=5)
