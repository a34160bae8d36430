"""Shared machinery of the functional tests: start real veskd processes on fresh data
directories and reserved loopback ports, wait for them, read their logs, stop them.

Each test file defines functions named test_* that take a TestContext, and ends with
    if __name__ == "__main__":
        sys.exit(run_tests(globals()))
"""

import argparse
import base64
import errno
import fcntl
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zlib

READY_LINE = "Done loading"
START_TIMEOUT = 60
STOP_TIMEOUT = 60
# An exited process's sockets close with it; this only bounds the wait for a stray holder.
PORT_RELEASE_TIMEOUT = 30
LOG_TAIL_LINES = 40

# Ports come from a pool below the kernel's ephemeral range, so no client socket and no bind to
# port 0 (the stand-ins of the unit tests, which run beside these) can take one. Each script of a
# run starts in its own window of the pool, given by --portseed, so the scripts of one run do not
# even meet; a lock file per port makes that a guarantee, also for two runs at the same time (the
# release and the sanitizer build) and for the unit tests' servers, which lock the same files
# (src/test/fixtures/ports.cpp), as long as they share the temporary folder and the user.
PORT_POOL = (11000, 30000)
PORT_WINDOW = 200
# The chains' own ports, which a node started by hand or a default in a test may hold.
DEFAULT_PORTS = {5554, 5555, 15554, 15555, 25554, 25555}

# Reports of the address, undefined-behaviour and thread sanitizers in a sanitizer build.
SANITIZER_PATTERNS = re.compile(r"ERROR: AddressSanitizer|WARNING: ThreadSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: \w+Sanitizer")
TIMESTAMP = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{6})? ")


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise TestFailure("%s: expected %r, got %r" % (what, expected, actual))


def wait_until(what, predicate, timeout=90, interval=0.5):
    """Polls predicate every interval seconds and returns its first true answer; a TestFailure
    naming what when it stays false."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(interval)
    raise TestFailure("%s within %d s" % (what, timeout))


def wait_synced(source, follower, stall=90):
    """Waits until follower holds source's tip. A long sync (a slow sanitizer build) is fine as
    long as the follower's height keeps moving; it fails only after stall seconds without a new
    block, so it bounds a hang, not the speed."""
    last, moved = None, time.monotonic()
    while True:
        tip = source.rpc("getbestblockhash")
        if follower.rpc("getbestblockhash") == tip:
            return
        height = follower.rpc("getblockcount")
        if height != last:
            last, moved = height, time.monotonic()
        elif time.monotonic() - moved > stall:
            raise TestFailure("node%d reaching node%d's tip %s: stuck at height %d for %d s"
                              % (follower.index, source.index, tip, height, stall))
        time.sleep(0.5)


def ephemeral_range():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = f.read().split()
        return int(low), int(high)
    except (OSError, ValueError):
        return 32768, 60999


def port_is_bindable(port):
    """Whether veskd could listen on the port now, on both loopback addresses. The probe sets
    SO_REUSEADDR as veskd's listener does, so a connection of an earlier run that lingers in
    TIME_WAIT does not count as busy, while a listener or a client socket on the port does."""
    for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            s = socket.socket(family, socket.SOCK_STREAM)
        except OSError:
            continue  # no IPv6 on this machine: veskd will not bind it either
        with s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind((address, port))
                s.listen(1)
            except OSError as e:
                if e.errno == errno.EADDRNOTAVAIL and family == socket.AF_INET6:
                    continue
                return False
    return True


class HeldPort:
    """The port held on both loopback addresses, as another program would, while the block runs."""

    def __init__(self, port):
        self.holders = []
        for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            holder = socket.socket(family, socket.SOCK_STREAM)
            # As the node binds: a connection of an earlier run still in TIME_WAIT on the port must
            # not keep the holder out while the node gets in.
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                holder.bind((address, port))
                holder.listen(1)
                self.holders.append(holder)
            except OSError:
                holder.close()
                # No IPv6 loopback here: the node cannot bind it either. IPv4 loopback is always there.
                check(family == socket.AF_INET6, "could not hold 127.0.0.1:%d for the test" % port)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for holder in self.holders:
            holder.close()


def sockets_on_port(port):
    """(local address, state) of every TCP socket on the port, from the kernel's tables; the
    state is the kernel's hexadecimal code (0A listening, 01 connected, 06 TIME_WAIT)."""
    found = []
    for table, family in (("/proc/net/tcp", socket.AF_INET), ("/proc/net/tcp6", socket.AF_INET6)):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            addr, port_hex = fields[1].split(":")
            if int(port_hex, 16) != port:
                continue
            raw = bytes.fromhex(addr)
            # The table prints each 32-bit word in host (little-endian) order.
            words = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
            found.append((socket.inet_ntop(family, words), fields[3]))
    return found


