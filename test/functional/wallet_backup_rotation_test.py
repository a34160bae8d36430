#!/usr/bin/env python3
"""The start-up backups' rotation keeps the newest -createwalletbackups of the program's own
dated copies of the wallet and deletes only older ones of those: a user's files in the backups
folder whose names begin with the wallet's stay, however old, also those that only look like a
dated copy."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check_equal, run_tests  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-keypool=10", "-createwalletbackups=2"]
# The last three have the shape of the program's stamp but name no time (13th month; 30 February;
# 29 February of a common year).
OWN_FILES = ["wallet.dat.before-upgrade", "wallet.dat.new", "wallet.dat.old", "wallet.dat.2021-03-03-09-35.kept",
             "wallet.dat.2026-13-45-99-99", "wallet.dat.2021-02-30-09-35", "wallet.dat.2021-02-29-09-35"]


def put(folder, name, age):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"not a copy the program made: " + name.encode())
    t = time.time() - age
    os.utime(path, (t, t))


def test_rotation_deletes_only_the_programs_dated_copies(ctx):
    node = ctx.add_node().start(QUIET)
    node.stop()
    folder = os.path.join(node.chain_dir(), "backups")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    # The oldest on 29 February of a leap year: a real time, a copy the rotation deletes.
    dated = ["wallet.dat.2020-02-29-23-59", "wallet.dat.2021-03-03-09-37", "wallet.dat.2021-03-03-09-38"]
    for age, name in enumerate(reversed(dated)):
        put(folder, name, 3600 * (age + 1))
    # Older than every copy: the first a rotation by age alone would delete.
    for name in OWN_FILES:
        put(folder, name, 10 * 86400)
    for start in range(3):
        node.start(QUIET)
        node.stop()
        names = sorted(os.listdir(folder))
        check_equal([n for n in names if n in OWN_FILES], sorted(OWN_FILES), "the user's files after start %d" % (start + 1))
    # The starts' own copies (one a minute) and the newest older one, two in all.
    copies = [n for n in names if n not in OWN_FILES]
    check_equal(len(copies), 2, "the dated copies kept: %r" % names)
    check_equal([n for n in dated[:2] if n in names], [], "the oldest dated copies deleted")


if __name__ == "__main__":
    run_tests(globals())
