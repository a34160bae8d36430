#!/usr/bin/env python3
"""Wallet database files made through the node's handles are plain Berkeley DB files: the library's
own tools (db5.3_verify, db5.3_dump) accept them and show exactly the records written, and a file
the library's loader (db5.3_load) made reads back through the node's handles. A damaged file fails
both checks and stays as it was."""

import os
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests, skip_script  # noqa: E402

VERIFY = shutil.which("db5.3_verify")
DUMP = shutil.which("db5.3_dump")
LOAD = shutil.which("db5.3_load")

# Text keys and values as the wallet stores them: a compact-size length, then the bytes.
PAIRS = [("name", "vesk address"), ("purpose", "receive"), ("odd", "tab\tand \\ backslash")]
VERSION_RECORD = (b"\x07version", bytes.fromhex("a86f1f00"))


def text(s):
    data = s.encode()
    check(len(data) < 253, "test texts stay short")
    return bytes([len(data)]) + data


def tool(ctx):
    path = os.path.join(ctx.bindir, "vesk-walletdbfile")
    if not os.path.exists(path):
        raise TestFailure("no vesk-walletdbfile in %s" % ctx.bindir)
    return path


def run(args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, timeout=60, **kwargs)


def unprint(line):
    """One record line of a "-p" dump: printable bytes as they are, "\\\\" and "\\xx" escapes."""
    out = bytearray()
    i = 1  # the line's leading space
    while i < len(line):
        if line[i] == "\\":
            if line[i + 1] == "\\":
                out.append(0x5C)
                i += 2
            else:
                out.append(int(line[i + 1:i + 3], 16))
                i += 3
        else:
            out.append(ord(line[i]))
            i += 1
    return bytes(out)


def dump_records(output):
    lines = output.splitlines()
    check("HEADER=END" in lines and "DATA=END" in lines, "no dump in %r" % output)
    body = lines[lines.index("HEADER=END") + 1:lines.index("DATA=END")]
    check(len(body) % 2 == 0, "a key without a value in the dump")
    return {unprint(body[i]): unprint(body[i + 1]) for i in range(0, len(body), 2)}


def write_file(ctx, datadir, name, pairs):
    args = [tool(ctx), "write", datadir, name]
    for k, v in pairs:
        args += [k, v]
    r = run(args, preexec_fn=lambda: os.umask(0))
    check_equal(r.returncode, 0, "vesk-walletdbfile write: %s" % r.stderr.decode(errors="replace"))


def test_written_file_passes_the_library_check_and_dumps_as_written(ctx):
    datadir = ctx.make_datadir()
    write_file(ctx, datadir, "wallet.dat", PAIRS)
    path = os.path.join(datadir, "wallet.dat")
    # The exit's flush detached the file and removed the log folder; what stays is owner-only.
    check(not os.path.exists(os.path.join(datadir, "database")), "the log folder outlived the shutdown")
    for name in ("wallet.dat", "db.log"):
        mode = stat.S_IMODE(os.stat(os.path.join(datadir, name)).st_mode)
        check_equal(mode & 0o077, 0, "%s's mode %o, made under umask 000" % (name, mode))

    r = run([VERIFY, path])
    check_equal(r.returncode, 0, "db5.3_verify: %s" % r.stderr.decode(errors="replace"))
    r = run([DUMP, "-p", "-s", "main", path])
    check_equal(r.returncode, 0, "db5.3_dump: %s" % r.stderr.decode(errors="replace"))
    expected = dict([VERSION_RECORD] + [(text(k), text(v)) for k, v in PAIRS])
    check_equal(dump_records(r.stdout.decode()), expected, "records in the dump")


def test_file_made_by_the_library_loader_reads_back(ctx):
    datadir = ctx.make_datadir()
    records = [(text(k), text(v)) for k, v in PAIRS] + [(b"\x04pool\x01\x00\x00\x00\x00\x00\x00\x00", bytes(range(40)))]
    lines = ["VERSION=3", "format=bytevalue", "database=main", "type=btree", "HEADER=END"]
    for k, v in records:
        lines += [" " + k.hex(), " " + v.hex()]
    lines.append("DATA=END")
    path = os.path.join(datadir, "loaded.dat")
    r = run([LOAD, path], input=("\n".join(lines) + "\n").encode())
    check_equal(r.returncode, 0, "db5.3_load: %s" % r.stderr.decode(errors="replace"))

    r = run([tool(ctx), "read", datadir, "loaded.dat"])
    check_equal(r.returncode, 0, "vesk-walletdbfile read: %s" % r.stderr.decode(errors="replace"))
    read = [tuple(bytes.fromhex(part) for part in line.split(" ")) for line in r.stdout.decode().splitlines()]
    check_equal(read, sorted(records), "records read through the handles")


def test_damaged_file_fails_both_checks_and_is_left_alone(ctx):
    datadir = ctx.make_datadir()
    write_file(ctx, datadir, "wallet.dat", [("k%d" % i, "v" * 100) for i in range(300)])
    path = os.path.join(datadir, "wallet.dat")
    with open(path, "rb") as f:
        whole = f.read()
    for what, content in (("cut in half", whole[:len(whole) // 2]),
                          ("a zeroed page", whole[:3 * 4096] + bytes(4096) + whole[4 * 4096:])):
        with open(path, "wb") as f:
            f.write(content)
        r = run([VERIFY, path])
        check(r.returncode != 0, "db5.3_verify passed a file %s" % what)
        r = run([tool(ctx), "verify", datadir, "wallet.dat"])
        check_equal((r.returncode, r.stdout.decode().strip()), (1, "failed"), "our check of a file %s" % what)
        with open(path, "rb") as f:
            check(f.read() == content, "the check changed a file %s" % what)


if __name__ == "__main__":
    if not (VERIFY and DUMP and LOAD):
        skip_script("the Berkeley DB 5.3 tools are not installed (db5.3-util)")
    run_tests(globals())
