#!/usr/bin/env python3
"""The questions before an application registration or an asset issue burns coins, and before
candy is put, asked by vesk-qt on a desktop (Xvfb with openbox at 1366x768, test/gui/x11session.py)
over the asset chain, answered by real key presses and clicks: the default button is Cancel (read
on the accessibility bus), a Return sends nothing, and only a click on Yes sends the transaction. An
add-issue finer than the asset's decimals is refused with that reason, and no question. The box
of a wrong passphrase at an unlock has its button in the window's language. A URL without its
scheme is kept as typed and refused with its reason at the register button, and a wallet short of
the burn is told the burn and the fee apart.

The window's language is zh_CN, or the one VESK_GUI_LANG names (zh_TW, en); with VESK_GUI_TRAY=1
a tray (trayer) is up beside the window. Pictures of the screen go to the build's gui-screens/, or
to the folder VESK_GUI_SCREENS names."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))
sys.path.insert(0, HERE)
import atspi  # noqa: E402
import x11session  # noqa: E402
from assetchain import QUIET, prepared_chain, wallet_state  # noqa: E402
from forkchain import LONG_CHAIN_START_TIMEOUT, read_test_keys  # noqa: E402
from guinode import GuiNode  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, skip_script  # noqa: E402
from test_framework import wait_until as framework_wait_until  # noqa: E402
from walletutil import ZELLS  # noqa: E402

TOOLS = ("xvfb-run", "openbox", "xprop", "xdotool", "import", "gdbus", "dbus-run-session")
SESSION_MARK = "VESK_BURN_QUESTION_SESSION"
SCREEN = "1366x768"
# What a person reads on the page and the box, per window language.
WORDS = {
    "zh_CN": {"register": "注册", "issue": "分发", "put": "确定", "yes": "是", "cancel": "取消", "burn": "500.00 tVESK",
              "decimals": "金额的小数位数超过了该资产的 8 位", "ok": "确定",
              "bad url": "无效的 URL：URL 以 http:// 或 https:// 开头，且其后还有内容",
              "no funds": "余额不足：注册应用需要消耗 500.00 tVESK，另需约 0.01 tVESK 作为手续费（共 500.01 tVESK）"},
    "zh_TW": {"register": "註冊", "issue": "分發", "put": "確定", "yes": "是", "cancel": "取消", "burn": "500.00 tVESK",
              "decimals": "金額的小數位數超過了該資產的 8 位", "ok": "確定",
              "bad url": "無效的 URL：URL 以 http:// 或 https:// 開頭，且其後還有內容",
              "no funds": "餘額不足：註冊應用需要消耗 500.00 tVESK，另需約 0.01 tVESK 作為手續費（共 500.01 tVESK）"},
    "en": {"register": "Register", "issue": "Distribute", "put": "OK", "yes": "Yes", "cancel": "Cancel", "burn": "500.00 tVESK",
           "decimals": "The amount has more decimal places than the asset's 8", "ok": "Ok",
           "bad url": "Invalid URL: a URL starts with http:// or https:// and has more after it",
           "no funds": "Insufficient funds: registering an application burns 500.00 tVESK, and about 0.01 tVESK more "
                       "pays its fee (500.01 tVESK in all)"},
}
BURN = 500 * ZELLS
ISSUE_FIELDS = ["Burnless", "bl", "g", "1000000", "1000", "8", "An asset of the test", "None"]
FIELDS = ["Burnless", "Acme", "https://acme.example", "https://acme.example/logo.png",
          "https://acme.example/cover.png", "An application of the test"]


def wait_until(what, condition, timeout):
    """condition's first true answer, polled until timeout: what no step may wait on longer."""
    return framework_wait_until(what, condition, timeout, interval=0.1)


def picture(ctx, name):
    check(x11session.picture(ctx.bindir, name), "no picture of the screen")


def click(node):
    x, y = node.centre()
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "50"] + list(keys), check=True)


