#!/usr/bin/env bash
# Installs what is missing, builds, and runs veskd on regtest in the foreground; Ctrl-C stops it.
# VESK_DATADIR chooses the data directory (default: build/regtest-data); extra arguments go to veskd.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the two programs this runs: the tests and benchmarks are scripts/test.sh's.
cmake --build build -j "$(nproc)" --target veskd vesk-cli
DATADIR="${VESK_DATADIR:-$PWD/build/regtest-data}"
mkdir -p "$DATADIR"
echo "veskd: data directory $DATADIR"
echo "veskd: log $DATADIR/regtest/debug.log (follow it with: tail -f $DATADIR/regtest/debug.log)"
echo "veskd: talk to it from another terminal with: build/src/cli/vesk-cli -regtest -datadir=$DATADIR getblockchaininfo"
echo "veskd: regtest ports: RPC 25554, peers 25555 (unless vesk.conf or the arguments set others)"
echo "veskd: Ctrl-C stops the node"
exec build/src/daemon/veskd -regtest -datadir="$DATADIR" "$@"
