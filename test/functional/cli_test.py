"""vesk-cli: its own start-up and refusals, its handling of every kind of reply (against a
small loopback stand-in for the node), and real exchanges with a regtest node."""

import base64
import errno
import http.server
import json
import os
import re
import select
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, reserve_port, run_tests  # noqa: E402

CLI_TIMEOUT = 60


def find_cli(ctx):
    for candidate in (os.path.join(ctx.bindir, "cli", "vesk-cli"), os.path.join(ctx.bindir, "vesk-cli")):
        if os.access(candidate, os.X_OK):
            return candidate
    raise TestFailure("no vesk-cli under %s" % ctx.bindir)


def run_cli(ctx, args, env=None, timeout=CLI_TIMEOUT):
    """Runs vesk-cli to its end; returns (exit code, stdout, stderr)."""
    p = subprocess.run([find_cli(ctx)] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, timeout=timeout, universal_newlines=True, env=env)
    check("Sanitizer" not in p.stderr and "runtime error:" not in p.stderr, "sanitizer report:\n" + p.stderr)
    return p.returncode, p.stdout, p.stderr


def empty_home(ctx):
    env = dict(os.environ)
    env["HOME"] = ctx.make_datadir("home")
    return env


def test_start_up_refusals(ctx):
    env = empty_home(ctx)
    code, out, err = run_cli(ctx, [], env=env)
    check_equal(code, 1, "exit code without arguments")
    check(out.startswith("Vesk Core RPC client version "), "first line %r" % out.splitlines()[:1])
    check("\nUsage:\n  vesk-cli [options] <command> [params]  Send command to Vesk Core\n" in out, "usage lines")
    check("-rpcport=<port> Connect to JSON-RPC on <port> (default: 5554, testnet: 15554, regtest: 25554)" in " ".join(out.split()),
          "rpcport help")
    check_equal(err, "Error: too few parameters\n", "error stream without arguments")

    code, out, err = run_cli(ctx, ["-version"], env=env)
    check_equal((code, err), (0, ""), "-version")
    check_equal(len(out.splitlines()), 1, "lines of -version")
    check(out.startswith("Vesk Core RPC client version "), "-version text %r" % out)
    code, out, _ = run_cli(ctx, ["-help", "-version"], env=env)
    check_equal((code, len(out.splitlines())), (0, 1), "-help with -version prints the version only")
    code, out, _ = run_cli(ctx, ["-?"], env=env)
    check(code == 0 and "Usage:" in out, "-? prints the help")

    datadir = ctx.make_datadir("cli")
    a_file = os.path.join(datadir, "a-file")
    with open(a_file, "w") as f:
        f.write("not a folder\n")
    cases = [
        (["-testnet", "-regtest", "x"], "Error: Invalid combination of -regtest and -testnet.\n"),
        (["-rpcssl", "x"], "Error: SSL mode for RPC (-rpcssl) is no longer supported.\n"),
        (["-rpcssl=1", "x"], "Error: SSL mode for RPC (-rpcssl) is no longer supported.\n"),
        (["-datadir=" + os.path.join(datadir, "missing"), "x"],
         "Error: Specified data directory \"%s\" does not exist.\n" % os.path.join(datadir, "missing")),
        (["-datadir=" + a_file, "x"], "Error: Specified data directory \"%s\" is not a directory.\n" % a_file),
        (["-regtest", "-rpcpassword=x", "-rpcport=70000", "x"],
         "error: Invalid port specified in -rpcport: '70000' (valid ports are 1 to 65535)\n"),
        (["-regtest", "-rpcpassword=x"], "error: too few parameters\n"),
        (["-regtest", "-rpcport=abc", "x"], "Error: Invalid number for -rpcport: 'abc'\n"),
        (["-regtest", "-rpcclienttimeout=5s", "x"], "Error: Invalid number for -rpcclienttimeout: '5s'\n"),
        # A misspelt option is refused, named as typed, before anything is sent.
        (["-regtest", "-rpcpasword=x", "getinfo"], "Error: unknown option -rpcpasword\n"),
        (["-regtest", "-nosuchoption=1", "getinfo"], "Error: unknown option -nosuchoption\n"),
        (["-regtest", "-conf=missing.conf", "getinfo"],
         "Error reading configuration file: cannot read the file %s given by -conf\n" % os.path.join(datadir, "missing.conf")),
    ]
    for args, text in cases:
        code, out, err = run_cli(ctx, ["-datadir=" + datadir] + args if not args[0].startswith("-datadir") else args,
                                 env=env)
        check_equal((code, out, err), (1, "", text), "vesk-cli %s" % " ".join(args))

    # -rpcssl=0 is accepted; the next failure is the missing node.
    port = reserve_port()
    code, _, err = run_cli(ctx, ["-datadir=" + datadir, "-regtest", "-rpcssl=0", "-rpcport=%d" % port,
                                 "-rpcpassword=x", "getinfo"], env=env)
    check_equal((code, err), (1, "error: couldn't connect to server at 127.0.0.1:%d\n" % port), "no node listening")

    # No password and no cookie: named with the configuration file (-rpcwait waits for the cookie instead).
    for extra in ([], ["-rpcpassword="]):
        code, _, err = run_cli(ctx, ["-datadir=" + datadir, "-regtest", "-rpcport=%d" % port] + extra + ["getinfo"],
                               env=env, timeout=20)
        check_equal((code, err), (1, "error: Could not locate RPC credentials. No authentication cookie could be found, "
                                     "and no rpcpassword is set in the configuration file (%s)\n" %
                                  os.path.join(datadir, "vesk.conf")), "credentials error with %r" % extra)
    # The client reads the shared configuration file but never writes one.
    check(not os.path.exists(os.path.join(datadir, "vesk.conf")), "vesk-cli created vesk.conf")


