#!/usr/bin/env bash
# Installs what is missing, builds three configurations with warnings as errors, and runs every
# test in each. Build folders (incremental on a second run):
#   build/       gcc release: everything (benchmarks too); all tests, the install check included,
#                and the network simulation (root: namespaces and taps)
#   build-asan/  gcc AddressSanitizer and UndefinedBehaviorSanitizer: unit and functional tests
#   build-tsan/  clang ThreadSanitizer with the lock annotations checked: unit and functional tests
#   build-fuzz/  clang libFuzzer targets, built only
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== include cycles"
python3 scripts/check-include-cycles.py
echo "== source headers"
python3 scripts/check-source-headers.py
echo "== file-local names of the unity-built libraries"
python3 scripts/check-unity-names.py

JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Four build folders with debug information outgrow ccache's 5 GB, and each run would then
# compile what the last one evicted. Paths are taken relative to the checkout, and the debug
# information's folder left out of the hash, so another clone of the tree hits the same entries.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# The compiler's own list of included files keys the entry, so a miss (every file, in a new cache)
# costs one compile and not a preprocessing pass before it.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
START=$SECONDS
# Background jobs, each its own process group, ended with the run however it ends.
BACKGROUND=()
LOAD_LOG=$(mktemp)
end_background() {
  for pid in "${BACKGROUND[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  rm -f "$LOAD_LOG"
}
trap end_background EXIT
setsid python3 scripts/machine-load.py sample "$LOAD_LOG" &
BACKGROUND+=($!)
echo "== machine: $(nproc) processors, $(awk '/^MemTotal:/ {printf "%.1f", $2 / 1048576}' /proc/meminfo) GiB," \
  "$(df -BG --output=avail . | tail -n 1 | tr -d ' G') GiB free on disk"
# Each step's line is followed by how busy the machine was during it (background steps included).
STEP_START=
step() {
  [ -z "$STEP_START" ] || echo "   ($(python3 scripts/machine-load.py since "$LOAD_LOG" "$STEP_START"))"
  STEP_START=$((SECONDS - START))
  echo "== $* ($STEP_START s)"
}

step "release build (gcc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON >/dev/null
cmake --build build -j "$JOBS"

# The fork-era chain and the asset chain on top of it are generated and imported by the release
# programs once, into build/forkchain-cache; importing them takes minutes of mostly waiting on the
# disk, so it runs beside the sanitizer build and tests. A script that needs a chain still being
# prepared waits for it (and a chain missing from the cache is prepared by the first script that
# asks).
step "fork-era chains (release; in the background)"
CHAIN_LOG=$PWD/build/forkchain-prepare.log
setsid python3 test/functional/forkchain.py --bindir build/src >"$CHAIN_LOG" 2>&1 &
CHAIN_PID=$!
BACKGROUND+=("$CHAIN_PID")

# The masternode networks (label "network") run the release programs and spend their minutes
# waiting on their nodes, so they run beside the other tests and the builds, two networks at a
# time (each counts four jobs); the port locks keep the runs apart. Their output is shown at the
# end.
step "network tests (release; in the background)"
NETWORK_LOG=$PWD/build/network-tests.log
setsid ctest --test-dir build --output-on-failure -L network -j 8 >"$NETWORK_LOG" 2>&1 &
NETWORK_PID=$!
BACKGROUND+=("$NETWORK_PID")

# The release tests wait on their nodes much of the time, and the address-sanitizer tree has to be
# compiled afresh: the build runs beside the tests, at a lower priority, and takes what they leave.
step "sanitizer build (gcc; address, undefined; in the background)"
ASAN_LOG=$PWD/build/asan-build.log
setsid bash -c 'cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON \
    -DBUILD_BENCH=OFF >/dev/null &&
  nice -n 10 cmake --build build-asan -j "$1"' asan-build "$JOBS" >"$ASAN_LOG" 2>&1 &
ASAN_PID=$!
BACKGROUND+=("$ASAN_PID")

# Many release tests start nodes on those chains, within their time limits: they begin once the
# chains are ready (the sanitizer build, at its lower priority, has the machine meanwhile).
step "fork-era chains (prepared)"
chain_rc=0
wait "$CHAIN_PID" || chain_rc=$?
cat "$CHAIN_LOG"
[ "$chain_rc" -eq 0 ]

