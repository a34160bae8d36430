#!/usr/bin/env python3
"""A virtual X screen with a window manager, as on a desktop: windows are framed, activated and
given the keyboard focus by the manager, and keys reach the focused widget as X input events.

As a program: x11session.py [--screen WxH] [--wm-only] -- COMMAND... runs COMMAND under a fresh Xvfb
with openbox (on a screen of SCREEN's size unless given) and exits with COMMAND's code (the ctest entries gui_x11_<class> run test_vesk_qt this way).
As a module: command(argv) is the line that does the same, for a caller that runs it itself."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = "1280x800x24"
WM = "openbox"
WM_START_TIMEOUT = 60


def command(argv, screen=None):
    """The command line that runs argv on a new virtual screen under the window manager; screen
    is its size as WxH, SCREEN's where none is given."""
    size = screen + "x24" if screen else SCREEN
    # Without -noreset the server resets once its last client has gone, and drops each client still
    # in its greeting then: a probe for the window manager that ends while the manager connects
    # would cost the manager its connection.
    return ["xvfb-run", "-a", "-s", "-screen 0 " + size + " -noreset", sys.executable, os.path.abspath(__file__),
            "--wm-only", "--"] + list(argv)


def enter(script, mark, screen=None, session_bus=False):
    """Runs script again, with this process's arguments, on a desktop of its own and ends with its
    code; returns at once in the process that runs there (mark names it in the environment). With
    session_bus the desktop has a session bus of its own, for the accessibility bus."""
    if os.environ.get(mark):
        return
    os.environ[mark] = "1"
    os.environ.pop("QT_QPA_PLATFORM", None)
    argv = [sys.executable, os.path.abspath(script)] + sys.argv[1:]
    if session_bus:
        argv = ["dbus-run-session", "--"] + argv
    sys.exit(subprocess.call(command(argv, screen)))


def missing(tools):
    """The tools of the list that no folder of PATH holds."""
    return [t for t in tools if not any(os.access(os.path.join(p, t), os.X_OK)
                                        for p in os.environ.get("PATH", "").split(os.pathsep))]


def picture(bindir, name):
    """A picture of the whole screen in the build's gui-screens/ (bindir is its src folder), or in
    the folder VESK_GUI_SCREENS names; its path, or None when none could be taken."""
    # Another build's programs are run with a folder of the caller's choosing: that build stays as it is.
    folder = os.environ.get("VESK_GUI_SCREENS") or os.path.join(os.path.dirname(bindir), "gui-screens")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    if subprocess.run(["import", "-window", "root", path]).returncode != 0:
        return None
    print("picture: %s" % path)
    return path


def wm_running(display):
    """Whether a window manager holds the screen: it names its check window on the root window."""
    p = subprocess.run(["xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True)
    return p.returncode == 0 and "window id #" in p.stdout


def start_wm(display, home):
    """Starts the window manager on display and returns it once it manages the screen."""
    # A home of its own: the user's settings stay out, and its cache and log go with the session.
    env = dict(os.environ, DISPLAY=display, HOME=home)
    for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        env.pop(key, None)
    wm = subprocess.Popen([WM, "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          universal_newlines=True)
    deadline = time.monotonic() + WM_START_TIMEOUT
    while not wm_running(display):
        if wm.poll() is not None:
            raise RuntimeError("%s ended with %d: %s" % (WM, wm.returncode, wm.stderr.read()[-2000:]))
        if time.monotonic() > deadline:
            wm.kill()
            wm.wait()
            raise RuntimeError("%s did not take the screen in %d s" % (WM, WM_START_TIMEOUT))
        time.sleep(0.1)
    return wm


def run_with_wm(argv):
    """Inside the virtual screen: the window manager, then argv; argv's exit code."""
    display = os.environ.get("DISPLAY")
    if not display:
        print("x11session: no DISPLAY", file=sys.stderr)
        return 2
    home = tempfile.mkdtemp(prefix="x11session-")
    try:
        wm = start_wm(display, home)
    except Exception:
        shutil.rmtree(home, ignore_errors=True)
        raise
    print("x11session: %s manages %s" % (WM, display), file=sys.stderr, flush=True)
    try:
        env = dict(os.environ)
        # The program is to run on the screen, not on Qt's offscreen platform a test environment may name.
        env.pop("QT_QPA_PLATFORM", None)
        return subprocess.call(argv, env=env)
    finally:
        wm.terminate()
        try:
            wm.wait(timeout=10)
        except subprocess.TimeoutExpired:
            wm.kill()
            wm.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    args = sys.argv[1:]
    screen = None
    if args[:1] == ["--screen"] and len(args) > 1:
        screen, args = args[1], args[2:]
    wm_only = bool(args) and args[0] == "--wm-only"
    if wm_only:
        args = args[1:]
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        print("usage: x11session.py -- COMMAND...", file=sys.stderr)
        return 2
    if wm_only:
        return run_with_wm(args)
    return subprocess.call(command(args, screen))


if __name__ == "__main__":
    sys.exit(main())
