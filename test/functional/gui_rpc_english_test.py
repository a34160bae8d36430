#!/usr/bin/env python3
"""vesk-qt's RPC server (-server) answers in English as veskd does, whatever the window's language:
scripts read its answers. The refusal of a send is a text the window shows translated."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import Node, check, check_equal, run_tests, skip_script, wait_until  # noqa: E402

DENOMINATED = "Unable to locate enough Quelmix denominated funds for this transaction."


class GuiNode(Node):
    """The node inside vesk-qt, on Qt's platform without a screen, with settings of its own."""

    def args(self, extra):
        args = super().args(extra)
        args[0] = os.path.join(self.ctx.bindir, "qt", "vesk-qt")
        return args + ["-splash=0"]

    def start(self, extra=(), wait=True, env=None):
        runtime = os.path.join(self.ctx.tmpdir, "runtime%d" % self.index)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.ctx.tmpdir, "config%d" % self.index))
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


def mixed_send_refusal(node):
    """The refusal of a mixed send from a wallet whose coins are mined, none denominated."""
    synced_past_the_blocks(node)
    result, error = node.rpc_call("sendtoaddress", [node.rpc("getnewaddress"), 1, "", "", False, False, True])
    check(error is not None, "a mixed send without denominated coins was refused: %r" % result)
    return error["message"]


def test_answers_in_english_in_a_chinese_window(ctx):
    if not os.access(os.path.join(ctx.bindir, "qt", "vesk-qt"), os.X_OK):
        skip_script("this build has no vesk-qt")
    node = GuiNode(ctx, 0)
    node.start(["-server", "-lang=zh_CN", "-listen=0", "-dnsseed=0", "-discover=0", "-listenonion=0"])
    node.rpc("generate", [101])
    message = mixed_send_refusal(node)
    check(message.startswith(DENOMINATED), "the refusal in English: %r" % message)
    check(all(ord(c) < 128 for c in message), "no translated text in the answer: %r" % message)
    node.stop()
    node.start(["-server", "-lang=zh_TW", "-listen=0", "-dnsseed=0", "-discover=0", "-listenonion=0"])
    check_equal(mixed_send_refusal(node), message, "the refusal in a zh_TW window")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
