"""Shared machinery of the functional tests: start real veskd processes on fresh data
directories and free loopback ports, wait for them, read their logs, stop them.

Each test file defines functions named test_* that take a TestContext, and ends with
    if __name__ == "__main__":
        sys.exit(run_tests(globals()))
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

READY_LINE = "Done loading"
START_TIMEOUT = 60
STOP_TIMEOUT = 60
LOG_TAIL_LINES = 40

# Reports of the address and undefined-behaviour sanitizers in a build-asan binary.
SANITIZER_PATTERNS = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: \w+Sanitizer")
TIMESTAMP = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})? ")


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise TestFailure("%s: expected %r, got %r" % (what, expected, actual))


def free_port():
    """A loopback port nobody listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def strip_timestamp(line):
    return TIMESTAMP.sub("", line, count=1)


def sanitizer_reports(text):
    return [line for line in text.splitlines() if SANITIZER_PATTERNS.search(line)]


def find_veskd(bindir):
    for candidate in (os.path.join(bindir, "daemon", "veskd"), os.path.join(bindir, "veskd")):
        if os.access(candidate, os.X_OK):
            return candidate
    raise TestFailure("no veskd under %s (looked in daemon/ and the folder itself)" % bindir)


class Node:
    """One veskd on its own data directory (regtest unless told otherwise)."""

    def __init__(self, ctx, index, datadir=None, chain="regtest"):
        self.ctx = ctx
        self.index = index
        self.datadir = datadir or ctx.make_datadir("node%d" % index)
        self.chain = chain
        self.port = free_port()
        self.rpcport = free_port()
        self.process = None
        self.log_offset = 0
        self.stdout_path = os.path.join(ctx.tmpdir, "node%d.%d.stdout" % (index, id(self)))
        self.stderr_path = os.path.join(ctx.tmpdir, "node%d.%d.stderr" % (index, id(self)))
        self.returncode = None
        conf = os.path.join(self.datadir, "vesk.conf")
        if not os.path.exists(conf):
            with open(conf, "w") as f:
                f.write("port=%d\nrpcport=%d\n" % (self.port, self.rpcport))

    def chain_dir(self):
        sub = {"regtest": "regtest", "test": "testnet3", "main": ""}[self.chain]
        return os.path.join(self.datadir, sub) if sub else self.datadir

    def log_path(self):
        return os.path.join(self.chain_dir(), "debug.log")

    def args(self, extra):
        args = [self.ctx.veskd, "-datadir=" + self.datadir]
        if self.chain == "regtest":
            args.append("-regtest")
        elif self.chain == "test":
            args.append("-testnet")
        return args + list(extra)

    def start(self, extra=(), wait=True):
        check(self.process is None, "node%d started twice" % self.index)
        self.returncode = None
        # Readiness is judged on this run's lines only; an earlier run left its own in the log.
        self.log_offset = len(self.log_lines())
        self._stdout = open(self.stdout_path, "w")
        self._stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen(self.args(extra), stdout=self._stdout, stderr=self._stderr,
                                        stdin=subprocess.DEVNULL)
        self.ctx.running.append(self)
        if wait:
            self.wait_ready()
        return self

    def log_lines(self):
        try:
            with open(self.log_path(), errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def stderr_text(self):
        try:
            with open(self.stderr_path, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def tail(self):
        lines = self.log_lines()[-LOG_TAIL_LINES:]
        return ("--- node%d debug.log (last %d lines) ---\n%s\n--- node%d stderr ---\n%s" %
                (self.index, len(lines), "\n".join(lines), self.index, self.stderr_text()))

    def fail(self, message):
        raise TestFailure("node%d: %s\n%s" % (self.index, message, self.tail()))

    def wait_for_log(self, pattern, timeout=START_TIMEOUT):
        """Waits for a line of this run matching the pattern; fails at once when the process dies."""
        regex = re.compile(pattern)
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.log_lines()[self.log_offset:]:
                if regex.search(line):
                    return line
            if self.process.poll() is not None:
                self.fail("exited with %d before logging %r" % (self.process.returncode, pattern))
            time.sleep(0.05)
        self.fail("no log line %r within %d s" % (pattern, timeout))

    def wait_ready(self):
        self.wait_for_log(re.escape(READY_LINE))

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self, sig=signal.SIGTERM, expect_code=0):
        """Signals the node, waits for it and checks its exit code and its error stream."""
        check(self.process is not None, "node%d is not running" % self.index)
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            self.returncode = self.process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.fail("did not stop within %d s of signal %d" % (STOP_TIMEOUT, sig))
        finally:
            self._finish()
        if expect_code is not None and self.returncode != expect_code:
            self.fail("exit code %d, expected %d" % (self.returncode, expect_code))
        self.check_sanitizers()
        return self.returncode

    def wait_exit(self, timeout=STOP_TIMEOUT):
        """For a node expected to end by itself (a refused start)."""
        try:
            self.returncode = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self._finish()
            self.fail("still running after %d s" % timeout)
        self._finish()
        self.check_sanitizers()
        return self.returncode

    def check_sanitizers(self):
        reports = sanitizer_reports(self.stderr_text())
        if reports:
            self.fail("sanitizer reports:\n" + "\n".join(reports))

    def _finish(self):
        self._stdout.close()
        self._stderr.close()
        if self in self.ctx.running:
            self.ctx.running.remove(self)
        self.process = None

    def kill(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self._finish()


class TestContext:
    def __init__(self, bindir, tmpdir):
        self.bindir = bindir
        self.veskd = find_veskd(bindir)
        self.tmpdir = tmpdir
        self.running = []
        self.nodes = []
        self._dirs = 0

    def make_datadir(self, name="datadir"):
        self._dirs += 1
        path = os.path.join(self.tmpdir, "%s.%d" % (name, self._dirs))
        os.makedirs(path)
        return path

    def add_node(self, **kwargs):
        node = Node(self, len(self.nodes), **kwargs)
        self.nodes.append(node)
        return node

    def run_veskd(self, args, timeout=STOP_TIMEOUT):
        """Runs veskd to its end; returns (exit code, stdout, stderr)."""
        try:
            p = subprocess.run([self.veskd] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, timeout=timeout, universal_newlines=True, errors="replace")
        except subprocess.TimeoutExpired:
            raise TestFailure("veskd %s did not end within %d s" % (" ".join(args), timeout))
        reports = sanitizer_reports(p.stderr)
        if reports:
            raise TestFailure("veskd %s: sanitizer reports:\n%s" % (" ".join(args), "\n".join(reports)))
        return p.returncode, p.stdout, p.stderr

    def cleanup(self):
        for node in list(self.running):
            node.kill()


def check_threads_ended(node):
    """Every named thread that logged its start also logged its end, and shutdown finished last."""
    lines = [strip_timestamp(line) for line in node.log_lines()]
    started = {}
    for line in lines:
        m = re.match(r"^(\S+) thread (start|exit|interrupt)$", line)
        if m:
            started[m.group(1)] = started.get(m.group(1), 0) + (1 if m.group(2) == "start" else -1)
    left = [name for name, count in started.items() if count != 0]
    if left:
        node.fail("threads without an end in the log: %s" % ", ".join(sorted(left)))
    if not lines or lines[-1] != "Shutdown: done":
        node.fail("the log does not end with the shutdown's last line")


def run_tests(namespace):
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True, help="the build's src folder (veskd is in its daemon/)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    options = parser.parse_args()

    tests = sorted((name, fn) for name, fn in namespace.items() if name.startswith("test_") and callable(fn))
    passed = failed = 0
    for name, fn in tests:
        tmpdir = tempfile.mkdtemp(prefix="vesk_func_")
        ctx = None
        ok = False
        start = time.time()
        try:
            ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
            fn(ctx)
            ok = True
        except TestFailure as e:
            print("FAIL %s: %s" % (name, e))
        except Exception:
            print("FAIL %s: unexpected error\n%s" % (name, traceback.format_exc()))
        finally:
            if ctx is not None:
                ctx.cleanup()
        if ok:
            passed += 1
            print("PASS %s (%.1f s)" % (name, time.time() - start))
        else:
            failed += 1
        if ok and not options.keep:
            shutil.rmtree(tmpdir, ignore_errors=True)
        else:
            print("     files kept in %s" % tmpdir)
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1
