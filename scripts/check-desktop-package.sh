#!/usr/bin/env bash
# Checks the program as a desktop program, from a fresh Release build:
#  1. `cmake --install` puts the program, its desktop file, its icon (SVG and
#     each PNG size, each PNG as large as its folder says) and its AppStream
#     metadata in their places; desktop-file-validate and appstreamcli accept
#     them; the installed program answers --version and --help, and its
#     desktop file's command starts it (offscreen, settings in a temporary
#     folder, no D-Bus session: nothing of the user's is touched).
#  2. `cpack` makes zynwebdav_*.deb and zynwebdav-dev_*.deb: the program's
#     runtime dependencies named (Qt 6, OpenSSL, zlib, QtKeychain), the
#     library's headers, CMake package and pkg-config file in the -dev one,
#     lintian without errors, both installed with dpkg into a scratch root,
#     and (where apt knows Debian's packages) apt would install them.
#
#   scripts/check-desktop-package.sh     (ZYN_PACKAGE_BUILD: a build folder to use)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zyn-desktop-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
id=org.zyncomponents.ZynWebDAV
fail() {
  echo "check-desktop-package: $*" >&2
  exit 1
}

build=${ZYN_PACKAGE_BUILD:-$work/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYN_REQUIRE_ALL=ON \
  -DZYN_BUILD_APP=ON -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_BENCH=OFF >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$build" -j "$(nproc)" >"$work/build.log" || { tail -40 "$work/build.log" >&2; fail "build failed"; }

# 1. The installed tree.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
share=$stage/usr/share
expected=(usr/bin/zynwebdav-demo "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg" usr/share/man/man1/zynwebdav-demo.1.gz)
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${expected[@]}"; do
  [ -f "$stage/$f" ] || fail "cmake --install did not install $f"
done
# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_word() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print ($1 * 16777216) + ($2 * 65536) + ($3 * 256) + $4 }'; }
for s in "${sizes[@]}"; do
  png=$share/icons/hicolor/${s}x${s}/apps/$id.png
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  w=$(png_word "$png" 16) h=$(png_word "$png" 20)
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "the ${s}x${s} icon is ${w}x${h}"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate refused the desktop file"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli refused the AppStream metadata"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the desktop file names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" ||
  fail "the metadata launches another desktop file"
echo "check-desktop-package: installed the program, desktop file, icons and metadata; both validators accept them"

# The installed program, as the menu starts it: the desktop file's command.
home=$work/home
mkdir -p "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
installed_env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config"
  XDG_RUNTIME_DIR="$home/runtime" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zyn-no-bus
  QT_QPA_PLATFORM=offscreen)
run_installed() { "${installed_env[@]}" "$@"; }
version=$(run_installed "$stage/usr/bin/zynwebdav-demo" --version)
[ "$version" = "zynwebdav-demo 1.0.0" ] || fail "--version printed '$version'"
run_installed "$stage/usr/bin/zynwebdav-demo" --help | grep -q -- '--no-settings' || fail "--help names no --no-settings"
exec_line=$(sed -n 's/^Exec=//p' "$share/applications/$id.desktop")
read -r -a words <<<"${exec_line//%u/}"
"${installed_env[@]}" "$stage/usr/bin/${words[0]}" "${words[@]:1}" 2>"$work/program.log" &
program=$!
sleep 2
kill -0 "$program" 2>/dev/null || { wait "$program" || true; fail "the desktop file's command '$exec_line' did not stay up"; }
kill "$program"
wait "$program" 2>/dev/null || true
echo "check-desktop-package: the installed program answers --version and --help; the menu's command starts it"

# 2. The Debian packages.
(cd "$build" && rm -f ./*.deb && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
app_deb=$(ls "$build"/zynwebdav_*.deb)
dev_deb=$(ls "$build"/zynwebdav-dev_*.deb)
depends=$(dpkg-deb -f "$app_deb" Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libqt6keychain1 libssl3 zlib1g libsecret-1-0; do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "$(basename "$app_deb") does not depend on $p: $depends"
done
dpkg-deb -c "$app_deb" >"$work/app.list"
dpkg-deb -c "$dev_deb" >"$work/dev.list"
for f in "${expected[@]}"; do grep -q " \./$f\$" "$work/app.list" || fail "$(basename "$app_deb") lacks $f"; done
for f in usr/include/zynwebdav/webdav/ZynResManager.h usr/lib/cmake/ZynWebDAV/ZynWebDAVConfig.cmake \
  usr/lib/pkgconfig/zynwebdav.pc usr/share/doc/zynwebdav-dev/copyright; do
  grep -q " \./$f\$" "$work/dev.list" || fail "$(basename "$dev_deb") lacks $f"
done
! grep -q ' \./usr/include/' "$work/app.list" || fail "the program's package holds headers"
! grep -q ' \./usr/bin/' "$work/dev.list" || fail "the -dev package holds programs"
lintian_status=0
lintian --fail-on error "$app_deb" "$dev_deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian found errors"
echo "check-desktop-package: $(basename "$app_deb") and $(basename "$dev_deb"); lintian finds no error"
echo "check-desktop-package: $(basename "$app_deb") depends on: $depends"

# Both installed by dpkg into a scratch root of their own.
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
touch "$scratch/var/lib/dpkg/status" "$scratch/var/lib/dpkg/available"
dpkg --root="$scratch" --force-not-root --force-depends --log=/dev/null -i "$app_deb" "$dev_deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg could not install the packages into a scratch root"; }
for f in "${expected[@]}"; do [ -f "$scratch/$f" ] || fail "dpkg did not install $f"; done
version=$(run_installed "$scratch/usr/bin/zynwebdav-demo" --version)
[ "$version" = "zynwebdav-demo 1.0.0" ] || fail "the program installed by dpkg printed '$version'"
echo "check-desktop-package: dpkg installed both packages into a scratch root; the program there runs"

# Whether apt would pull every dependency by name (only where apt knows Debian's packages).
if apt-cache show libqt6widgets6 >/dev/null 2>&1; then
  apt-get install --simulate "$app_deb" "$dev_deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt would not install the packages"; }
  echo "check-desktop-package: apt would install both packages with their dependencies"
else
  echo "check-desktop-package: apt knows no Debian packages here; its dry run is left out"
fi
echo "check-desktop-package: passed"
