#!/usr/bin/env bash
# Installs what is missing, builds, and runs the node in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/src/daemon/veskd ]; then
  echo "run.sh: veskd is not built yet in this tree; only the libraries and tests exist." >&2
  exit 1
fi
DATADIR="${VESK_DATADIR:-$PWD/build/regtest-data}"
mkdir -p "$DATADIR"
echo "veskd: data directory $DATADIR, log $DATADIR/regtest/debug.log"
exec build/src/daemon/veskd -regtest -datadir="$DATADIR" -printtoconsole=0 "$@"
