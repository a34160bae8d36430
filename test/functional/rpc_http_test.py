"""JSON-RPC over HTTP on a regtest node: the cookie, statuses and credentials, the bounded
work queue left free by wrong passwords, a batch past its reply cap, the refused start-ups, a lost
loopback address named, the loopback-only bindings and `stop`."""

import base64
import http.client
import json
import os
import re
import select
import socket
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import (HeldPort, TestFailure, check, check_equal, check_threads_ended, reserve_port,  # noqa: E402
                            run_tests, sockets_on_port, strip_timestamp)

COOKIE = re.compile(r"^__cookie__:[0-9a-f]{64}$")


def cookie_path(node):
    return os.path.join(node.chain_dir(), ".cookie")


def read_cookie(node):
    with open(cookie_path(node)) as f:
        return f.read()


def post(node, body, auth=None, method="POST", headers=None):
    """One request on a fresh connection; returns (status, headers as a dict, body text, seconds taken)."""
    conn = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
    h = dict(headers or {})
    if auth is not None:
        h["Authorization"] = "Basic " + base64.b64encode(auth.encode()).decode()
    start = time.monotonic()
    conn.request(method, "/", body=body, headers=h)
    r = conn.getresponse()
    data = r.read().decode()
    took = time.monotonic() - start
    conn.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, data, took


def check_rpc_error(reply, status, code, message, id_, what):
    got_status, headers, body, _ = reply
    check_equal(got_status, status, what + ": status")
    check_equal(headers.get("content-type"), "application/json", what + ": content type")
    obj = json.loads(body)
    check_equal(obj["result"], None, what + ": result")
    check_equal(obj["error"]["code"], code, what + ": code")
    if message is not None:
        check_equal(obj["error"]["message"], message, what + ": message")
    check_equal(obj["id"], id_, what + ": id")


def log_text(node):
    return "\n".join(node.log_lines()[node.log_offset:])


def test_cookie(ctx):
    node = ctx.add_node()
    node.start(["-server"])
    node.wait_for_log(re.escape("No rpcpassword set - using random cookie authentication"))
    first = read_cookie(node)
    check(COOKIE.match(first), "cookie text %r" % first)
    check_equal(stat.S_IMODE(os.stat(cookie_path(node)).st_mode), 0o600, "cookie file mode")
    check(first[11:] not in "\n".join(node.log_lines()), "the cookie is in the log")
    check_equal(post(node, '{"method":"help","id":1}', auth=first)[0], 200, "the cookie as credentials")
    node.stop()

    node.start(["-server"])
    second = read_cookie(node)
    check(COOKIE.match(second), "second cookie text %r" % second)
    check(second != first, "the cookie did not change at the restart")
    check_equal(stat.S_IMODE(os.stat(cookie_path(node)).st_mode), 0o600, "second cookie file mode")
    check_equal(post(node, '{"method":"help","id":1}', auth=first)[0], 401, "the previous run's cookie")
    check_equal(post(node, '{"method":"help","id":1}', auth=second)[0], 200, "this run's cookie")
    node.stop()

    os.remove(cookie_path(node))
    node.start(["-server", "-rpcpassword=pw"])
    check(not os.path.exists(cookie_path(node)), "a cookie was written although -rpcpassword was given")
    check_equal(post(node, '{"method":"help","id":1}', auth=":pw")[0], 200, "password without user")
    node.stop()


