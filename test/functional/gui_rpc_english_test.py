#!/usr/bin/env python3
"""vesk-qt's RPC server (-server) answers in English as veskd does, whatever the window's language:
scripts read its answers. The refusal of a send is a text the window shows translated."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guinode import GuiNode, synced_past_the_blocks  # noqa: E402
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402

DENOMINATED = "Unable to locate enough Quelmix denominated funds for this transaction."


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
