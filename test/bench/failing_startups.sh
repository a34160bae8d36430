#!/usr/bin/env bash
#
# Starts veskd many times, each with a fresh data directory whose block index is a regular file,
# so that every start fails just after the HTTP server came up and the node shuts down at once;
# counts the nodes that do not exit by themselves within the limit. Such a fast failing start is
# where a shutdown can overtake threads that are still starting.
#
# Not run by CI. Usage: failing_startups.sh VESKD [RUNS=2000] [JOBS=32] [LIMIT_SECONDS=10]
# The RPC ports are taken in turn from 61000-65499, above the usual ephemeral range (32768-60999)
# and clear of the functional tests' pool, so no two nodes of a run share one; a port in use
# anyway shows up as "other". Exits 0 only when every node failed with the expected error in time.
set -u
VESKD=$1 RUNS=${2:-2000} JOBS=${3:-32} LIMIT=${4:-10} FIRST_PORT=61000 PORTS=4500
OUT=$(mktemp -d "${TMPDIR:-/tmp}/failing-startups.XXXXXX")
one() {
    local port=$((FIRST_PORT + $1 % PORTS)) dir rc
    dir=$(mktemp -d "$OUT/node.XXXXXX")
    mkdir -p "$dir/regtest/blocks" && : > "$dir/regtest/blocks/index"
    # SIGTERM cannot end a node hung in its shutdown, hence the kill two seconds later.
    timeout -k 2 "$LIMIT" "$VESKD" -regtest -datadir="$dir" -rpcport="$port" > "$dir/out" 2>&1
    rc=$?
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
        echo timeout
    elif [ $rc -eq 0 ]; then
        echo exit0
    elif grep -q 'Sanitizer' "$dir/out"; then
        echo sanitizer
    elif grep -q 'File exists: .*blocks/index' "$dir/out" && grep -q 'HTTP: starting' "$dir/regtest/debug.log"; then
        echo ok
    else
        echo "other (port $port, exit $rc): $(tail -c 200 "$dir/out" | tr '\n' ' ')"
    fi
    rm -rf "$dir"
}
export -f one
export VESKD LIMIT FIRST_PORT PORTS OUT
# The shell's notices about killed nodes go to /dev/null; the results file has every outcome.
seq 0 $((RUNS - 1)) | xargs -P "$JOBS" -I{} bash -c 'one {}' > "$OUT/results" 2>/dev/null
echo "runs=$RUNS jobs=$JOBS limit=${LIMIT}s: $(sort "$OUT/results" | uniq -c | awk '{n=$1; $1=""; printf "%s=%d ", substr($0, 2), n}')"
grep -qv '^ok$' "$OUT/results"
failed=$?
rm -rf "$OUT"
[ $failed -ne 0 ]