# Twenty release nodes in network namespaces on delayed links (test/sim/README.md): blocks and
# transactions timed to every node, then a partition and its healing. The nodes wait on their
# links most of the time, so the three runs go beside the release tests, one after another.
step "network simulation (release; 20 nodes, and 8 on the fork-era chain; in the background)"
SIM_LOG=$PWD/build/network-simulation.log
# The time targets are printed, not enforced, here: the tests share the machine. On the fork-era
# chain mined transactions can go back to the pools; its nodes take about 250 MB each.
setsid bash -c 'set -e
  python3 test/sim/propagation.py --bindir build/src --nodes 20 --blocks 10 --interval 5 --no-time-targets
  python3 test/sim/partition.py --bindir build/src --nodes 20 --blocks 10 --interval 2 --no-time-targets
  python3 test/sim/partition.py --bindir build/src --nodes 8 --blocks 6 --txs 3 --interval 2 --forkchain \
    --no-time-targets' >"$SIM_LOG" 2>&1 &
SIM_PID=$!
BACKGROUND+=("$SIM_PID")

# The release and address-sanitizer tests wait on their nodes' timers much of the time: at one
# test a processor they left a third of the machine idle, so they run an eighth and a quarter more
# at once (the thread-sanitizer tests' memory bounds theirs, below).
step "release tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j $((JOBS + JOBS / 8)) -LE network

step "sanitizer build (gcc; address, undefined)"
asan_rc=0
wait "$ASAN_PID" || asan_rc=$?
tail -n 40 "$ASAN_LOG"
[ "$asan_rc" -eq 0 ]

# The fork-era chain of the functional tests is generated and imported by the release programs
# (under a sanitizer that import alone would take too long) and cached in build/.
export VESK_RELEASE_BINDIR=$PWD/build/src

# The thread-sanitizer tree comes mostly from the compiler cache, so it is built beside the
# address-sanitizer tests, which wait on their nodes much of the time, at a lower priority.
step "thread sanitizer build (clang, -Wthread-safety; in the background)"
TSAN_LOG=$PWD/build/tsan-build.log
setsid bash -c 'CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSANITIZE_THREAD=ON -DWERROR=ON -DBUILD_BENCH=OFF >/dev/null &&
  nice -n 10 cmake --build build-tsan -j "$1"' tsan-build "$JOBS" >"$TSAN_LOG" 2>&1 &
TSAN_PID=$!
BACKGROUND+=("$TSAN_PID")

step "sanitizer tests (address, undefined)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j $((JOBS + JOBS / 4)) -L 'unit|functional'

step "thread sanitizer build (clang, -Wthread-safety)"
tsan_rc=0
wait "$TSAN_PID" || tsan_rc=$?
tail -n 40 "$TSAN_LOG"
[ "$tsan_rc" -eq 0 ]

# The fuzz targets are built (not run) so they keep compiling; libFuzzer comes with clang. Built
# only, they are built unoptimised, in a third of the time. The build runs while the network
# tests finish and beside the thread-sanitizer tests, at a lower priority, with two thirds of the
# jobs (memory); its output is shown at the end.
step "fuzz targets (clang, libFuzzer; built only; in the background)"
FUZZ_LOG=$PWD/build/fuzz-build.log
FUZZ_TARGETS=$(cd src/test/fuzz && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$//')
setsid bash -c 'CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DBUILD_FUZZ=ON -DWERROR=ON -DBUILD_GUI=OFF -DBUILD_BENCH=OFF >/dev/null &&
  nice -n 10 cmake --build build-fuzz -j "$1" --target "${@:2}"' fuzz-build $((JOBS * 2 / 3)) $FUZZ_TARGETS >"$FUZZ_LOG" 2>&1 &
FUZZ_PID=$!
BACKGROUND+=("$FUZZ_PID")

# The thread-sanitizer nodes take several times the memory of the release ones: the tests start
# once the release nodes of the simulation and the masternode networks are done, so they never
# share the machine's memory.
step "network simulation"
sim_rc=0
wait "$SIM_PID" || sim_rc=$?
cat "$SIM_LOG"
[ "$sim_rc" -eq 0 ]

step "network tests (release)"
network_rc=0
wait "$NETWORK_PID" || network_rc=$?
cat "$NETWORK_LOG"
[ "$network_rc" -eq 0 ]

step "thread sanitizer tests"
# A report ends the program with a non-zero status, so the test that ran it fails.
# At one test a processor these tests, waiting on their nodes, left a quarter of the machine idle;
# a third more at once (with the fuzz build beside) took all but half a GiB of 23.5 GiB of memory.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/test/sanitizer/tsan.supp \
  ctest --test-dir build-tsan --output-on-failure -j $((JOBS + JOBS / 5)) -L 'unit|functional'

step "fuzz targets (built)"
fuzz_rc=0
wait "$FUZZ_PID" || fuzz_rc=$?
tail -n 40 "$FUZZ_LOG"
[ "$fuzz_rc" -eq 0 ]

step "done"
