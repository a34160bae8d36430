#!/usr/bin/env python3
"""Runs vesk-qt's entry (the test runner build of it, whose watcher grabs the windows) under a
virtual X server with a window manager (x11session.py) on a fresh regtest node, once in English and once in Chinese, and checks that
each picture was written: build/gui-screens/<page>.png. Later pages add their rows to RUNS."""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "functional"))
from test_framework import reserve_port  # noqa: E402

import x11session  # noqa: E402

# (picture suffix, extra arguments); each run writes every page of PAGES with the suffix.
RUNS = [
    ("", [], "[regtest]"),
    ("-zh_CN", ["-lang=zh_CN"], "[\u56de\u5f52\u6d4b\u8bd5\u7f51]"),
]
PAGES = ["splash", "splash-message", "main-syncoverlay", "main", "main-narrowed", "shutdown", "shutdown-screen",
         "send-coincontrol-confirm"] + [
    page + edge
    for edge in ("-min", "-1920")
    for page in ("send-coin-fee-open", "send-coin-fee-closed", "send-asset", "locked", "transactions")]


def png_colours(path):
    """Distinct pixel values of an 8-bit RGB(A) PNG (a blank grab has one)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("unexpected PNG format %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    colours, prev, i = set(), bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 0xFF
            elif ftype == 2:
                line[x] = (line[x] + b) & 0xFF
            elif ftype == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        for x in range(0, stride, channels * 7):
            colours.add(bytes(line[x:x + channels]))
        prev = line
    return colours


def overlay_and_summary_failures(stdout, run):
    """The sync overlay stays out on a lone node with nothing to fetch and says so when opened; the
    coin-control summary of a send with a memo gives the fee its confirmation gives."""
    kinds = {}
    for line in stdout.splitlines():
        parts = line.split("\t")
        kinds.setdefault(parts[0], []).append(parts[1:])
    failures = []
    if kinds.get("OVERLAY") != [["closed"]]:
        failures.append("%s: overlay lines %r, expected it closed" % (run, kinds.get("OVERLAY")))
    texts = kinds.get("OVERLAY-TEXT", [])
    if len(texts) != 1 or texts[0][0].startswith("Unknown. Syncing Headers") or texts[0][0] == "0":
        failures.append("%s: overlay text lines %r" % (run, texts))
    if [c[:1] for c in kinds.get("CONFIRM-FEE", [])] != [["as the summary"]]:
        failures.append("%s: confirmation fee lines %r, summary %r" % (run, kinds.get("CONFIRM-FEE"),
                                                                      kinds.get("SUMMARY")))
    if kinds.get("SEND-BALANCE"):
        failures.append("%s: the send page's balance never showed the mined coins: %r" % (run, kinds["SEND-BALANCE"]))
    return failures


# Pictures of whole screens with a window manager, each a run of its own: (picture, action, screen
# size, extra arguments, kept window settings, the lines the run must print).
SCREEN_RUNS = [
    ("start-warnings", "start-warnings", None, ["-dbcache=999999", "-keypool=0"], None,
     [("WARNINGS-ACTIVE", ["box", "1"])]),
    # The window hidden as it first reaches the screen, then shown again: its warnings come with it.
    ("start-warnings-hidden", "start-warnings-hidden", None, ["-dbcache=999999", "-keypool=0"], None,
     [("FIRST-SHOW", ["hidden"]), ("WARNINGS-ACTIVE", ["box", "1"])]),
    # Kept from a 1920x1080 screen, off the bottom of this one.
    # (A store without the mark of the one-time clean-up would lose them to it.)
    ("restored-1366", "restore-small", "1366x768", [],
     {"fMigrationDone121": "true", "nWindowPos": "@Point(100 50)", "nWindowSize": "@Size(1300 760)"},
     [("START", ["maximised"]), ("RESTORED", ["inside"]), ("COIN-CONTROL-WINDOW", ["kept"])]),
]


def run_session(cmd, env, timeout):
    """Runs cmd in a session of its own, so that on a hang the X server and the program go with the
    wrapper: (stdout, stderr, exit code, whether it ended in time)."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
        return out, err, proc.returncode, True
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        return out, err, proc.returncode, False


