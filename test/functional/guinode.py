"""vesk-qt as a test node: the node inside the window, with settings and a runtime folder of its
own, on Qt's platform without a screen, or on the X screen of the session it runs in (screen=True)
with its widgets on the accessibility bus (test/gui/atspi.py)."""
import os

from test_framework import Node, wait_until


class GuiNode(Node):
    screen = False

    def args(self, extra):
        args = super().args(extra)
        args[0] = os.path.join(self.ctx.bindir, "qt", "vesk-qt")
        return args + ["-splash=0"]

    def start(self, extra=(), wait=True, env=None):
        runtime = os.path.join(self.ctx.tmpdir, "runtime%d" % self.index)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.ctx.tmpdir, "config%d" % self.index))
        if self.screen:
            env.pop("QT_QPA_PLATFORM", None)
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
        if getattr(self.ctx, "sanitizer", "none") == "thread":
            # Qt is not built with the sanitizer: its own threads pass blocks by locks it cannot see.
            env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":ignore_noninstrumented_modules=1"
        # Qt's platform without a screen never frees its screen objects: the suite's suppressions
        # excuse what its plugin allocates, found on the whole stack.
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sanitizer", "lsan.supp")
        env["LSAN_OPTIONS"] = "suppressions=%s:fast_unwind_on_malloc=0" % os.path.abspath(supp)
        super().start(extra, False, env)
        # Its start's messages are in the window's language: it is ready once it answers.
        if wait:
            self.wait_rpc_ready()
        return self


def synced_past_the_blocks(node):
    """A lone node has no peer to sync the masternode data from: its steps are taken by hand."""
    def past():
        if node.rpc("mnsync", ["status"])["AssetID"] >= 2:
            return True
        node.rpc("mnsync", ["next"])
        return False
    wait_until("the masternode sync is past the blocks", past, 60)