class PortAllocator:
    """Hands out loopback ports of the pool that no other test holds and nobody listens on."""

    def __init__(self, seed, lock_dir=None):
        self.low, self.high = PORT_POOL
        self.ephemeral = ephemeral_range()
        windows = (self.high - self.low) // PORT_WINDOW
        self.start = self.low + (seed % windows) * PORT_WINDOW
        self.taken = 0
        self.lock_dir = lock_dir or os.path.join(tempfile.gettempdir(), "vesk-test-ports-%d" % os.getuid())
        os.makedirs(self.lock_dir, exist_ok=True)
        # Open for the life of the process: the kernel drops the locks when it ends, however it ends.
        self.locks = []

    def _usable(self, port):
        return port not in DEFAULT_PORTS and not self.ephemeral[0] <= port <= self.ephemeral[1]

    def _lock(self, port):
        fd = os.open(os.path.join(self.lock_dir, "%d.lock" % port), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            return False
        self.locks.append(fd)
        return True

    def take(self):
        # The own window first; past its end the walk goes on through the rest of the pool,
        # where the locks keep it clear of the other scripts.
        size = self.high - self.low
        while self.taken < size:
            port = self.low + (self.start - self.low + self.taken) % size
            self.taken += 1
            if self._usable(port) and self._lock(port):
                if port_is_bindable(port):
                    return port
        raise TestFailure("no free port left in %d-%d (ephemeral range %d-%d)" %
                          (self.low, self.high - 1, self.ephemeral[0], self.ephemeral[1]))


_ports = None


def set_port_seed(seed):
    global _ports
    _ports = PortAllocator(seed)


def reserve_port():
    """A loopback port for this test alone: no other test of this run or of a concurrent one
    gets it, and nobody listened on it when it was handed out."""
    if _ports is None:
        # Run by hand without --portseed: a window of its own still, from the script's name.
        set_port_seed(zlib.crc32(os.path.basename(sys.argv[0]).encode()))
    return _ports.take()


def wait_ports_released(ports, what, timeout=PORT_RELEASE_TIMEOUT):
    """Waits until veskd could bind every port again; fails naming the sockets still on them."""
    deadline = time.monotonic() + timeout
    while True:
        busy = [p for p in ports if not port_is_bindable(p)]
        if not busy:
            return
        if time.monotonic() >= deadline:
            raise TestFailure("%s: port %s still in use %d s after the previous process ended; sockets: %s" %
                              (what, ", ".join(str(p) for p in busy), timeout,
                               "; ".join("%d: %r" % (p, sockets_on_port(p)) for p in busy)))
        time.sleep(0.1)


def strip_timestamp(line):
    return TIMESTAMP.sub("", line, count=1)


def sanitizer_reports(text):
    return [line for line in text.splitlines() if SANITIZER_PATTERNS.search(line)]


def find_veskd(bindir):
    for candidate in (os.path.join(bindir, "daemon", "veskd"), os.path.join(bindir, "veskd")):
        if os.access(candidate, os.X_OK):
            return candidate
    raise TestFailure("no veskd under %s (looked in daemon/ and the folder itself)" % bindir)


class LogReader:
    """debug.log as one list of lines that only grows. The node cuts its own log in place when it
    passes twice -logsize (keeping the newest part), so a count of lines taken before a cut
    would point past this run's lines; the reader finds where its last read text went instead,
    and a file that no longer holds it (replaced, or cut past it) is read whole as new lines."""

    TAIL = 4096

    def __init__(self):
        self._lines = []
        self._end = 0      # the file's offset just past the last complete line read
        self._tail = b""   # the bytes before that offset, up to TAIL of them

    def lines(self, path):
        try:
            with open(path, "rb") as f:
                f.seek(0, os.SEEK_END)
                size = f.tell()
                new = None
                if size >= self._end:
                    f.seek(self._end - len(self._tail))
                    data = f.read()
                    if data.startswith(self._tail):
                        start, new = self._end, data[len(self._tail):]
                if new is None:
                    f.seek(0)
                    data = f.read()
                    start = self._after_read_text(data)
                    new = data[start:]
                    # The old tail may reach further back than what is left of it before start.
                    self._tail = data[max(0, start - self.TAIL):start]
        except FileNotFoundError:
            return list(self._lines)
        complete = new[:new.rfind(b"\n") + 1]
        self._lines.extend(complete.decode(errors="replace").splitlines())
        self._end = start + len(complete)
        self._tail = (self._tail + complete)[-self.TAIL:]
        return list(self._lines)

    def _after_read_text(self, data):
        """Where the text read last ends in a file that was cut or replaced: 0 when none of it
        is left. A cut may start inside that text, so its shorter ends are tried too, from
        whole lines; the earliest match wins, since the cut moves older text to the front."""
        begin = 0
        while begin < len(self._tail):
            piece = self._tail[begin:]
            at = data.find(piece)
            if at >= 0:
                return at + len(piece)
            begin = self._tail.find(b"\n", begin) + 1
            if begin == 0:
                break
        return 0


class Node:
    """One veskd on its own data directory (regtest unless told otherwise)."""

    def __init__(self, ctx, index, datadir=None, chain="regtest", start_timeout=START_TIMEOUT):
        self.ctx = ctx
        self.index = index
        self.start_timeout = start_timeout
        self.datadir = datadir or ctx.make_datadir("node%d" % index)
        self.chain = chain
        self.port = reserve_port()
        self.rpcport = reserve_port()
        self.process = None
        self.log_offset = 0
        self.log = LogReader()
        self.stdout_path = os.path.join(ctx.tmpdir, "node%d.%d.stdout" % (index, id(self)))
        self.stderr_path = os.path.join(ctx.tmpdir, "node%d.%d.stderr" % (index, id(self)))
        self.returncode = None
        conf = os.path.join(self.datadir, "vesk.conf")
        if not os.path.exists(conf):
            with open(conf, "w") as f:
                # A first start fills the wallet's key pool: 2,000 keys by default, seconds under a
                # sanitizer for every new node; the tests need far fewer (their options still win).
                f.write("port=%d\nrpcport=%d\nkeypool=100\n" % (self.port, self.rpcport))

    def chain_dir(self):
        sub = {"regtest": "regtest", "test": "testnet3", "main": ""}[self.chain]
        return os.path.join(self.datadir, sub) if sub else self.datadir

    def log_path(self):
        return os.path.join(self.chain_dir(), "debug.log")

    def args(self, extra):
        # Its own ports even when another node shares the configuration file; options the test
        # gives come later and win.
        args = [self.ctx.veskd, "-datadir=" + self.datadir, "-port=%d" % self.port, "-rpcport=%d" % self.rpcport]
        if self.chain == "regtest":
            args.append("-regtest")
        elif self.chain == "test":
            args.append("-testnet")
        return args + list(extra)

    def start(self, extra=(), wait=True, env=None):
        check(self.process is None, "node%d started twice" % self.index)
        # The previous run is reaped (stop, wait_exit and kill wait for it), so its sockets are
        # closed; this catches anything else that still holds a port before veskd fails to bind.
        self.wait_ports_free()
        self.returncode = None
        # Readiness is judged on this run's lines only; an earlier run left its own in the log.
        self.log_offset = len(self.log_lines())
        self._stdout = open(self.stdout_path, "w")
        self._stderr = open(self.stderr_path, "w")
        self.extra = list(extra)
        self.process = subprocess.Popen(self.args(extra), stdout=self._stdout, stderr=self._stderr,
                                        stdin=subprocess.DEVNULL, env=env)
        self.ctx.running.append(self)
        if wait:
            self.wait_ready()
        return self

    def wait_ports_free(self):
        wait_ports_released([self.port, self.rpcport], "node%d" % self.index)

    def log_lines(self):
        """The complete lines of debug.log: a line the node is writing right now is left for
        the next read, so a pattern cannot match the first half of it."""
        return self.log.lines(self.log_path())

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

    def wait_for_log(self, pattern, timeout=START_TIMEOUT, interval=0.05, since=None):
        """Waits for a line of this run (or from line `since` on) matching the pattern; fails at
        once when the process dies."""
        regex = re.compile(pattern)
        first = self.log_offset if since is None else since
        deadline = time.monotonic() + timeout
        while True:
            # Whether it had ended is read before the log, so its last lines are looked at.
            ended = self.process.poll() is not None
            for line in self.log_lines()[first:]:
                if regex.search(line):
                    return line
            if ended:
                self.fail("exited with %d before logging %r" % (self.process.returncode, pattern))
            if time.monotonic() >= deadline:
                self.fail("no log line %r within %d s" % (pattern, timeout))
            time.sleep(interval)

    def wait_ready(self):
        self.wait_for_log(re.escape(READY_LINE), timeout=self.start_timeout)

    def wait_rpc_ready(self, timeout=None):
        """For a node without a log to watch: waits until a command succeeds over RPC, which is
        after the warm-up, that is at the point where the log says it is ready."""
        deadline = time.monotonic() + (self.start_timeout if timeout is None else timeout)
        while True:
            if self.process.poll() is not None:
                self.fail("exited with %d before it answered over RPC" % self.process.returncode)
            try:
                self.rpc("help", timeout=10)
                return
            # Not listening yet, no cookie yet or still the previous run's, or in the warm-up.
            except (OSError, http.client.HTTPException, TestFailure) as e:
                last = e
            if time.monotonic() >= deadline:
                self.fail("no answer over RPC within %d s; last: %s" % (timeout, last))
            time.sleep(0.1)

    def is_running(self):
        return self.process is not None and self.process.poll() is None

    def option(self, name):
        """The last value this run was given for -name on its command line, or None."""
        value = None
        for arg in self.extra:
            if arg == "-" + name:
                value = "1"
            elif arg.startswith("-" + name + "="):
                value = arg.split("=", 1)[1]
        return value

    def serves_rpc(self):
        # veskd serves RPC unless told not to.
        return self.option("server") != "0"

    def rpc_credentials(self):
        if self.option("rpcpassword"):
            return "%s:%s" % (self.option("rpcuser") or "", self.option("rpcpassword"))
        with open(os.path.join(self.chain_dir(), ".cookie")) as f:
            return f.read()

    def rpc(self, method, params=(), timeout=60):
        """Calls a command over JSON-RPC; returns its result, raises TestFailure with its error."""
        result, error = self.rpc_call(method, params, timeout)
        if error is not None:
            raise TestFailure("%s: error %r" % (method, error))
        return result

    def http_connection(self, timeout):
        """The connection an RPC call goes over; a node in a network namespace of its own opens
        it there."""
        return http.client.HTTPConnection("127.0.0.1", self.rpcport, timeout=timeout)

    def rpc_call(self, method, params=(), timeout=60):
        """(result, error) of one JSON-RPC call, the error as {"code", "message"} or None; the HTTP
        layer must answer with JSON."""
        conn = self.http_connection(timeout)
        auth = base64.b64encode(self.rpc_credentials().encode()).decode()
        body = json.dumps({"method": method, "params": list(params), "id": 1})
        try:
            conn.request("POST", "/", body=body, headers={"Authorization": "Basic " + auth})
            response = conn.getresponse()
            data = response.read()
        except (ConnectionError, http.client.HTTPException):
            # A node that died under the call (a crash, a sanitizer's report) is the failure to
            # show, with its error stream; a dropped connection of a running node is the caller's.
            code = self.exit_code_soon()
            if code is not None and code != 0:
                self.fail("%s: the connection dropped; the node ended with exit code %d" % (method, code))
            raise
        finally:
            conn.close()
        try:
            reply = json.loads(data)
        except ValueError:
            raise TestFailure("%s%r: HTTP %d with %r" % (method, tuple(params), response.status, data))
        return reply.get("result"), reply.get("error")

    def exit_code_soon(self, timeout=2):
        """The process's exit code if it ends within the timeout, else None."""
        if self.process is None:
            return None
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig=None, expect_code=0):
        """Stops the node (with the RPC command `stop` when it serves RPC and no signal is named),
        waits for it and checks its exit code and its error stream."""
        check(self.process is not None, "node%d is not running" % self.index)
        if self.process.poll() is None:
            if sig is None and self.serves_rpc():
                check_equal(self.rpc("stop"), "Vesk Core server stopping", "reply to stop")
            else:
                self.process.send_signal(sig or signal.SIGTERM)
        try:
            self.returncode = self.process.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.fail("did not stop within %d s of %s" % (STOP_TIMEOUT, "signal %d" % sig if sig else "the stop request"))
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

    def run_veskd(self, args, timeout=STOP_TIMEOUT, own_ports=True):
        """Runs veskd to its end; returns (exit code, stdout, stderr). The run gets ports of its own
        unless own_ports is False (its ports come from its configuration file): a start refused
        late enough to have bound the default ones fails on a machine where a node holds them.
        Options in args come later and win."""
        ports = ["-port=%d" % reserve_port(), "-rpcport=%d" % reserve_port()] if own_ports else []
        try:
            p = subprocess.run([self.veskd] + ports + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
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


# The status CTest reads as "skipped" (SKIP_RETURN_CODE in test/CMakeLists.txt).
SKIP_STATUS = 77


def testblocks(ctx, *args):
    """The words vesk-testblocks prints for the arguments."""
    tool = os.path.join(ctx.bindir, "vesk-testblocks")
    check(os.access(tool, os.X_OK), "no vesk-testblocks under %s" % ctx.bindir)
    return subprocess.run([tool] + [str(a) for a in args], check=True, capture_output=True, text=True).stdout.split()


def chain_state(ctx, node):
    """(best block, hash of the unspent outputs) of a stopped node."""
    best, utxo, _ = testblocks(ctx, "utxohash", node.chain_dir())
    return best, utxo


def run_to_end(node, extra, timeout=120):
    """A start that imports and then stops by itself; its log lines."""
    offset = len(node.log_lines())
    node.start(list(extra) + ["-stopafterblockimport"], wait=False)
    check_equal(node.wait_exit(timeout=timeout), 0, "exit code with %s" % " ".join(extra))
    return [strip_timestamp(l) for l in node.log_lines()[offset:]]


def start_loaded(node, args, what, detail=None):
    """Starts node with args (the plain start after a kill, say) and waits until it is ready; a start
    that refuses fails the test with what it said, and detail(), when given, after it."""
    node.start(args, wait=False)
    if not node.wait_for_log(r"Done loading|Error: ", timeout=120).endswith("Done loading"):
        node.wait_exit()
        check(False, "%s: the next start refused: %r%s" % (what, node.stderr_text(), detail() if detail else ""))
    node.wait_ready()


def kill_sweep(ctx, source, args, moments, check_after, name="sweep", until=None, during=None, origin=None):
    """Kills (-9) a veskd started with args on a fresh copy of the data directory source at each
    of the moments (seconds after the process is started), then calls check_after(node, moment)
    on the stopped node, whose data directory is the one the kill left; each copy is removed once
    checked. during(node), when given, runs beside the process from its start (a command to kill
    it in; it may fail with the kill). until(node) says, from the run's log, whether the run is at
    its end; by default the run ends when it is ready.

    A moment is a kill only when the kill landed before the run's end. A run faster than the one
    the moments were measured on ends before its later moments; as many moments again are placed
    at fractions of the shortest run seen, until the sweep has made as many kills as it was given
    moments (those of start_moments but its last, which is meant to be past the end), within as
    many runs again. Fewer kills fail the sweep. Returns the number of kills.

    origin(node), when given, is the monotonic time the moments count from instead (a command's
    own start, which a slow start puts later), or None while it has not come: no kill before it."""
    done = until or _ready
    asked = len(moments) - 1 if isinstance(moments, Moments) else len(moments)
    runs = []  # (moment, killed, length of a run that ended before its moment)

    def run(moment):
        datadir = os.path.join(ctx.tmpdir, "%s.%d" % (name, len(runs)))
        shutil.copytree(source, datadir, symlinks=True)
        node = ctx.add_node(datadir=datadir)
        node.start(args, wait=False)
        begin = time.monotonic()
        beside = _beside(node, during)
        ended = None
        polls = 0

        def since_origin():
            start = begin if origin is None else origin(node)
            return None if start is None else time.monotonic() - start

        while node.process.poll() is None:
            elapsed = since_origin()
            if elapsed is not None and elapsed >= moment:
                break
            # The log is read every tenth pass only: the kill's moment stays within milliseconds.
            polls += 1
            if polls % 10 == 0 and done(node):
                ended = since_origin() or 0.0
                break
            time.sleep(0.002)
        if ended is None and node.process.poll() is None and not done(node):
            node.process.kill()
            node.process.wait()
            if beside:
                beside.join()
            node.kill()
            # The end may have come between the last look and the kill.
            if done(node):
                ended = moment
        else:
            ended = (since_origin() or 0.0) if ended is None else ended
            _finish_run(node, beside)
        runs.append((moment, ended is None, ended))
        check_after(node, moment)
        if node.is_running():
            node.stop()
        shutil.rmtree(datadir, ignore_errors=True)

    for moment in moments:
        run(moment)
    while sum(killed for _, killed, _ in runs) < asked and len(runs) < len(moments) + asked:
        missing = asked - sum(killed for _, killed, _ in runs)
        shortest = min(length for _, killed, length in runs if not killed)
        room = len(moments) + asked - len(runs)
        for i in range(min(missing, room)):
            run(round(shortest * (i + 1) / (missing + 1), 3))
    killed = sum(killed for _, killed, _ in runs)
    again = len(runs) - len(moments)
    print("%s: %d kills of %d asked, in %d runs up to %.3f s%s" % (
        name, killed, asked, len(runs), max(m for m, _, _ in runs),
        "; %d moments placed again, as runs ended after %.3f s" % (again, min(l for _, k, l in runs if not k))
        if again else ""))
    sys.stdout.flush()
    check(killed >= asked, "%s: %d kills of the %d asked" % (name, killed, asked))
    return killed


# The preload library that kills a program just before its Nth file call (src/test/tools/killcall.c).
KILLCALL_LIBRARY = "vesk-killcall.so"


def sweep_sample(sample, whole):
    """What a sweep repeats (kills, moments, the starts after them), as CI runs it: a sample;
    VESK_SWEEP_EVERY_CALL=1 runs every sweep whole, by hand."""
    return whole if os.environ.get("VESK_SWEEP_EVERY_CALL") else sample


def sweep_share(sanitizer, release, under_sanitizer):
    """The calls a call sweep kills before in a build, as call_sweep's (every, first): every
    release-th call in the release build and every under_sanitizer-th under a sanitizer, each
    build from a call of its own (the two sanitizers' between the release build's), so that one run
    of the suite kills before calls no single build reaches. VESK_SWEEP_EVERY_CALL=1: every call."""
    if os.environ.get("VESK_SWEEP_EVERY_CALL"):
        return 1, 1
    if sanitizer == "none":
        return release, 1
    return under_sanitizer, 2 if sanitizer == "address" else 2 + 2 * (under_sanitizer // 4)


def call_sweep(ctx, source, args, watched, check_after, name="calls", until=None, during=None, limit=300, every=1,
               first=1):
    """Runs a veskd with args on a fresh copy of the data directory source, killed (-9, by
    vesk-killcall) just before its 1st, 2nd, ... call that creates, links, renames, removes or
    syncs a file on the paths watched(node) names (fnmatch patterns, '*' crossing folders), until
    a run reaches its end (until(node) from its log; by default ready) before its kill, or is not
    killed at all. check_after(node, what) checks each run's stopped node, the last one's too;
    during is as for kill_sweep; every=N kills before the first-th, (first+N)th, ... call only. Returns the
    calls of the last run, one "number call paths" line each (paths in the wallet's folder by
    their names); fails past limit runs."""
    library = os.path.join(ctx.bindir, KILLCALL_LIBRARY)
    check(os.path.exists(library), "no %s under %s" % (KILLCALL_LIBRARY, ctx.bindir))
    # A sanitizer's runtime must come first among the libraries: the program's own, then this one.
    linked = subprocess.run(["ldd", ctx.veskd], check=True, capture_output=True, text=True).stdout
    preload = " ".join(re.findall(r"=>\s*(\S*/lib[at]san\.so[.\d]*)", linked) + [library])
    done = until or _ready
    number, runs = first - every, 0
    while True:
        number += every
        runs += 1
        check(number <= limit, "%s: still killed before its end at call %d" % (name, limit))
        datadir = os.path.join(ctx.tmpdir, "%s.%d" % (name, number))
        shutil.copytree(source, datadir, symlinks=True)
        node = ctx.add_node(datadir=datadir)
        calls = os.path.join(ctx.tmpdir, "%s.%d.calls" % (name, number))
        env = dict(os.environ, LD_PRELOAD=preload, VESK_KILL_BEFORE_CALL=str(number),
                   VESK_KILL_CALLS_ON=":".join(watched(node)), VESK_KILL_CALLS_LOG=calls)
        node.start(args, wait=False, env=env)
        beside = _beside(node, during)
        begin = time.monotonic()
        # A run past its end is stopped once ready: a stop inside the start would refuse the start.
        while node.process.poll() is None and not (done(node) and _ready(node)):
            check(time.monotonic() - begin < START_TIMEOUT,
                  "%s: run %d did not end within %d s" % (name, number, START_TIMEOUT))
            time.sleep(0.01)
        if beside:
            beside.join()
        code = node.stop(sig=signal.SIGTERM, expect_code=None)
        ended = done(node)
        chain = os.path.realpath(node.chain_dir())
        lines = []
        if os.path.exists(calls):
            with open(calls) as f:
                lines = [l.replace(chain + "/", "").replace(chain, ".") for l in f.read().splitlines()]
            os.remove(calls)
        killed = [l[:-len(" (killed before it)")] for l in lines if l.endswith(" (killed before it)")]
        if code == -signal.SIGKILL:
            check_equal(len(killed), 1, "%s: run %d: the call it was killed before" % (name, number))
            what = "%s, killed before call %s%s" % (name, killed[0], " (past its end)" if ended else "")
        else:
            check_equal((code, killed), (0, []),
                        "%s: run %d: the exit code and the kill of a run not killed" % (name, number))
            check(ended, "%s: run %d: reached its end" % (name, number))
            what = "%s, not killed" % name
        check_after(node, what)
        if node.is_running():
            node.stop()
        shutil.rmtree(datadir, ignore_errors=True)
        if ended:
            print("%s: %d runs, the first %d killed before their end (one call in %d, from call %d); the last run's "
                  "%d calls:\n  %s" % (name, runs, runs - 1, every, first, len(lines), "\n  ".join(lines)))
            sys.stdout.flush()
            return lines


class Moments(list):
    """Kill moments measured on one run: the kills, then one moment past the run's end (span)."""

    def __init__(self, moments, span):
        super().__init__(moments)
        self.span = span


def logged(text):
    """until for the sweeps: whether this run of the node has logged the text."""
    return lambda node: any(text in line for line in node.log_lines()[node.log_offset:])


_ready = logged(READY_LINE)


def _finish_run(node, beside):
    """The end of a run that was not killed: its command's thread, then the node stopped or ended."""
    if beside:
        beside.join()
    if node.process.poll() is None:
        # By a signal: a run whose end is its own stop no longer answers a stop request.
        node.stop(sig=signal.SIGTERM)
    else:
        node.wait_exit()


def _beside(node, during):
    """during(node) in a thread of its own; a failure there once the node is gone is the kill's."""
    if during is None:
        return None

    def run():
        try:
            during(node)
        except Exception:
            if node.process is not None and node.process.poll() is None:
                raise
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def start_moments(ctx, source, args, step, until=None, limit=None, during=None):
    """Moments step seconds apart from the first instant of a start to the end of one unkilled
    run on a copy of source, and one past it; at most limit of them, spread over the same span."""
    datadir = os.path.join(ctx.tmpdir, "measure")
    shutil.copytree(source, datadir, symlinks=True)
    node = ctx.add_node(datadir=datadir)
    node.start(args, wait=False)
    begin = time.monotonic()
    beside = _beside(node, during)
    done = until or _ready
    while node.process.poll() is None and not done(node):
        check(time.monotonic() - begin < START_TIMEOUT, "the unkilled run did not end within %d s" % START_TIMEOUT)
        time.sleep(0.01)
    span = time.monotonic() - begin
    if not done(node):
        node.fail("the unkilled run ended with %r before its end" % node.process.poll())
    _finish_run(node, beside)
    shutil.rmtree(datadir, ignore_errors=True)
    count = int(span / step) + 2
    if limit is not None and count > limit:
        step, count = span / (limit - 1), limit
    return Moments([round(i * step, 3) for i in range(count)], span)


def skip_script(reason):
    """Ends a script that cannot run in this build: the reason, then the skip status."""
    print("SKIP %s" % reason)
    sys.stdout.flush()
    sys.exit(SKIP_STATUS)


def run_tests(namespace, skip_under_sanitizer=None):
    """Runs the script's test_* functions and ends the process: status 0 only when all passed
    (ending here means a script cannot forget to pass the status on). A script that cannot run
    in a sanitizer build gives the reason as skip_under_sanitizer: there it runs nothing and
    ends with the skip status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True, help="the build's src folder (veskd is in its daemon/)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    parser.add_argument("--portseed", type=int, help="this script's place in the run: picks its window of ports")
    parser.add_argument("--sanitizer", choices=("none", "address", "thread"), default="none",
                        help="the sanitizer the programs were built with (memory bounds are for none)")
    options = parser.parse_args()
    if skip_under_sanitizer and options.sanitizer != "none":
        skip_script("under the %s sanitizer: %s" % (options.sanitizer, skip_under_sanitizer))
    if options.portseed is not None:
        set_port_seed(options.portseed)

    tests = sorted((name, fn) for name, fn in namespace.items() if name.startswith("test_") and callable(fn))
    passed = failed = 0
    for name, fn in tests:
        tmpdir = tempfile.mkdtemp(prefix="vesk_func_")
        ctx = None
        ok = False
        start = time.monotonic()
        try:
            ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
            ctx.sanitizer = options.sanitizer
            fn(ctx)
            ok = True
        except TestFailure as e:
            print("FAIL %s: %s" % (name, e))
        except Exception:
            print("FAIL %s: unexpected error\n%s" % (name, traceback.format_exc()))
        except SystemExit:
            # A skip ends the script from inside a test: nothing of it is worth keeping.
            if ctx is not None:
                ctx.cleanup()
                ctx = None
            if not options.keep:
                shutil.rmtree(tmpdir, ignore_errors=True)
            raise
        finally:
            if ctx is not None:
                ctx.cleanup()
        if ok:
            passed += 1
            print("PASS %s (%.1f s)" % (name, time.monotonic() - start))
        else:
            failed += 1
        if ok and not options.keep:
            shutil.rmtree(tmpdir, ignore_errors=True)
        else:
            print("     files kept in %s" % tmpdir)
        sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    sys.exit(0 if failed == 0 and passed > 0 else 1)
