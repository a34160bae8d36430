#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# apt-get is skipped when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3 clang libclang-rt-dev
  libsecp256k1-dev libleveldb-dev libdb5.3++-dev libunivalue-dev libevent-dev
  libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-chrono-dev
  libboost-program-options-dev libboost-regex-dev libboost-date-time-dev
  libssl-dev libprotobuf-dev protobuf-compiler
  qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqrencode-dev
  xvfb xauth x11-utils openbox libxcb1-dev zbar-tools fonts-wqy-microhei trayer xdotool imagemagick
  dbus at-spi2-core libglib2.0-bin
  libminiupnpc-dev libminizip-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3-plyvel tcpdump wrk
  python3-pycryptodome python3-ecdsa python3-mnemonic db5.3-util
  vde2 nftables iproute2
  dosfstools fusefat
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null | grep -v -e lock -e partial)" ] || ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