def test_statuses_and_credentials(ctx):
    node = ctx.add_node()
    node.start(["-server", "-rpcuser=u", "-rpcpassword=p"])
    good = "u:p"

    status, _, body, _ = post(node, "", auth=good, method="GET")
    check_equal((status, body), (405, "JSONRPC server handles only POST requests"), "GET")

    status, headers, body, took = post(node, '{"method":"help","id":1}')
    check_equal((status, body), (401, ""), "POST without credentials")
    check_equal(headers.get("www-authenticate"), 'Basic realm="jsonrpc"', "challenge without credentials")

    for wrong in ("u:x", "x:p", "u", ""):
        status, headers, body, took = post(node, '{"method":"help","id":1}', auth=wrong)
        check_equal((status, body), (401, ""), "credentials %r" % wrong)
        check_equal(headers.get("www-authenticate"), 'Basic realm="jsonrpc"', "challenge for %r" % wrong)
        check(took >= 0.25, "refusal of %r came after %.3f s, sooner than 250 ms" % (wrong, took))
    node.wait_for_log(r"ThreadRPCServer incorrect password attempt from 127\.0\.0\.1:\d+$", timeout=10)

    check_rpc_error(post(node, '{"method":"nosuch","id":3}', auth=good), 404, -32601, "Method not found", 3, "nosuch")
    check_rpc_error(post(node, "{}", auth=good), 400, -32600, None, None, "empty object")
    check_rpc_error(post(node, "this is not json", auth=good), 500, -32700, "Parse error", None, "not JSON")
    check_rpc_error(post(node, "42", auth=good), 500, -32700, "Parse error", None, "bare number")

    status, headers, body, _ = post(node, "[]", auth=good)
    check_equal((status, body), (200, "[]\n"), "empty batch")
    status, _, body, _ = post(node, '{"method":"help","params":[],"id":"x"}', auth=good)
    check_equal(status, 200, "help")
    reply = json.loads(body)
    check(isinstance(reply["result"], str) and "stop" in reply["result"], "help text %r" % reply["result"])
    check_equal((reply["error"], reply["id"]), (None, "x"), "help reply")
    node.stop()


class Pending:
    """A help request on a connection opened beforehand: sent when told, its reply read later,
    and known in the node's log by the connection's own port."""

    def __init__(self, node, auth):
        self.conn = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
        self.conn.connect()
        self.port = self.conn.sock.getsockname()[1]
        self.auth = "Basic " + base64.b64encode(auth.encode()).decode()

    def send(self):
        self.conn.request("POST", "/", body='{"method":"help","id":1}', headers={"Authorization": self.auth})

    def reply(self):
        try:
            r = self.conn.getresponse()
            return r.status, r.read().decode()
        finally:
            self.conn.close()


# Of the holder's 250 ms, the rest is the room for the node to queue a request it has logged.
def test_wrong_password_holds_no_worker(ctx):
    node = ctx.add_node()
    node.start(["-server", "-rpcuser=u", "-rpcpassword=p", "-rpcworkqueue=1", "-rpcthreads=1", "-debug=http"])
    # A wrong password is answered after its pause from a timer, not from the only worker: two
    # requests sent during that pause both get through a queue of depth 1.
    since = len(node.log_lines())
    holder = Pending(node, "u:wrong")
    others = [Pending(node, "u:p") for _ in range(2)]
    holder.send()
    node.wait_for_log(r"ThreadRPCServer incorrect password attempt from 127\.0\.0\.1:%d$" % holder.port,
                      timeout=30, interval=0.001, since=since)
    for other in others:
        other.send()
        check_equal(other.reply()[0], 200, "a request sent while a wrong password waits for its answer")
    check_equal(holder.reply(), (401, ""), "the wrong password")
    node.stop()


def test_refused_start_ups(ctx):
    cases = [
        (["-rpcallowip=1.2.3.4/33"],
         ["Invalid -rpcallowip subnet specification: 1.2.3.4/33. Valid are a single IP (e.g. 1.2.3.4), a "
          "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24)."]),
        (["-rpcssl"], ["SSL mode for RPC (-rpcssl) is no longer supported."]),
        (["-rpcport=70000"], ["Invalid port specified in -rpcport: '70000' (valid ports are 1 to 65535)"]),
        (["-rpcport=0"], ["Invalid port specified in -rpcport: '0'"]),
        (["-rpccookiefile=no/such/folder/.cookie"],
         ["Error: the RPC authentication cookie cannot be written (", "no/such/folder does not exist"],
         ["Unable to open cookie authentication file "]),
        (["-rpcallowip=127.0.0.1", "-rpcbind=127.0.0.1:99999"], ["Invalid port in -rpcbind: '127.0.0.1:99999'"]),
    ]
    for case in cases:
        extra, texts, log_only = case if len(case) == 3 else case + ([],)
        datadir = ctx.make_datadir("refused")
        # Ports of its own: the cookie case binds the RPC port before it fails.
        with open(os.path.join(datadir, "vesk.conf"), "w") as f:
            f.write("port=%d\nrpcport=%d\n" % (reserve_port(), reserve_port()))
        code, _, err = ctx.run_veskd(["-regtest", "-server", "-datadir=" + datadir] + extra, own_ports=False)
        check(code != 0, "veskd %s exited with 0" % " ".join(extra))
        with open(os.path.join(datadir, "regtest", "debug.log"), errors="replace") as f:
            log = f.read()
        for text in texts:
            check(text in err, "%s: %r not on the error stream:\n%s" % (" ".join(extra), text, err))
        # The reason is the one message: the start's failure is not told a second time.
        check_equal(err.count("Error: "), 1, "%s: messages on the error stream:\n%s" % (" ".join(extra), err))
        for text in texts + log_only:
            check(text in log, "%s: %r not in the log" % (" ".join(extra), text))