class Window:
    """vesk-qt's widgets as the accessibility bus shows them."""

    def __init__(self, gui):
        self.gui = gui
        self.address = wait_until("the accessibility bus", atspi.bus_address, 60)
        self.root = wait_until("vesk-qt on the accessibility bus", self.find_root, 120)

    def find_root(self):
        for root in atspi.applications(self.address):
            if root.role() == "application" and root.children():
                return root
        return None

    def widgets(self):
        check(self.gui.process.poll() is None, "vesk-qt ended (%s)" % self.gui.process.returncode)
        return list(self.root.walk())

    def boxes(self):
        """The boxes open: their push buttons by name and the words of their labels."""
        found = []
        for top in self.root.children():
            try:
                role = top.role()
                if not ("alert" in role or "dialog" in role) or atspi.STATE_SHOWING not in top.states():
                    continue
                items = list(top.walk())
            except RuntimeError:
                continue
            found.append({"node": top,
                          "buttons": {name: n for n, role, name in items if role == "push button"},
                          "text": " ".join(name for n, role, name in items if role == "label")})
        return found

    def box(self, what, which=lambda box: True):
        """The first open box that which takes, once there is one."""
        try:
            return wait_until(what, lambda: next((box for box in self.boxes() if which(box)), None), 60)
        except TestFailure as e:
            tops = [(top.role(), top.name()) for top in self.root.children()]
            raise TestFailure("%s; the windows: %r" % (e, tops))

    def no_question(self, what):
        wait_until(what, lambda: not any(is_question(self, box) for box in self.boxes()), 60)


def form(window, button):
    """The page's text fields (top to bottom) and the button named button."""
    widgets = wait_until("the page's form", lambda: [w for w in window.widgets() if w[1] == "text"] and
                         window.widgets(), 60)
    fields = sorted((n for n, role, name in widgets if role == "text"), key=lambda n: n.extents()[1])
    buttons = [n for n, role, name in widgets if role == "push button" and name == window.words[button]]
    check_equal(len(buttons), 1, "%s buttons on the page" % button)
    return fields, buttons[0]


def fill(fields, texts):
    check(len(fields) >= len(texts), "the form's fields: %d" % len(fields))
    for field, text in zip(fields, texts):
        click(field)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def is_question(window, box):
    return window.words["yes"] in box["buttons"]


def ask(window, button, words):
    click(button)
    box = window.box("the question", lambda box: is_question(window, box))
    check(words in box["text"], "the question names %s: %r" % (words, box["text"]))
    check(window.words["cancel"] in box["buttons"], "the question has its Cancel button: %r" % list(box["buttons"]))
    return box


def on_desktop(keys, page):
    """A test of vesk-qt on the asset chain, its wallet holding the named test keys, at page (a tab's key)."""
    def wrap(fn):
        def run(ctx):
            chain = prepared_chain(ctx)
            if chain is None:
                return
            lang = os.environ.get("VESK_GUI_LANG", "zh_CN")
            check(lang in WORDS, "VESK_GUI_LANG: one of %s" % ", ".join(WORDS))
            tray = None
            if tray_up():
                tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                         "--height", "24"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_until("the tray is up", lambda: subprocess.run(["xdotool", "search", "--class", "trayer"],
                                                                    stdout=subprocess.DEVNULL).returncode == 0, 60)
            try:
                gui = GuiNode(ctx, len(ctx.nodes), datadir=chain.fresh_datadir(ctx),
                              start_timeout=LONG_CHAIN_START_TIMEOUT)
                ctx.nodes.append(gui)
                gui.screen = True
                gui.start(QUIET + ["-server", "-listen=0", "-lang=" + lang])
                test_keys = read_test_keys()
                wifs = [test_keys[role][i].wif for role, i in keys]
                for n, wif in enumerate(wifs):
                    gui.rpc("importprivkey", [wif, "", n == len(wifs) - 1], timeout=600)
                past_the_chain_wait(gui)
                window = Window(gui)
                window.words = WORDS[lang]
                window.suffix = "-%s%s" % (lang, "-tray" if tray else "")
                frame = wait_until("the main window", lambda: [n for n, role, name in window.widgets()
                                                               if role == "frame" and name.startswith("Vesk Core")], 60)[0]
                click(frame)
                key(page)
                fn(ctx, gui, window)
                gui.stop()
            finally:
                if tray:
                    tray.terminate()
                    tray.wait()
        return run
    return wrap


