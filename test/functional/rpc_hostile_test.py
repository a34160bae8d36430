"""The RPC server under hostile clients on loopback (password guessers, slow unauthenticated
bodies, address texts of 16 MiB), and start-up refusing careless options and unusable data directories with one line."""

import base64
import os
import socket
import stat
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import fresh_chain_builder  # noqa: E402
from p2p_relay_test import KEY  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402

PASSWORD = "hostile-test-pw"


def basic(userpass):
    return "Basic " + base64.b64encode(userpass.encode()).decode()


def raw_post(port, body, auth=None, timeout=10):
    """One POST on a fresh connection; returns (status, seconds) or (None, seconds) when no reply came."""
    start = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        head = "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: %d\r\n" % len(body)
        if auth:
            head += "Authorization: %s\r\n" % auth
        s.sendall((head + "\r\n" + body).encode())
        data = b""
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                return None, time.monotonic() - start
            data += chunk
        status = int(data.split(b" ", 2)[1])
        # Read to the end, so the timing covers the whole reply.
        while s.recv(65536):
            pass
        return status, time.monotonic() - start
    finally:
        s.close()


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_node(ctx, extra=()):
    node = ctx.add_node()
    node.start(["-server", "-rpcpassword=" + PASSWORD] + list(extra))
    node.wait_rpc_ready()
    return node


def test_wrong_passwords_do_not_shut_out_a_user(ctx):
    node = start_node(ctx)
    stop = threading.Event()
    guesses = [0]
    lock = threading.Lock()

    def guesser():
        while not stop.is_set():
            try:
                status, _ = raw_post(node.rpcport, '{"method":"help","id":1}', basic(":wrong"))
            except OSError:
                continue
            check(status in (401, None), "a wrong password was answered %r" % status)
            with lock:
                guesses[0] += 1

    threads = [threading.Thread(target=guesser) for _ in range(24)]
    for t in threads:
        t.start()
    try:
        time.sleep(0.5)
        latencies = []
        statuses = []
        for _ in range(100):
            status, took = raw_post(node.rpcport, '{"method":"help","id":1}', basic(":" + PASSWORD))
            statuses.append(status)
            latencies.append(took)
            time.sleep(0.05)
    finally:
        stop.set()
        for t in threads:
            t.join()
    check_equal(statuses.count(200), len(statuses), "legitimate calls answered 200 among %r" % sorted(set(statuses)))
    latencies.sort()
    median = statistics.median(latencies)
    print("legitimate help under 24 guessers: median %.1f ms, 90%% %.1f ms, max %.1f ms; %d wrong guesses answered"
          % (median * 1000, latencies[89] * 1000, latencies[-1] * 1000, guesses[0]))
    check(guesses[0] >= 24 * 4, "the guessers were not answered (only %d replies)" % guesses[0])
    check(median < 0.010, "median legitimate call %.1f ms" % (median * 1000))
    node.stop()


def test_unauthenticated_slow_bodies_pin_no_memory(ctx):
    node = start_node(ctx)
    pid = node.process.pid
    time.sleep(0.5)
    idle = rss_kib(pid)
    body_size = 30 * 1024 * 1024
    peak = [idle]
    refused = []
    lock = threading.Lock()

    def slow_client(auth):
        s = socket.create_connection(("127.0.0.1", node.rpcport), timeout=10)
        head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n" % body_size
        if auth:
            head += "Authorization: %s\r\n" % auth
        sent = 0
        chunk = b" " * 65536
        try:
            s.sendall((head + "\r\n").encode())
            deadline = time.monotonic() + 8
            while sent < body_size and time.monotonic() < deadline:
                s.sendall(chunk)
                sent += len(chunk)
                time.sleep(0.005)
        except OSError:
            pass
        try:
            reply = s.recv(4096)
        except OSError:
            reply = b""
        s.close()
        with lock:
            refused.append((sent < body_size, reply[:12]))

    threads = [threading.Thread(target=slow_client, args=(None if i % 2 else basic(":wrong"),)) for i in range(20)]
    for t in threads:
        t.start()
    while any(t.is_alive() for t in threads):
        peak[0] = max(peak[0], rss_kib(pid))
        time.sleep(0.05)
    for t in threads:
        t.join()
    print("RSS idle %d KiB, peak under 20 slow unauthenticated bodies %d KiB" % (idle, peak[0]))
    check_equal(len(refused), 20, "clients finished")
    check(all(cut for cut, _ in refused), "a 30 MiB unauthenticated body was read whole")
    check(peak[0] - idle < 100 * 1024, "RSS grew by %d KiB" % (peak[0] - idle))
    check_equal(node.rpc("help", ["stop"]).split("\n")[0], "stop", "the node still answers")
    node.stop()


def test_huge_address_texts_answer_as_invalid(ctx):
    node = start_node(ctx)
    huge = "2" * (16 * 1024 * 1024)
    start = time.monotonic()
    check_equal(node.rpc("validateaddress", [huge], timeout=120), {"isvalid": False}, "validateaddress answer")
    print("validateaddress of a 16 MiB text answered in %.2f s" % (time.monotonic() - start))
    start = time.monotonic()
    _, error = node.rpc_call("getaddressbalance", [huge], timeout=120)
    print("getaddressbalance of a 16 MiB text answered in %.2f s" % (time.monotonic() - start))
    _, small_error = node.rpc_call("getaddressbalance", ["2"])
    check(error is not None and small_error is not None, "an invalid address was accepted")
    check_equal(error, small_error, "the answer to a huge text against a short invalid one")
    node.stop()