def test_rpcuser_script_makes_a_working_login(ctx):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "rpcuser", "rpcuser.py")
    p = subprocess.run([sys.executable, script, "alice"], capture_output=True, text=True, timeout=60)
    check_equal(p.returncode, 0, "rpcuser.py exit code (%s)" % p.stderr)
    lines = p.stdout.splitlines()
    entry = next((l for l in lines if l.startswith("rpcauth=")), None)
    check(entry is not None and len(lines) == 4 and lines[2] == "Your password:", "rpcuser.py output %r" % lines)
    password = lines[3]
    # Each run makes a new salt and password.
    again = subprocess.run([sys.executable, script, "alice"], capture_output=True, text=True, timeout=60).stdout
    check(entry not in again and password not in again, "a second run gave the same line or password")
    for bad in (["a:b"], ["a$b"], []):
        code = subprocess.run([sys.executable, script] + bad, capture_output=True, text=True, timeout=60).returncode
        check_equal(code, 2, "rpcuser.py %r" % bad)

    node = ctx.add_node()
    node.start(["-server", "-" + entry])
    body = json.dumps({"method": "getblockcount", "params": [], "id": 1})
    status, _, data, _ = post(node, body, auth="alice:" + password)
    check_equal((status, json.loads(data)["result"]), (200, 0), "getblockcount with the made password")
    status, _, _, _ = post(node, body, auth="alice:" + password + "x")
    check_equal(status, 401, "a wrong password")
    node.stop()


def test_rpc_port_in_use_is_named(ctx):
    datadir = ctx.make_datadir("busy")
    rpcport = reserve_port()
    with open(os.path.join(datadir, "vesk.conf"), "w") as f:
        f.write("port=%d\nrpcport=%d\n" % (reserve_port(), rpcport))
    with HeldPort(rpcport):
        code, _, err = ctx.run_veskd(["-regtest", "-server", "-datadir=" + datadir], own_ports=False)
    check(code != 0, "veskd started with its RPC port taken")
    text = "Cannot listen for RPC on [::1]:%d, 127.0.0.1:%d (is another node using the port?" % (rpcport, rpcport)
    check(text in err, "%r not on the error stream:\n%s" % (text, err))
    check("Unable to start HTTP server." not in err, "a second start-up error on the error stream:\n%s" % err)


def test_a_lost_default_loopback_address_is_named(ctx):
    """127.0.0.1 taken by another program: the node runs on ::1, where vesk-cli does not look, and
    says so on its console, with the system's reason in the log."""
    datadir = ctx.make_datadir("half")
    rpcport = reserve_port()
    with open(os.path.join(datadir, "vesk.conf"), "w") as f:
        f.write("port=%d\nrpcport=%d\nlisten=0\ndnsseed=0\n" % (reserve_port(), rpcport))
    try:
        probe = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        probe.bind(("::1", 0))
        probe.close()
    except OSError:
        return  # without an IPv6 loopback the node has no address left: the test above covers that
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", rpcport))
    holder.listen(1)
    node = subprocess.Popen([ctx.veskd, "-regtest", "-server", "-datadir=" + datadir], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, universal_newlines=True)
    try:
        ready, _, _ = select.select([node.stderr], [], [], 120)
        check(ready, "the node said nothing of the address it lost")
        line = node.stderr.readline()
        check_equal(line, "Warning: RPC does not listen on 127.0.0.1 port %d (Address already in use): clients that "
                          "ask that address do not reach this node\n" % rpcport, "the node's console")
        log = os.path.join(datadir, "regtest", "debug.log")
        with open(log, errors="replace") as f:
            lines = [strip_timestamp(l.rstrip("\n")) for l in f]
        check("Binding RPC on address 127.0.0.1 port %d failed: Address already in use" % rpcport in lines,
              "no reason for the failed bind in the log")
    finally:
        holder.close()
        node.terminate()
        node.communicate(timeout=120)


