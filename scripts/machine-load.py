#!/usr/bin/env python3
"""How busy the machine was during each step of a test run, so a slow run shows whether it waited
on the processors, on memory or on its own tests.

  machine-load.py sample FILE    appends "seconds busy-fraction available-MiB" every 5 s until killed
  machine-load.py since FILE T   one line over the samples taken from second T of the run on
"""
import sys
import time

INTERVAL = 5


def cpu_times():
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]  # idle and waiting for input or output
    return sum(fields), idle


def available_mib():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) // 1024
    return -1


def sample(path):
    start = time.monotonic()
    total, idle = cpu_times()
    while True:
        time.sleep(INTERVAL)
        new_total, new_idle = cpu_times()
        busy = 1 - (new_idle - idle) / max(1, new_total - total)
        total, idle = new_total, new_idle
        with open(path, "a") as f:
            f.write("%d %.3f %d\n" % (time.monotonic() - start, busy, available_mib()))


def since(path, t0):
    rows = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and int(parts[0]) >= t0:
                    rows.append((float(parts[1]), int(parts[2])))
    except OSError:
        pass
    if not rows:
        print("no samples")
        return
    print("processors %d %% busy, memory available at least %.1f GiB (%d samples)" %
          (round(100 * sum(r[0] for r in rows) / len(rows)), min(r[1] for r in rows) / 1024, len(rows)))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "sample":
        sample(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "since":
        since(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
