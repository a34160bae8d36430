#!/usr/bin/env python3
"""vesk-qt on a desktop (Xvfb with openbox, test/gui/x11session.py) with minimise to tray and
minimise on close stored in its settings, seen from outside as a user's task bar sees it: through
the window manager's client list (_NET_CLIENT_LIST). Without a tray a minimised window stays in
the list and comes back when activated; with a tray (trayer) it leaves the list for the tray and
comes back when the tray goes away. Pictures of the screen go to the build's gui-screens/, or to
the folder VESK_GUI_SCREENS names."""
import os
import re
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
import x11session  # noqa: E402
from test_framework import check, reserve_port, run_tests, skip_script  # noqa: E402

TITLE = "Vesk Core - Wallet [regtest]"
# Bounds a wait for something that has to happen (a start under a sanitizer is slow); no step
# of the test depends on how long anything takes.
WAIT = 120
STOP_TIMEOUT = 300
TOOLS = ("xvfb-run", "openbox", "xprop", "xwininfo", "xdotool", "import")
SESSION_MARK = "VESK_TRAY_TEST_SESSION"


def x(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True).stdout


def client_list():
    """The windows the window manager lists for task bars."""
    out = x("xprop", "-root", "_NET_CLIENT_LIST")
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out.split("#", 1)[1])] if "#" in out else []


def main_window(pid):
    for w in client_list():
        props = x("xprop", "-id", hex(w), "_NET_WM_PID", "WM_NAME")
        if re.search(r"_NET_WM_PID\(CARDINAL\) = %d\b" % pid, props) and '"%s"' % TITLE in props:
            return w
    return None


def state(w):
    """The window's state as the window manager keeps it: Normal, Iconic, or None once withdrawn."""
    m = re.search(r"window state: (\w+)", x("xprop", "-id", hex(w), "WM_STATE"))
    return m.group(1) if m else None


def viewable(w):
    return "Map State: IsViewable" in x("xwininfo", "-id", hex(w))


def wait_until(condition, what, program):
    deadline = time.monotonic() + WAIT
    while True:
        result = condition()
        if result:
            return result
        check(program.poll() is None, "vesk-qt ended (%s) while waiting until %s" % (program.returncode, what))
        check(time.monotonic() < deadline, "not within %d s: %s" % (WAIT, what))
        time.sleep(0.05)


def picture(ctx, name):
    check(x11session.picture(ctx.bindir, name), "no picture of the screen")


class Gui:
    """vesk-qt on a fresh regtest data directory, its settings with both hide options on."""

    def __init__(self, ctx, name):
        self.datadir = os.path.join(ctx.tmpdir, name)
        config = os.path.join(ctx.tmpdir, name + "-config")
        os.makedirs(os.path.join(config, "Vesk"))
        with open(os.path.join(config, "Vesk", "Vesk-Qt-testnet.conf"), "w") as f:
            f.write("[General]\nfMinimizeToTray=true\nfMinimizeOnClose=true\n")
        os.makedirs(self.datadir)
        runtime = os.path.join(ctx.tmpdir, name + "-runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        if ctx.sanitizer == "thread":
            # Qt is not built with the sanitizer: its own threads pass blocks by locks it cannot see.
            env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":ignore_noninstrumented_modules=1"
        args = ["-regtest", "-datadir=" + self.datadir, "-port=%d" % reserve_port(), "-rpcport=%d" % reserve_port(),
                "-listen=0", "-dnsseed=0", "-discover=0", "-listenonion=0", "-splash=0"]
        self.log = open(os.path.join(ctx.tmpdir, name + ".out"), "w")
        self.process = subprocess.Popen([os.path.join(ctx.bindir, "qt", "vesk-qt")] + args, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.window = wait_until(lambda: main_window(self.process.pid), "the main window is in the client list",
                                 self.process)
        wait_until(lambda: state(self.window) == "Normal" and viewable(self.window), "the main window is shown",
                   self.process)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def gui_test(fn):
    def run(ctx):
        gui = None
        try:
            gui = Gui(ctx, fn.__name__)
            fn(ctx, gui)
        finally:
            if gui:
                gui.stop()
    return run


@gui_test
def test_minimise_without_a_tray(ctx, gui):
    subprocess.run(["xdotool", "windowminimize", str(gui.window)], check=True)
    # Iconic, or already gone from the list where the program hid it.
    wait_until(lambda: gui.window not in client_list() or state(gui.window) == "Iconic", "the window is minimised",
               gui.process)
    picture(ctx, "tray-none-minimised.png")
    subprocess.run(["xdotool", "windowactivate", str(gui.window)])
    # A hidden window left the list: no task bar shows it and nothing brings it back.
    back = wait_until(lambda: "gone" if gui.window not in client_list()
                      else "back" if state(gui.window) == "Normal" and viewable(gui.window) else None,
                      "the window is back or gone", gui.process)
    check(back == "back", "the minimised window left the client list: no task bar can bring it back")
    check(gui.window in client_list(), "the window left the client list after it came back")
    picture(ctx, "tray-none-restored.png")


@gui_test
def test_tray_that_goes_away(ctx, gui):
    # The tray comes once the window is up: the window asks for a tray at each minimise.
    trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                               "--height", "24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: subprocess.run(["xdotool", "search", "--class", "trayer"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0, "the tray is up", gui.process)
        subprocess.run(["xdotool", "windowminimize", str(gui.window)], check=True)
        wait_until(lambda: gui.window not in client_list() and not viewable(gui.window), "the window hides to the tray",
                   gui.process)
        picture(ctx, "tray-hidden.png")
    finally:
        trayer.terminate()
        trayer.wait()
    wait_until(lambda: gui.window in client_list() and state(gui.window) == "Normal" and viewable(gui.window),
               "the window comes back once the tray is gone", gui.process)
    picture(ctx, "tray-gone-restored.png")


if __name__ == "__main__":
    missing = x11session.missing(TOOLS + ("trayer",))
    if missing:
        skip_script("needs %s" % ", ".join(missing))
    bindir = sys.argv[sys.argv.index("--bindir") + 1] if "--bindir" in sys.argv else ""
    if not os.access(os.path.join(bindir, "qt", "vesk-qt"), os.X_OK):
        skip_script("this build has no vesk-qt")
    # Into a desktop of its own first: a fresh X server with the window manager and no tray.
    x11session.enter(__file__, SESSION_MARK)
    run_tests(globals())