def return_then_yes(ctx, gui, window, button, name, words, burn=True):
    """The question the button asks, which names words: a Return on it sends nothing, a click on
    Yes sends one transaction (which burns BURN where burn is set)."""
    before = wallet_state(gui)[0]
    check(before > BURN, "the wallet can pay the burn: %d" % before)
    box = ask(window, button, words)
    default = [name for name, n in box["buttons"].items() if atspi.STATE_IS_DEFAULT in n.states()]
    picture(ctx, "%s-question%s.png" % (name, window.suffix))
    key("Return")
    window.no_question("the question closes on Return")
    # The bus answers from the window's own thread: once it shows no box, the click's handler is done.
    window.widgets()
    check_equal(gui.rpc("getrawmempool"), [], "the pool after a Return on the question")
    check_equal(wallet_state(gui)[0], before, "the balance after a Return on the question")
    check_equal(default, [window.words["cancel"]], "the question's default button")

    box = ask(window, button, words)
    click(box["buttons"][window.words["yes"]])
    done = window.box("the answer", lambda box: not is_question(window, box))
    picture(ctx, "%s-done%s.png" % (name, window.suffix))
    pool = gui.rpc("getrawmempool")
    check_equal(len(pool), 1, "transactions in the pool after a click on Yes")
    tx = gui.rpc("getrawtransaction", [pool[0], 1])
    if burn:
        burnt = [o for o in tx["vout"] if isinstance(o["value"], (int, float)) and round(o["value"] * ZELLS) == BURN]
        check(burnt, "the transaction burns %d zells: %r" % (BURN, tx["vout"]))
        check(wallet_state(gui)[0] <= before - BURN, "the balance after the transaction")
    click(list(done["buttons"].values())[0])
    wait_until("the answer closes", lambda: not window.boxes(), 60)


@on_desktop([("masternode", 0), ("masternode", 1)], "alt+6")
def test_registration_question(ctx, gui, window):
    fields, register = form(window, "register")
    fill(fields, FIELDS)
    picture(ctx, "register-form%s.png" % window.suffix)
    return_then_yes(ctx, gui, window, register, "register", window.words["burn"])


# The application admin's key holds the chain's application, which an issue needs.
@on_desktop([("masternode", 0), ("appadmin", 0)], "alt+7")
def test_issue_question(ctx, gui, window):
    fields, issue = form(window, "issue")
    fill(fields, ISSUE_FIELDS)
    picture(ctx, "issue-form%s.png" % window.suffix)
    return_then_yes(ctx, gui, window, issue, "issue", window.words["burn"])


@on_desktop([("masternode", 0), ("appadmin", 0)], "alt+8")
def test_put_candy_question(ctx, gui, window):
    fields, put = form(window, "put")
    # Past the asset's name: the months the candy lasts.
    fill(fields[1:2], ["1"])
    return_then_yes(ctx, gui, window, put, "candy", "420000.00000000 fxl", burn=False)


@on_desktop([], "alt+6")
def test_registration_refusals(ctx, gui, window):
    """A URL without its scheme is taken while typed and refused at the register button with the
    reason; a wallet without the burn is told the burn and the fee apart."""
    fields, register = form(window, "register")
    fill(fields, ["Fundless", "Acme", "htt", "https://a.example/l.png", "https://a.example/c.png", "A description"])
    check_equal(fields[2].call("org.a11y.atspi.Text.GetText", "0", "4096")[0], "htt", "the URL as typed")
    for answer, url in (("bad url", None), ("no funds", "https://a.example")):
        if url:
            click(fields[2])
            key("ctrl+a", "BackSpace")
            subprocess.run(["xdotool", "type", "--delay", "20", url], check=True)
        click(register)
        box = window.box("the register button's answer")
        picture(ctx, "register-%s%s.png" % (answer.replace(" ", "-"), window.suffix))
        check_equal(box["text"], window.words[answer], "the register button's answer")
        check(not is_question(window, box), "a refusal, not a question")
        click(list(box["buttons"].values())[0])
        wait_until("the refusal closes", lambda: not window.boxes(), 60)
    check_equal(gui.rpc("getrawmempool"), [], "the pool after the refusals")


