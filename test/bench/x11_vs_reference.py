#!/usr/bin/env python3
"""X11 over 80-byte headers: bench_vesk on each of its code paths beside the plain reference of
x11_reference.cpp (built here with "c++ -O2"), in interleaved rounds, with each stage's share.

Not run by CI. Usage: x11_vs_reference.py --bench build/src/bench_vesk [--rounds 5]

Each round runs the reference once and bench_vesk once; the table gives headers per second as
min / median / max over the rounds and the ratio of medians to the reference. The stage shares
are the medians of bench_vesk's BM_X11StageShares counters and of the reference's stage timings.
A last table sets SHAvite-3 and ECHO on bench_vesk's portable (table-driven) path beside the
reference's own table-driven versions of the two, as ns per 64-byte call and the ratio of medians.
"""

import argparse
import json
import os
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "..", "src"))
TREE_STAGES = ["blake512", "bmw512", "groestl512", "skein512", "jh512", "keccak512", "x11_aes"]
STAGES = ["blake", "bmw", "groestl", "skein", "jh", "keccak", "luffa", "cubehash", "shavite", "simd", "echo"]
PATHS = {0: "portable", 1: "aes-ni", 2: "aes-ni+avx2", 3: "earlier", 4: "dispatched"}


def build_reference(tmp):
    exe = os.path.join(tmp, "x11_reference")
    sources = [os.path.join(HERE, "x11_reference.cpp")] + [os.path.join(SRC, "crypto", s + ".cpp") for s in TREE_STAGES]
    subprocess.check_call(["c++", "-std=c++17", "-O2", "-w", "-I" + SRC] + sources + ["-o", exe])
    return exe


def run_reference(exe):
    out = subprocess.check_output([exe, os.path.join(SRC, "test", "data", "x11-vectors.txt"), "1"], text=True)
    values = {}
    for line in out.splitlines():
        name, value = line.split()
        values[name[len("reference_"):-len("_ns")]] = float(value)
    return values


AES_STAGES = ["shavite", "echo"]


def run_bench(bench):
    out = subprocess.check_output([bench, "--benchmark_filter=BM_X11(ChainHash80|StageShares)/|BM_X11Stage/(shavite|echo)/0$",
                                   "--benchmark_format=json", "--benchmark_min_time=0.3"],
                                  stderr=subprocess.DEVNULL, text=True)
    chain, shares, portable = {}, {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            continue
        path = int(b["name"].rsplit("/", 1)[1])
        if b["name"].startswith("BM_X11Stage/"):
            portable[b["name"].split("/")[1]] = 1e9 / b["items_per_second"]
        elif b["name"].startswith("BM_X11ChainHash80"):
            chain[path] = b["items_per_second"]
        else:
            shares[path] = {s: b[s + "%"] for s in STAGES}
    return chain, shares, portable


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="vesk_x11_ref_") as tmp:
        ref = build_reference(tmp)
        ref_rate, ref_stage = [], {s: [] for s in STAGES}
        rates, share, aes = {}, {}, {s: [] for s in AES_STAGES}
        for _ in range(args.rounds):
            r = run_reference(ref)
            ref_rate.append(1e9 / r["x11"])
            for s in STAGES:
                ref_stage[s].append(r[s])
            chain, shares, portable = run_bench(args.bench)
            for s in AES_STAGES:
                aes[s].append(portable[s])
            for p, v in chain.items():
                rates.setdefault(p, []).append(v)
            for p, v in shares.items():
                for s in STAGES:
                    share.setdefault(p, {}).setdefault(s, []).append(v[s])

    base = statistics.median(ref_rate)
    print("X11 headers per second, %d interleaved rounds" % args.rounds)
    print("%-24s %10s %10s %10s %7s" % ("", "min", "median", "max", "ratio"))
    print("%-24s %10.0f %10.0f %10.0f %7.2f" % (("reference (c++ -O2)",) + spread(ref_rate) + (1.0,)))
    for p in sorted(rates):
        lo, med, hi = spread(rates[p])
        print("%-24s %10.0f %10.0f %10.0f %7.2f" % ("bench_vesk " + PATHS[p], lo, med, hi, med / base))
    print()
    print("stage shares of the chain, percent (medians)")
    ref_total = sum(statistics.median(ref_stage[s]) for s in STAGES)
    head = "%-10s %10s" % ("stage", "reference") + "".join(" %12s" % PATHS[p] for p in sorted(share))
    print(head)
    for s in STAGES:
        row = "%-10s %10.1f" % (s, 100 * statistics.median(ref_stage[s]) / ref_total)
        row += "".join(" %12.1f" % statistics.median(share[p][s]) for p in sorted(share))
        print(row)
    print()
    print("reference stage times, ns (medians): " +
          ", ".join("%s %.0f" % (s, statistics.median(ref_stage[s])) for s in STAGES))
    print()
    print("without AES-NI, ns per 64-byte call (min / median / max); ratio = reference / bench_vesk medians")
    for s in AES_STAGES:
        lo, med, hi = spread(ref_stage[s])
        blo, bmed, bhi = spread(aes[s])
        print("%-8s reference %6.0f %6.0f %6.0f   bench_vesk portable %6.0f %6.0f %6.0f   ratio %.2f" %
              (s, lo, med, hi, blo, bmed, bhi, med / bmed))


if __name__ == "__main__":
    main()
