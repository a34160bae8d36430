#!/usr/bin/env bash
# Installs what is missing, builds, and runs veskd on regtest in the foreground; Ctrl-C stops it.
# VESK_DATADIR chooses the data directory (default: build/regtest-data); extra arguments go to veskd.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
DATADIR="${VESK_DATADIR:-$PWD/build/regtest-data}"
mkdir -p "$DATADIR"
echo "veskd: data directory $DATADIR"
echo "veskd: log $DATADIR/regtest/debug.log (follow it with: tail -f $DATADIR/regtest/debug.log)"
echo "veskd: Ctrl-C stops the node"
exec build/src/daemon/veskd -regtest -datadir="$DATADIR" "$@"