def run_screen_case(entry, build, screens, case):
    """One run of SCREEN_RUNS; the failures it found."""
    picture, action, screen, extra, kept, expected = case
    failures = []
    path = os.path.join(screens, picture + ".png")
    if os.path.exists(path):
        os.remove(path)
    nodes = os.path.join(build, "test-qt-nodes")
    datadir = tempfile.mkdtemp(prefix="screens-", dir=nodes if os.path.isdir(nodes) else None)
    try:
        config = os.path.join(datadir, "config")
        if kept:
            os.makedirs(os.path.join(config, "Vesk"))
            with open(os.path.join(config, "Vesk", "Vesk-Qt-testnet.conf"), "w") as f:
                f.write("[General]\n" + "".join("%s=%s\n" % item for item in kept.items()))
        env = dict(os.environ, VESK_TEST_ENTRY_ACTION=action, VESK_TEST_ENTRY_SCREEN_DIR=screens,
                   VESK_TEST_ENTRY_SCREEN_SUFFIX="", XDG_CONFIG_HOME=config)
        env.pop("QT_QPA_PLATFORM", None)
        cmd = x11session.command([entry, "-regtest", "-datadir=" + datadir, "-port=%d" % reserve_port(),
                                  "-bind=127.0.0.1", "-keypool=10"] + extra, screen)
        out, err, code, ended = run_session(cmd, env, 300)
        if not ended:
            failures.append("%s: no end after 300 s" % picture)
        print(out, end="")
        lines = [line.split("\t") for line in out.splitlines()]
        for kind, want in expected:
            got = [line[1:] for line in lines if line[0] == kind]
            if len(got) != 1:
                failures.append("%s: %s lines %r, expected one" % (picture, kind, got))
            elif got[0][:len(want)] != want:
                failures.append("%s: %s line %r, expected %r" % (picture, kind, got[0], want))
        if code != 0:
            failures.append("%s: exit code %d, stderr: %s" % (picture, code, err[-2000:]))
        if not os.path.exists(path):
            failures.append("%s was not written" % path)
        elif len(png_colours(path)) < 3:
            failures.append("%s is blank" % path)
    finally:
        shutil.rmtree(datadir, ignore_errors=True)
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entry", required=True)
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    screens = os.path.join(args.build, "gui-screens")
    os.makedirs(screens, exist_ok=True)
    failures = []
    for suffix, extra, title_suffix in RUNS:
        datadir = tempfile.mkdtemp(prefix="screens-", dir=os.path.join(args.build, "test-qt-nodes")
                                   if os.path.isdir(os.path.join(args.build, "test-qt-nodes")) else None)
        try:
            # Settings of their own: a window size kept from an earlier run would change the pictures.
            env = dict(os.environ, VESK_TEST_ENTRY_ACTION="screens", VESK_TEST_ENTRY_SCREEN_DIR=screens,
                       VESK_TEST_ENTRY_SCREEN_SUFFIX=suffix, XDG_CONFIG_HOME=os.path.join(datadir, "config"))
            env.pop("QT_QPA_PLATFORM", None)
            for page in PAGES:
                path = os.path.join(screens, page + suffix + ".png")
                if os.path.exists(path):
                    os.remove(path)
            cmd = x11session.command([args.entry, "-regtest", "-datadir=" + datadir, "-port=%d" % reserve_port(),
                                      "-bind=127.0.0.1", "-keypool=10"] + extra)
            out, err, code, ended = run_session(cmd, env, 540)
            if not ended:
                failures.append("%s: no end after 540 s" % (" ".join(extra) or "English"))
            p = subprocess.CompletedProcess(cmd, code, out, err)
            print(p.stdout, end="")
            # Keys and focus as on a desktop only with the manager on the screen.
            if "x11session: %s manages" % x11session.WM not in p.stderr:
                failures.append("%s: no window manager, stderr: %s" % (" ".join(extra) or "English", p.stderr[-2000:]))
            # The window's title carries the network's name in the run's language.
            windows = [line for line in p.stdout.splitlines() if line.startswith("WINDOW\t")]
            if len(windows) != 1 or title_suffix not in windows[0]:
                failures.append("%s: window lines %r, expected one with %s" % (" ".join(extra) or "English", windows,
                                                                              title_suffix))
            # The server's screen is 1280 pixels wide.
            columns = [line.split("\t")[1:] for line in p.stdout.splitlines() if line.startswith("COLUMN\t")]
            if columns != [["locked assets name", "140"]]:
                failures.append("%s: column lines %r, expected the locked page's asset names at 140" %
                                (" ".join(extra) or "English", columns))
            # The asset pictures show the asset's form: the name was typed before the list held it.
            modes = [line.split("\t")[1:] for line in p.stdout.splitlines() if line.startswith("MODE\t")]
            if modes != [["send-asset-min", "asset"], ["send-asset-1920", "asset"]]:
                failures.append("%s: mode lines %r, expected the asset pictures in asset mode" %
                                (" ".join(extra) or "English", modes))
            # Narrowed after widening, the window goes back to its least size.
            narrowed = [line.split("\t")[1:] for line in p.stdout.splitlines() if line.startswith("NARROWED\t")]
            if narrowed != [["least"]]:
                failures.append("%s: narrowed lines %r, expected the least size" % (" ".join(extra) or "English", narrowed))
            # The screen shows the shutdown notice while the shutdown blocks the window's thread.
            notice = [line.split("\t")[1:] for line in p.stdout.splitlines()
                      if line.startswith("SHUTDOWN-WINDOW-ON-SCREEN\t")]
            if notice != [["notice"]]:
                failures.append("%s: shutdown screen lines %r, expected the notice" % (" ".join(extra) or "English", notice))
            failures += overlay_and_summary_failures(p.stdout, " ".join(extra) or "English")
            if p.returncode != 0:
                failures.append("%s: exit code %d, stderr: %s" % (" ".join(extra) or "English", p.returncode,
                                                                  p.stderr[-2000:]))
            for page in PAGES:
                path = os.path.join(screens, page + suffix + ".png")
                if not os.path.exists(path):
                    failures.append("%s was not written" % path)
                    continue
                colours = len(png_colours(path))
                print("%s: %d colours sampled" % (path, colours))
                if colours < 3:
                    failures.append("%s is blank (%d colours)" % (path, colours))
        finally:
            shutil.rmtree(datadir, ignore_errors=True)
    for case in SCREEN_RUNS:
        failures += run_screen_case(args.entry, args.build, screens, case)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
