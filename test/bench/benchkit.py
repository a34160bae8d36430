"""What the benchmark scripts share: their command line and temporary folder, timed RPC round
trips with their min / median / max rows beside a reference call, and for the wallet's a node of
the fork-era regtest chain (test/functional/forkchain.py) funded with many small outputs by the
harness's keys."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from signature_check import dsha256  # noqa: E402
from test_framework import TestContext, check  # noqa: E402

ZELLS = 100000000
EACH = ZELLS // 100
FAN_OUT_FEE = ZELLS // 100
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def timed(node, method, params):
    start = time.perf_counter()
    node.rpc(method, params, timeout=600)
    return (time.perf_counter() - start) * 1000.0


def txid_of(signed_hex):
    return dsha256(bytes.fromhex(signed_hex))[::-1].hex()


def signed_hex(node, raw, key):
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]], timeout=600)
    check(signed["complete"], "signing: %r" % signed.get("errors"))
    return signed["hex"]


def send(node, key, inputs, outputs):
    """Signs with the key and sends a transaction of these inputs and outputs; its txid."""
    signed = signed_hex(node, tx_bytes(102, inputs, outputs), key)
    txid = node.rpc("sendrawtransaction", [signed], timeout=600)
    check(txid == txid_of(signed), "the txid")
    return txid


def change_source(chain):
    """The harness's change coin, (txid, vout, value), the first source of a fan-out."""
    change = chain.outputs("change")[0]
    return change["txid"], change["vout"], change["value"]


def fan_out(node, key, source, script, outputs, per_tx=1000, each=EACH):
    """outputs outputs of each zells to script, per_tx a transaction with the change back to the
    key, each mined before the next. source is the key's coin (txid, vout, value); returns the
    outpoints made and the key's change, the source of the next fan-out."""
    txid, vout, value = source
    outpoints = []
    for _ in range(outputs // per_tx):
        rest = value - per_tx * each - FAN_OUT_FEE
        txid = send(node, key, [(txid, vout, b"")], [out_bytes(each, script)] * per_tx + [out_bytes(rest, key.script)])
        outpoints += [(txid, n) for n in range(per_tx)]
        node.rpc("generate", [1], timeout=600)
        vout, value = per_tx, rest
    return outpoints, (txid, vout, value)


def node_on_copy(ctx, veskd, source, name):
    """A node of the program veskd on a fresh copy, named name, of the data directory source."""
    from test_framework import Node
    datadir = os.path.join(ctx.tmpdir, name)
    shutil.rmtree(datadir, ignore_errors=True)
    shutil.copytree(source, datadir)
    ctx.veskd = veskd
    node = Node(ctx, len(ctx.nodes), datadir=datadir)
    ctx.nodes.append(node)
    return node


def programs_timed(ctx, reference_bindir):
    """[(name, veskd)]: this build's, then the reference build's when given, timed in turn."""
    from test_framework import find_veskd
    found = [("this", find_veskd(ctx.bindir))]
    if reference_bindir:
        found.append(("reference", find_veskd(os.path.abspath(reference_bindir))))
    return found


def rounds(node, calls, count):
    """calls: (name, method, params); the milliseconds of each name over count rounds."""
    times = {name: [] for name, _, _ in calls}
    for _ in range(count):
        for name, method, params in calls:
            times[name].append(timed(node, method, params))
    return times


def print_rows(times, reference_name, width=34):
    reference = statistics.median(times[reference_name])
    for name, values in times.items():
        median = statistics.median(values)
        print("%-*s min %9.2f  median %9.2f  max %9.2f  ms   median / reference %7.1f" % (
            width, name, min(values), median, max(values), median / reference))


def run(body, count_option="--rounds", count_default=20, add_options=None):
    """Parses --bindir, the count option (options.count), --keep and what add_options adds to
    the parser, and calls body(ctx, options) in a temporary folder that is removed afterwards
    unless kept."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True, help="the build's src folder")
    parser.add_argument(count_option, dest="count", type=int, default=count_default)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    if add_options:
        add_options(parser)
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_bench_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    try:
        body(ctx, options)
    finally:
        ctx.cleanup()
        if options.keep:
            print("files kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)
