#!/usr/bin/env python3
"""The alert sender of real veskd processes on regtest: -printalert builds, signs and prints the
upgrade alert without sending it, a bad -alertkey signs nothing, and -sendalert reaches two
loopback peers, which accept the alert without it applying to them."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_threads_ended, run_tests  # noqa: E402

# The private half of regtest's alert key: a test key, published with the tests on purpose.
REGTEST_ALERT_SECRET = "cTyvniKHrRHbQ5eu3N91JNDJj6SJeiHFBNJVpESeHDHMJMXji5X4"

QUIET = ["-dnsseed=0", "-discover=0"]


def read_stdout(node):
    with open(node.stdout_path, errors="replace") as f:
        return f.read()


def wait_for_stdout(node, text, timeout):
    deadline = time.monotonic() + timeout
    while True:
        out = read_stdout(node)
        if text in out:
            return out
        if node.process.poll() is not None:
            node.fail("exited before printing %r; stdout:\n%s" % (text, out))
        if time.monotonic() >= deadline:
            node.fail("did not print %r within %d s; stdout:\n%s" % (text, timeout, out))
        time.sleep(0.1)


def check_key_not_logged(node):
    log = "\n".join(node.log_lines())
    check(REGTEST_ALERT_SECRET not in log, "node%d logged the alert key" % node.index)


def test_printalert_prints_and_sends_nothing(ctx):
    peer = ctx.add_node().start(QUIET + ["-bind=127.0.0.1", "-debug=net", "-debug=alert"])
    node = ctx.add_node().start(QUIET + ["-listen=0", "-printalert", "-alertkey=" + REGTEST_ALERT_SECRET,
                                         "-connect=127.0.0.1:%d" % peer.port])
    out = wait_for_stdout(node, "vchSig=", 30)
    time.sleep(0.5)
    out = read_stdout(node)
    check(out.startswith("\nThreadSendAlert:\n"), "stdout does not begin with the sender's heading: %r" % out[:80])
    for part in ("hash=", "CAlert(", "vchMsg=", "vchSig="):
        check(part in out, "%r missing from stdout" % part)
    check(re.search(r"^hash=[0-9a-f]{64}$", out, re.M), "no 64-digit hash line")
    check('    strStatusBar = "URGENT: Upgrade required: see https://vesk.example"' in out, "status bar text")
    check(re.search(r"^vchSig=30[0-9a-f]+$", out, re.M), "no DER signature line")
    node.wait_for_log(r"Warning: -alertkey was given on the command line")
    # The peer completes its handshake but is sent no alert.
    peer.wait_for_log(r"receive version message: .*: version 70210")
    time.sleep(1)
    check(not any("received: alert" in line for line in peer.log_lines()), "the peer was sent an alert")
    check("Sending alert" not in read_stdout(node), "-printalert alone sent the alert")
    for n in (node, peer):
        check_key_not_logged(n)
        n.stop()
        check_threads_ended(n)


def test_bad_key_signs_nothing(ctx):
    node = ctx.add_node()
    conf = os.path.join(node.datadir, "vesk.conf")
    with open(conf, "a") as f:
        f.write("alertkey=cNotAKey111111111111111111111111111111111111111111111\n")
    os.chmod(conf, 0o644)
    node.start(QUIET + ["-listen=0", "-printalert"])
    wait_for_stdout(node, "CAlert::SignAlert() : vchSecret.SetString failed\n", 30)
    node.wait_for_log(r"ThreadSendAlert\(\) : could not sign alert")
    node.wait_for_log(r"holds -alertkey and can be read by other users")
    check("Warning: -alertkey was given on the command line" not in "\n".join(node.log_lines()),
          "a key from the configuration file was taken for one from the command line")
    out = read_stdout(node)
    check("ThreadSendAlert:" not in out and "vchSig=" not in out, "an alert was printed without a key")
    node.stop()
    check_threads_ended(node)


def test_sendalert_reaches_two_peers(ctx):
    peers = [ctx.add_node().start(QUIET + ["-bind=127.0.0.1", "-debug=alert"]) for _ in range(2)]
    sender = ctx.add_node()
    conf = os.path.join(sender.datadir, "vesk.conf")
    with open(conf, "a") as f:
        f.write("alertkey=%s\n" % REGTEST_ALERT_SECRET)
    os.chmod(conf, 0o600)
    sender.start(QUIET + ["-listen=0", "-sendalert"] + ["-connect=127.0.0.1:%d" % p.port for p in peers])
    # The sender waits a minute after start-up before it signs.
    out = wait_for_stdout(sender, "ThreadSendAlert() : Alert sent to", 120)
    time.sleep(0.5)
    out = read_stdout(sender)
    check("ThreadSendAlert() : Sending alert\n" in out, "no sending line")
    check(out.count("ThreadSendAlert() : Sent alert to 127.0.0.1:") == 2, "not one line per peer:\n" + out)
    check("ThreadSendAlert() : Alert sent to 2 nodes\n" in out, "not sent to 2 nodes:\n" + out)
    for p in peers:
        # Versions 70000-70103 do not include this node's 70210: accepted, relayed, not shown.
        p.wait_for_log(r"accepted alert 1, AppliesToMe\(\)=0")
    log = "\n".join(sender.log_lines())
    check("holds -alertkey" not in log and "given on the command line" not in log,
          "a private configuration file was warned about")
    for n in [sender] + peers:
        check_key_not_logged(n)
        n.stop()
        check_threads_ended(n)


if __name__ == "__main__":
    run_tests(globals())
