#!/usr/bin/env bash
# Installs the Debian packages this project uses: toolchain, Qt 6 Widgets,
# zlib, OpenSSL, the WebDAV servers the tests and the demo start, the test frameworks
# and the peers the benchmarks measure against. Idempotent: packages already
# present are left alone.
#
#   scripts/setup.sh [build|run|test]
#
# The word says what is about to happen (default build): the packages it
# needs must be there; the others are optional for it. As root every missing
# package is installed. Any other user gets the apt-get line: when a needed
# package is missing the script fails, when only optional ones are it names
# them and what they bring, and succeeds.
set -euo pipefail
purpose=${1:-build}
case "$purpose" in
build | run | test) ;;
*)
  echo "usage: $0 [build|run|test]" >&2
  exit 2
  ;;
esac

# The libraries and the window.
build_packages=(build-essential cmake qt6-base-dev zlib1g-dev libssl-dev)
# The demo's server (scripts/run.sh).
demo_packages=(apache2 apache2-utils)
# Passwords in the system keyring (QtKeychain over the Secret Service);
# without it the window builds and keeps no password.
keyring_packages=(qtkeychain-qt6-dev libsecret-1-0)
# A virtual display for the window on a machine without a desktop.
display_packages=(xvfb xauth)
# The tests, fuzz targets, benchmarks and their peers (scripts/test.sh).
test_packages=(
  ninja-build pkg-config git openssl
  clang clang-format libclang-rt-14-dev valgrind
  libgtest-dev libgmock-dev libbenchmark-dev
  lighttpd lighttpd-mod-webdav lighttpd-mod-deflate
  nginx libnginx-mod-http-dav-ext
  rclone
  tinyproxy-bin
  curl cadaver libneon27-dev
  libexpat1-dev libxml2-dev libpugixml-dev
  gnome-keyring dbus-daemon dbus-bin libsecret-tools
  desktop-file-utils appstream lintian dpkg-dev
)
# node and npm may come from elsewhere on this machine; Debian's only when absent.
command -v node >/dev/null 2>&1 || test_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || test_packages+=(npm)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# missing_of NAME...: the names among the given packages that are not installed.
missing_of() {
  local p
  for p in "$@"; do installed "$p" || printf '%s\n' "$p"; done
}

needed=("${build_packages[@]}")
[ "$purpose" = build ] || needed+=("${demo_packages[@]}")
[ "$purpose" = test ] && needed+=("${keyring_packages[@]}" "${display_packages[@]}" "${test_packages[@]}")
all=("${build_packages[@]}" "${keyring_packages[@]}" "${demo_packages[@]}" "${display_packages[@]}" "${test_packages[@]}")
mapfile -t missing < <(missing_of "${all[@]}")
mapfile -t missing_needed < <(missing_of "${needed[@]}")

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    if [ ${#missing_needed[@]} -gt 0 ]; then
      echo "Missing packages: ${missing_needed[*]}" >&2
      echo "Run as root:  sudo $0 $purpose   (or: sudo apt-get install -y ${missing[*]})" >&2
      exit 1
    fi
    # Only optional ones: say what each group would bring.
    report() {
      local what=$1
      shift
      local m
      mapfile -t m < <(missing_of "$@")
      [ ${#m[@]} -eq 0 ] || echo "setup: optional, missing: ${m[*]} ($what)" >&2
    }
    [ "$purpose" != build ] || report "the demo's WebDAV server for scripts/run.sh" "${demo_packages[@]}"
    report "passwords kept in the system keyring" "${keyring_packages[@]}"
    report "a virtual display: xvfb-run -a scripts/run.sh" "${display_packages[@]}"
    report "the tests, benchmarks and their peers: scripts/test.sh" "${test_packages[@]}"
    echo "setup: the parts that need them are skipped; to add them:  sudo apt-get install -y ${missing[*]}" >&2
    echo "setup: every package that '$purpose' needs is present"
    exit 0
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