def test_block_relay_goes_on_during_huge_address_texts(ctx):
    """A chain a -> b -> c; b's RPC workers all decode 16 MiB address texts while a mines: the
    block still passes through b to c. The two relay times are printed, idle and during the calls."""
    a = start_node(ctx, ["-listen", "-bind=127.0.0.1"])
    b = start_node(ctx, ["-listen", "-bind=127.0.0.1", "-connect=127.0.0.1:%d" % a.port])
    c = start_node(ctx, ["-listen=0", "-connect=127.0.0.1:%d" % b.port])
    builder = fresh_chain_builder(a, KEY, lambda m, p: call(a, m, p))
    huge = "2" * (16 * 1024 * 1024)

    def relay_seconds():
        start = time.monotonic()
        tip = builder.mine(1)[0]
        wait_until("c holding the new block", lambda: c.rpc("getbestblockhash") == tip, timeout=120)
        return time.monotonic() - start

    idle = relay_seconds()
    answers = []
    callers = [threading.Thread(target=lambda: answers.append(b.rpc("validateaddress", [huge], timeout=120)))
               for _ in range(4)]
    for t in callers:
        t.start()
    busy = relay_seconds()
    for t in callers:
        t.join()
    check_equal(answers, [{"isvalid": False}] * 4, "the four answers")
    print("block relay through b: %.2f s idle, %.2f s during four 16 MiB validateaddress calls" % (idle, busy))
    builder.close()
    for node in (c, b, a):
        node.stop()


def test_careless_options_refused(ctx):
    datadir = ctx.make_datadir("opts")
    file_datadir = ctx.make_datadir("regtestfile")
    open(os.path.join(file_datadir, "regtest"), "w").close()
    conf_datadir = ctx.make_datadir("badconf")
    with open(os.path.join(conf_datadir, "vesk.conf"), "w") as f:
        f.write("rpcconnect=127.0.0.1\nrpcprot=5\n")
    cases = [
        (["-datadir=" + datadir, "-regtest", "-rpcprot=1234"], "Error: unknown option -rpcprot"),
        (["-datadir=" + conf_datadir, "-regtest"], "Error: unknown option -rpcprot in the configuration file"),
        (["-datadir=" + datadir, "-regtest", "stray", "-server"], "Error: Command line contains unexpected token 'stray'"),
        (["-datadir"], "Error: -datadir needs a directory"),
        (["-datadir=" + datadir, "-regtest", "-rpcport=1e3"], "Error: Invalid number for -rpcport: '1e3'"),
        (["-datadir=" + datadir, "-regtest", "-dbcache=1e9"], "Error: Invalid number for -dbcache: '1e9'"),
        (["-datadir=" + file_datadir, "-regtest"], "Error: Cannot use the data directory"),
        # Nobody, not even root, can make folders there.
        (["-datadir=/proc/self", "-regtest"], "Error: Cannot use the data directory"),
    ]
    for args, expected in cases:
        code, out, err = ctx.run_veskd(args)
        check_equal(code, 1, "exit code of %s" % " ".join(args))
        lines = err.strip().split("\n")
        check_equal(len(lines), 1, "one line for %s: %r" % (" ".join(args), err))
        check(lines[0].startswith(expected), "%s: %r" % (" ".join(args), lines[0]))

    fresh = ctx.make_datadir("helpdebug")
    code, out, err = ctx.run_veskd(["-datadir=" + fresh, "-help-debug"])
    check_equal(code, 0, "-help-debug exit code")
    check("RPC server options:" in out and "-rpcservertimeout=<n>" in out and "-mocktime=<n>" in out,
          "-help-debug prints the whole help")
    check_equal(os.listdir(fresh), [], "files of a node started by -help-debug")

    # The cookie cannot be written: the message is shown once, not prefixed twice.
    node = ctx.add_node()
    node.start(["-server", "-rpccookiefile=nosuchfolder/c"], wait=False)
    check_equal(node.wait_exit(), 1, "exit code after a failed cookie")
    err = node.stderr_text()
    check("Error: the RPC authentication cookie cannot be written (" in err and "nosuchfolder does not exist" in err,
          "cookie failure shown with its reason: %r" % err)
    check("Error: Error:" not in err, "doubled caption: %r" % err)


def test_owner_only_files_and_thread_bounds(ctx):
    node = ctx.add_node()
    old = os.umask(0)
    try:
        node.start(["-server", "-rpcpassword=" + PASSWORD, "-rpcthreads=100000", "-rpcworkqueue=100000"])
    finally:
        os.umask(old)
    node.wait_rpc_ready()
    log = "\n".join(node.log_lines())
    check("HTTP: starting 64 worker threads" in log, "-rpcthreads is bounded")
    check("HTTP: creating work queue of depth 1024" in log, "-rpcworkqueue is bounded")
    for root, dirs, files in os.walk(node.chain_dir()):
        for name in dirs + files:
            path = os.path.join(root, name)
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            check(mode & 0o077 == 0, "%s is open to others (%o) under umask 000" % (path, mode))
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
