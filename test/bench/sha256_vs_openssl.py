#!/usr/bin/env python3
"""Single-stream SHA-256 over 1 MiB: our code on each of its paths beside OpenSSL's, with OpenSSL's
use of the SHA extensions left on and masked off (OPENSSL_ia32cap), in interleaved rounds.

Not run by CI. Usage: sha256_vs_openssl.py --bench build/src/bench_vesk [--rounds 5]

Each round runs bench_vesk twice, once per OpenSSL setting; the rows give min / median / max of the
rounds in MB/s and, for our paths without SHA instructions (portable, and the vector schedule with
BMI2 rounds), the ratio of medians to OpenSSL without SHA extensions.
"""

import argparse
import json
import os
import statistics
import subprocess

# Word 1 of OPENSSL_ia32cap is CPUID leaf 7 EBX (low half); bit 29 is the SHA extensions.
MASK_SHA = ":~0x20000000"
FILTER = "Sha256_1MiB_(Vesk|VeskPinned/.*|OpenSslEvpDigest)$"


def run(bench, mask_sha):
    env = dict(os.environ)
    if mask_sha:
        env["OPENSSL_ia32cap"] = MASK_SHA
    else:
        env.pop("OPENSSL_ia32cap", None)
    out = subprocess.check_output([bench, "--benchmark_filter=" + FILTER, "--benchmark_format=json",
                                   "--benchmark_min_time=0.2"], env=env, stderr=subprocess.DEVNULL)
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            continue
        name = b["name"]
        if "OpenSsl" in name:
            name = "openssl " + ("without SHA ext" if mask_sha else "with SHA ext")
        elif "Pinned/0" in name:
            name = "vesk portable"
        elif "Pinned/2" in name:
            name = "vesk avx2-bmi2"
        elif "Pinned/3" in name:
            name = "vesk sha-ni"
        else:
            name = "vesk best (%s)" % b.get("label", "")
        rows.setdefault(name, []).append(b["bytes_per_second"] / 1e6)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    results = {}
    for _ in range(args.rounds):
        for mask in (False, True):
            for name, vals in run(args.bench, mask).items():
                # Our own rows appear in both runs; the masked run does not touch our code.
                results.setdefault(name, []).extend(vals)
    print("%-32s %10s %10s %10s   (MB/s, %d rounds)" % ("", "min", "median", "max", args.rounds))
    for name in sorted(results):
        v = results[name]
        print("%-32s %10.0f %10.0f %10.0f" % (name, min(v), statistics.median(v), max(v)))
    base = results.get("openssl without SHA ext")
    for label in ("vesk portable", "vesk avx2-bmi2"):
        ours = results.get(label)
        if base and ours:
            print("%s / openssl without SHA ext: %.2f" % (label, statistics.median(ours) / statistics.median(base)))
    shani = results.get("vesk sha-ni")
    full = results.get("openssl with SHA ext")
    if shani and full:
        print("vesk sha-ni / openssl with SHA ext: %.2f" % (statistics.median(shani) / statistics.median(full)))


if __name__ == "__main__":
    main()