@on_desktop([("masternode", 0), ("appadmin", 0)], "alt+7")
def test_add_issue_past_the_decimals(ctx, gui, window):
    """An add-issue finer than the asset's decimals is refused with the reason, before any question."""
    kinds = wait_until("the issue's kinds", lambda: [n for n, role, name in window.widgets() if role == "combo box"], 60)
    click(kinds[0])
    key("Down", "Return")
    # The add-issue form: the asset's name (the admin's asset chosen), the amount, a remark.
    wait_until("the add-issue form", lambda: len([w for w in window.widgets() if w[1] == "text"]) == 3, 60)
    fields, issue = form(window, "issue")
    fill(fields[1:2], ["0.000000001"])
    click(issue)
    box = window.box("the add-issue's answer")
    picture(ctx, "add-decimals%s.png" % window.suffix)
    check(not is_question(window, box), "a refusal, not a question: %r" % box["text"])
    check(window.words["decimals"] in box["text"], "the refusal names the decimals: %r" % box["text"])
    click(list(box["buttons"].values())[0])
    wait_until("the refusal closes", lambda: not window.boxes(), 60)
    check_equal(gui.rpc("getrawmempool"), [], "the pool after the refusal")


def test_unlock_wrong_passphrase(ctx):
    """The box of a wrong passphrase at an unlock: its one button reads in the window's language."""
    lang = os.environ.get("VESK_GUI_LANG", "zh_CN")
    gui = GuiNode(ctx, len(ctx.nodes))
    ctx.nodes.append(gui)
    gui.screen = True
    args = QUIET + ["-server", "-listen=0", "-lang=" + lang]
    gui.start(args)
    # The node stops once its wallet is encrypted.
    gui.rpc_call("encryptwallet", ["the right passphrase"])
    gui.wait_exit()
    gui.start(args)
    window = Window(gui)
    window.words = WORDS[lang]
    frame = wait_until("the main window", lambda: [n for n, role, name in window.widgets()
                                                   if role == "frame" and name.startswith("Vesk Core")], 60)[0]
    click(frame)
    # The second of the title bar's menus: Settings.
    menus = wait_until("the title bar's menus", lambda: [n for n, role, name in window.widgets() if role == "button menu"], 60)
    click(menus[1])
    # Its Unlock Wallet item, by its mnemonic (the menu's items are not on the bus).
    key("u")
    dialog = window.box("the passphrase dialog")
    passphrase = [n for n, role, name in dialog["node"].walk() if role in ("password text", "text")]
    check(passphrase, "the dialog has a passphrase field")
    click(passphrase[0])
    subprocess.run(["xdotool", "type", "--delay", "20", "a wrong passphrase"], check=True)
    key("Return")
    box = window.box("the wrong passphrase's box", lambda box: list(box["buttons"]) == [window.words["ok"]])
    picture(ctx, "unlock-wrong%s.png" % ("-" + lang))
    key("Return")
    check_equal(gui.rpc("getwalletinfo")["unlocked_until"], 0, "the wallet after a wrong passphrase")
    gui.stop()


def tray_up():
    return os.environ.get("VESK_GUI_TRAY") == "1"


if __name__ == "__main__":
    tools = TOOLS + (("trayer",) if os.environ.get("VESK_GUI_TRAY") == "1" else ())
    missing = x11session.missing(tools)
    if not os.access("/usr/libexec/at-spi-bus-launcher", os.X_OK):
        missing.append("at-spi-bus-launcher")
    if missing:
        skip_script("needs %s" % ", ".join(missing))
    bindir = sys.argv[sys.argv.index("--bindir") + 1] if "--bindir" in sys.argv else ""
    if not os.access(os.path.join(bindir, "qt", "vesk-qt"), os.X_OK):
        skip_script("this build has no vesk-qt")
    x11session.enter(__file__, SESSION_MARK, SCREEN, session_bus=True)
    run_tests(globals(), skip_under_sanitizer="each of its starts of vesk-qt on the asset chain takes close to three "
                                              "minutes under the address sanitizer (its wallet rescans 943,808 blocks)")
