#!/usr/bin/env bash
# Installs every Debian package this project needs to build, test, benchmark
# and run its demo: toolchain, Qt 6 Widgets, test frameworks, the WebDAV
# servers the tests start, and the peers the benchmarks measure against.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev valgrind
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev xvfb xauth
  zlib1g-dev libssl-dev openssl
  apache2 apache2-utils
  lighttpd lighttpd-mod-webdav lighttpd-mod-deflate
  nginx libnginx-mod-http-dav-ext
  rclone
  curl cadaver libneon27-dev
  libexpat1-dev libxml2-dev libpugixml-dev
)

missing=()
# node and npm may come from elsewhere on this machine; Debian's only when absent.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root:  sudo $0   (or: sudo apt-get install -y ${missing[*]})" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # Debian starts these services on install; the tests run their own
  # private instances on free ports, so the system-wide ones stay off.
  for svc in apache2 lighttpd nginx; do
    if command -v systemctl >/dev/null 2>&1; then systemctl stop "$svc" 2>/dev/null || true; fi
    service "$svc" stop >/dev/null 2>&1 || true
  done
fi

# node webdav-server for the interoperability tests, pinned by the lock file.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$here/tests/support/nodedav/package.json" ] && [ ! -d "$here/tests/support/nodedav/node_modules/webdav-server" ]; then
  (cd "$here/tests/support/nodedav" && npm ci --no-audit --no-fund --silent)
fi
echo "setup: all packages present"