class StandIn:
    """A loopback HTTP server answering each POST with the next canned (status, body), after
    calling the entry's third item when it has one."""

    def __init__(self):
        self.replies = []
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                outer.requests.append((self.path, dict(self.headers), self.rfile.read(length)))
                status, body, *before = outer.replies.pop(0)
                for action in before:
                    action()
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        # A port of the pool, like the nodes'; only a program outside the suite can have taken
        # it since it was handed out, and then the next one will do.
        for attempt in range(5):
            try:
                self.server = http.server.HTTPServer(("127.0.0.1", reserve_port()), Handler)
                break
            except OSError as e:
                if e.errno != errno.EADDRINUSE or attempt == 4:
                    raise
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def test_replies_and_exit_codes(ctx):
    stand_in = StandIn()
    try:
        datadir = ctx.make_datadir("cli")
        base = ["-datadir=" + datadir, "-regtest", "-rpcport=%d" % stand_in.port, "-rpcuser=u", "-rpcpassword=p:w"]

        def reply(result=None, error=None):
            return json.dumps({"result": result, "error": error, "id": 1})

        cases = [
            # (status, body, exit code, stdout, stderr)
            (200, reply(None), 0, "", ""),
            (200, reply("plain text"), 0, "plain text\n", ""),
            (200, reply({"a": [1, 2]}), 0, '{\n  "a": [\n    1,\n    2\n  ]\n}\n', ""),
            (200, reply(12), 0, "12\n", ""),
            (404, reply(error={"code": -32601, "message": "Method not found"}), 89, "",
             "error code: -32601\nerror message:\nMethod not found\n"),
            (500, reply(error={"code": -28, "message": "Loading"}), 28, "", "error code: -28\nerror message:\nLoading\n"),
            (500, reply(error={"code": -5}), 5, "", "error code: -5\n\n"),  # the code line keeps its own line feed
            (500, reply(error={"code": 0, "message": "odd"}), 0, "error code: 0\nerror message:\nodd\n", ""),
            # Only the low eight bits of an exit status survive: these must not read as success.
            (500, reply(error={"code": -512, "message": "m"}), 1, "", "error code: -512\nerror message:\nm\n"),
            (500, reply(error={"code": -256, "message": "m"}), 1, "", "error code: -256\nerror message:\nm\n"),
            (500, reply(error={"code": 768, "message": "m"}), 1, "", "error code: 768\nerror message:\nm\n"),
            (500, reply(error={"code": -513, "message": "m"}), 1, "", "error code: -513\nerror message:\nm\n"),
            (500, reply(error={"code": -622, "message": "m"}), 110, "", "error code: -622\nerror message:\nm\n"),
            (401, "", 1, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n"),
            (403, "", 1, "", "error: server returned HTTP error 403\n"),
            (200, "", 1, "", "error: no response from server\n"),
            (200, "not json", 1, "", "error: couldn't parse reply from server\n"),
            (200, "{}", 1, "", "error: expected reply to have result, error and id properties\n"),
            (200, "[1]", 1, "", "error: JSON value is not an object as expected\n"),
        ]
        for status, body, code, out, err in cases:
            stand_in.replies.append((status, body))
            got = run_cli(ctx, base + ["getinfo"])
            check_equal(got, (code, out, err), "reply %d %r" % (status, body))

        # What the node receives: one POST to "/", the three headers, the request with id 1,
        # and the conversion table's JSON parameters.
        stand_in.requests.clear()
        stand_in.replies.append((200, reply(None)))
        run_cli(ctx, base + ["getblockhash", "5", "-x"])
        path, headers, body = stand_in.requests[0]
        check_equal(path, "/", "request path")
        check_equal(headers.get("Host"), "127.0.0.1", "Host header")
        check_equal(headers.get("Connection"), "close", "Connection header")
        check_equal(headers.get("Authorization"), "Basic " + base64.b64encode(b"u:p:w").decode(), "Authorization")
        request = json.loads(body)
        check_equal(request["method"], "getblockhash", "method")
        check_equal(request["id"], 1, "id")
        check_equal(request["params"][0], 5, "a position of the conversion table goes as JSON")
        check_equal(len(request["params"]), 2, "parameter count")
        check_equal(request["params"][1], "-x", "a word after the method is a parameter, not an option")
    finally:
        stand_in.close()


def test_rpcwait_retries_a_refusal_only_for_a_replaced_cookie(ctx):
    """A node that has just started refuses the cookie its stopped predecessor left behind, and
    has written its own by then."""
    stand_in = StandIn()
    try:
        datadir = ctx.make_datadir("cookie")
        cookie = os.path.join(datadir, "regtest", ".cookie")
        os.makedirs(os.path.dirname(cookie))

        def write_cookie(text):
            with open(cookie, "w") as f:
                f.write(text)

        def auth(text):
            return "Basic " + base64.b64encode(text.encode()).decode()

        base = ["-datadir=" + datadir, "-regtest", "-rpcport=%d" % stand_in.port, "getblockcount"]
        refused = (1, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n")
        ok = json.dumps({"result": 7, "error": None, "id": 1})
        cases = [
            # (-rpcwait, the cookie replaced before the refusal, the result, the cookies sent)
            (False, False, refused, ["old"]),
            (False, True, refused, ["old"]),
            (True, False, refused, ["old"]),
            (True, True, (0, "7\n", ""), ["old", "new"]),
        ]
        for wait, replaced, result, sent in cases:
            write_cookie("__cookie__:old")
            stand_in.requests.clear()
            stand_in.replies[:] = [(401, "", lambda: write_cookie("__cookie__:new" if replaced else "__cookie__:old")),
                                   (200, ok)]
            got = run_cli(ctx, base[:-1] + (["-rpcwait"] if wait else []) + base[-1:])
            what = "-rpcwait=%d, cookie replaced=%d" % (wait, replaced)
            check_equal(got, result, what)
            check_equal([headers.get("Authorization") for _, headers, _ in stand_in.requests],
                        [auth("__cookie__:" + c) for c in sent], "credentials sent, " + what)
    finally:
        stand_in.close()


def node_help(node):
    conn = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
    with open(os.path.join(node.chain_dir(), ".cookie")) as f:
        auth = base64.b64encode(f.read().encode()).decode()
    conn.request("POST", "/", body='{"method":"help","id":1}', headers={"Authorization": "Basic " + auth})
    return json.loads(conn.getresponse().read())["result"]


def test_with_a_node(ctx):
    node = ctx.add_node()
    node.start(["-server"])
    # The node's data directory alone: the port from its configuration file, the cookie found by itself.
    base = ["-datadir=" + node.datadir, "-regtest"]
    code, out, err = run_cli(ctx, base + ["help"])
    check_equal((code, err), (0, ""), "help")
    check_equal(out, node_help(node) + "\n", "help text")
    code, out, err = run_cli(ctx, base + ["help", "stop"])
    check(code == 0 and out.startswith("stop\n"), "help stop: %r" % out)

    code, out, err = run_cli(ctx, base + ["nosuch"])
    check_equal((code, out, err), (89, "", "error code: -32601\nerror message:\nMethod not found\n"), "unknown method")
    # A cookie named by -rpccookiefile, as the node was told where to write it.
    code, out, err = run_cli(ctx, base + ["-rpccookiefile=nosuch", "help"])
    check(code == 1 and "No authentication cookie could be found" in err, "a missing cookie file named by -rpccookiefile: %r" % ((code, out, err),))
    shutil.copy(os.path.join(node.chain_dir(), ".cookie"), os.path.join(node.chain_dir(), "moved.cookie"))
    code, out, err = run_cli(ctx, base + ["-rpccookiefile=moved.cookie", "getblockcount"])
    check_equal((code, out, err), (0, "0\n", ""), "the cookie read from the file -rpccookiefile names")
    code, out, err = run_cli(ctx, base + ["-rpcuser=__cookie__", "-rpcpassword=wrong", "help"])
    check_equal((code, out, err), (1, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n"),
                "wrong password")
    code, out, err = run_cli(ctx, base + ["help", "1", "2", "3"])
    check(code == 1 and err.startswith("error code: -1\nerror message:\nhelp"), "help with three words: %r" % err)

    code, out, err = run_cli(ctx, base + ["stop"])
    check_equal((code, out, err), (0, "Vesk Core server stopping\n", ""), "stop")
    check_equal(node.wait_exit(), 0, "exit code of the node stopped by vesk-cli")


def test_rpcwait_waits_for_the_cookie(ctx):
    node = ctx.add_node()
    chain_dir = node.chain_dir()
    check(not os.path.exists(os.path.join(chain_dir, ".cookie")), "a cookie before the node's first start")
    args = [find_cli(ctx), "-datadir=" + node.datadir, "-regtest", "-rpcwait", "getblockcount"]
    cli = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    try:
        # It has looked once and found none: it says, once, which file it waits for, and waits.
        ready, _, _ = select.select([cli.stderr], [], [], CLI_TIMEOUT)
        check(ready, "vesk-cli -rpcwait said nothing while it waited for the cookie")
        told = cli.stderr.readline()
        if cli.poll() is not None:
            out, err = cli.communicate()
            raise TestFailure("vesk-cli -rpcwait ended before the cookie existed: %r" % ((cli.returncode, out, told + err),))
        check_equal(told, "Waiting for the node's authentication cookie %s\n" % os.path.join(chain_dir, ".cookie"),
                    "vesk-cli -rpcwait while there is no cookie")
        node.start(["-server"])
        out, err = cli.communicate(timeout=CLI_TIMEOUT)
    finally:
        if cli.poll() is None:
            cli.kill()
            cli.wait()
    check_equal((cli.returncode, out, err), (0, "0\n", ""), "vesk-cli -rpcwait started before the cookie existed")
    node.stop()


def test_rpcwait(ctx):
    node = ctx.add_node()
    # With a password, only the server is waited for.
    args = [find_cli(ctx), "-datadir=" + node.datadir, "-regtest", "-rpcpassword=pw", "-rpcwait", "help", "stop"]
    cli = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    try:
        time.sleep(1.5)
        if cli.poll() is not None:
            raise TestFailure("vesk-cli -rpcwait ended before the node started: %r" % (cli.communicate(),))
        node.start(["-server", "-rpcpassword=pw"])
        out, err = cli.communicate(timeout=CLI_TIMEOUT)
    finally:
        if cli.poll() is None:
            cli.kill()
            cli.wait()
    check_equal((cli.returncode, err), (0, ""), "vesk-cli -rpcwait")
    check(out.startswith("stop\n"), "output %r" % out)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