def test_a_batch_past_its_reply_cap_answers_each_call_that_ran(ctx):
    node = ctx.add_node().start(["-server"])
    node.rpc("generate", [200])
    genesis = node.rpc("getblockhash", [0])
    headers = {"method": "getblockheaders", "params": [genesis, 2000, True]}
    one = len(json.dumps(node.rpc("getblockheaders", headers["params"]), separators=(",", ":")))
    cap = 32 * 1024 * 1024
    # A fifth more calls than fill the cap, by a size that the node's writing need not match exactly.
    calls = [dict(headers, id=i) for i in range(cap // one * 6 // 5)]
    # A call with an effect the caller must learn of, after the cap has been passed.
    calls.append({"method": "setban", "params": ["192.0.2.5", "add"], "id": "ban"})
    status, _, body, _ = post(node, json.dumps(calls), auth=read_cookie(node))
    check_equal(status, 200, "the batch's status")
    replies = json.loads(body)
    check_equal([r["id"] for r in replies], [c["id"] for c in calls], "one reply a call, in order")
    ran = [r for r in replies if r["error"] is None]
    check(ran and replies[:len(ran)] == ran, "the calls that ran are not the first ones")
    check(len(ran) < len(calls) - 1, "the headers calls did not pass the cap")
    check(all(len(r["result"]) == 201 for r in ran), "a call that ran lost its answer")
    not_run = {"code": -32600, "message": "Not run: the batch's reply passed %d bytes" % cap}
    check_equal([r["error"] for r in replies[len(ran):]], [not_run] * (len(calls) - len(ran)), "the calls not run")
    check_equal(node.rpc("listbanned"), [], "the bans of a call that was not run")
    node.stop()


def listening_addresses(port):
    """The local addresses of the sockets listening on the port."""
    return [address for address, state in sockets_on_port(port) if state == "0A"]


def test_bindings_stay_on_loopback(ctx):
    cases = [
        ([], None),
        (["-rpcallowip=10.0.0.0/8"], "WARNING: -rpcallowip was given without -rpcbind: RPC listens on the loopback "
                                     "addresses only; use -rpcbind to choose the addresses to listen on"),
        (["-rpcbind=0.0.0.0"], "WARNING: option -rpcbind was ignored because -rpcallowip was not specified, "
                               "refusing to allow everyone to connect"),
    ]
    for extra, warning in cases:
        node = ctx.add_node()
        node.start(["-server", "-rpcpassword=p"] + extra)
        addrs = listening_addresses(node.rpcport)
        check(addrs, "nothing listens on the RPC port with %r" % extra)
        for a in addrs:
            check(a in ("127.0.0.1", "::1"), "with %r the RPC port listens on %s" % (extra, a))
        if warning:
            node.wait_for_log(re.escape(warning), timeout=10)
        check("is not a loopback address" not in log_text(node), "a loopback binding was warned about")
        node.stop()

    # Asked for explicitly: listens there; a loopback address is not warned about.
    node = ctx.add_node()
    node.start(["-server", "-rpcpassword=p", "-rpcallowip=127.0.0.0/8", "-rpcbind=127.0.0.1:%d" % node.rpcport])
    check_equal(listening_addresses(node.rpcport), ["127.0.0.1"], "addresses with -rpcbind=127.0.0.1")
    check("is not a loopback address" not in log_text(node), "a loopback binding was warned about")
    node.stop()


def test_stop_over_http(ctx):
    node = ctx.add_node()
    node.start(["-server", "-rpcpassword=p", "-debug=http", "-debug=rpc"])
    status, _, body, _ = post(node, '{"method":"stop","id":7}', auth=":p")
    check_equal(status, 200, "stop")
    check_equal(json.loads(body), {"result": "Vesk Core server stopping", "error": None, "id": 7}, "stop reply")
    check_equal(node.wait_exit(), 0, "exit code after stop")
    check_threads_ended(node)
    # HTTP and RPC go first in the shutdown, in this order.
    lines = [strip_timestamp(l) for l in node.log_lines()[node.log_offset:]]
    order = ["Interrupting HTTP server", "Interrupting HTTP RPC server", "Interrupting RPC",
             "Stopping HTTP RPC server", "Stopping RPC", "Stopping HTTP server", "Stopped HTTP server",
             "Shutdown: done"]
    positions = []
    for text in order:
        check(text in lines, "no log line %r in the shutdown" % text)
        positions.append(lines.index(text))
    check_equal(positions, sorted(positions), "order of the shutdown lines %r" % order)


if __name__ == "__main__":
    run_tests(globals())
