#!/usr/bin/env python3
"""X11 over 80-byte headers: the earlier code-path choice beside the per-stage dispatched one, in one
bench_vesk run with the two interleaved, as medians of repetitions.

Not run by CI. Usage: x11_dispatch.py --bench build/src/bench_vesk [--repetitions 10] [--min-time 0.2]
                                      [--against <an older build's bench_vesk>]

Prints each stage's ns per call on both paths and their ratio, then the whole chain in headers per
second and the ratio dispatched / earlier (above 1: the dispatched path is faster). With --against,
first alternates the whole chain of the older build's automatic path (its BM_X11ChainHash80/2, AES-NI
and AVX2, which was its automatic choice) with this build's dispatched one, and gives the ratio of
the medians.
"""

import argparse
import json
import statistics
import subprocess

STAGES = ["blake", "bmw", "groestl", "skein", "jh", "keccak", "luffa", "cubehash", "shavite", "simd", "echo"]
EARLIER, DISPATCHED = 3, 4


def chain_rate(bench, arg, min_time):
    out = subprocess.check_output([bench, "--benchmark_filter=BM_X11ChainHash80/%d$" % arg, "--benchmark_format=json",
                                   "--benchmark_min_time=%g" % min_time], stderr=subprocess.DEVNULL, text=True)
    return json.loads(out)["benchmarks"][0]["items_per_second"]


def against(old, new, rounds, min_time):
    rates = {"older build": [], "this build": []}
    for _ in range(rounds):
        rates["older build"].append(chain_rate(old, 2, min_time))
        rates["this build"].append(chain_rate(new, DISPATCHED, min_time))
    for name, r in rates.items():
        print("%-12s %10.0f headers/s median (min %.0f, max %.0f)" % (name, statistics.median(r), min(r), max(r)))
    print("ratio %.3f (this build / older build, medians of %d alternating rounds)\n" %
          (statistics.median(rates["this build"]) / statistics.median(rates["older build"]), rounds))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--repetitions", type=int, default=10)
    ap.add_argument("--min-time", type=float, default=0.2)
    ap.add_argument("--against")
    args = ap.parse_args()
    if args.against:
        against(args.against, args.bench, args.repetitions, max(args.min_time, 0.3))
    out = subprocess.check_output(
        [args.bench, "--benchmark_filter=BM_X11(ChainHash80|Stage/[a-z]+)/[%d%d]$" % (EARLIER, DISPATCHED),
         "--benchmark_format=json", "--benchmark_min_time=%g" % args.min_time,
         "--benchmark_repetitions=%d" % args.repetitions, "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true"],
        stderr=subprocess.DEVNULL, text=True)
    ns, rate = {}, {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred") or b.get("aggregate_name") != "median":
            continue
        name = b["run_name"]
        path = int(name.rsplit("/", 1)[1])
        if name.startswith("BM_X11Stage/"):
            ns[(name.split("/")[1], path)] = 1e9 / b["items_per_second"]
        else:
            rate[path] = b["items_per_second"]
    if EARLIER not in rate or DISPATCHED not in rate:
        raise SystemExit("bench_vesk ran no earlier/dispatched chain (no AES-NI or AVX2 here?)")
    print("%-10s %12s %12s %8s" % ("stage", "earlier ns", "dispatched", "ratio"))
    for s in STAGES:
        e, d = ns.get((s, EARLIER)), ns.get((s, DISPATCHED))
        if e and d:
            print("%-10s %12.0f %12.0f %8.2f" % (s, e, d, e / d))
    print("%-10s %12.0f %12.0f %8.2f   headers/s, median of %d" %
          ("x11", rate[EARLIER], rate[DISPATCHED], rate[DISPATCHED] / rate[EARLIER], args.repetitions))


if __name__ == "__main__":
    main()
