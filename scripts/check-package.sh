#!/usr/bin/env bash
# Proves the class family is usable as a library by another project:
#  1. installs it (static, then shared) into a temporary prefix, builds the
#     example from outside the tree with find_package, and again with
#     nothing but `pkg-config --cflags --libs zynwebdav` from a copy of the
#     installed tree in another place (the pkg-config file finds its prefix
#     from where it lies), and runs both builds against a local Apache with
#     mod_dav;
#  2. builds a project that takes it in with add_subdirectory and checks that
#     only the library targets were built (no tests, window or benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

davserver=$root/build/ci/bin/zyn-davserver
[ -x "$davserver" ] || davserver=$(find "$root/build" -name zyn-davserver -type f -perm -u+x 2>/dev/null | head -n 1)

for shared in OFF ON; do
  prefix=$work/prefix-$shared
  cmake -S "$root" -B "$work/lib-$shared" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
    -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_APP=OFF -DZYN_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/lib-$shared" >/dev/null
  cmake --install "$work/lib-$shared" >/dev/null
  # Exactly the headers cmake/PublicHeaders.txt names are installed, all
  # under the one prefix folder, and nothing else lies in the include folder.
  installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
  expected=$(grep -v -e '^#' -e '^$' "$root/cmake/PublicHeaders.txt" | sed 's|^|zynwebdav/|' | sort)
  if [ "$installed" != "$expected" ]; then
    echo "check-package: installed headers differ from cmake/PublicHeaders.txt:" >&2
    diff <(echo "$expected") <(echo "$installed") >&2 || true
    exit 1
  fi
  # Each installed header compiles on its own with the one -I a program
  # uses: none needs a header left behind.
  for header in "$prefix"/include/zynwebdav/*/*.h; do
    echo "#include <${header#"$prefix"/include/}>" |
      c++ -std=c++20 -fsyntax-only -I"$prefix/include" -x c++ - ||
      { echo "check-package: ${header#"$prefix"/include/} does not compile alone" >&2; exit 1; }
  done
  cmake -S "$root/examples/list-and-transfer" -B "$work/example-$shared" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/example-$shared" >/dev/null
  # The installed tree, moved: the pkg-config file must follow it.
  moved=$work/moved-$shared/usr-tree
  mkdir -p "$work/moved-$shared"
  cp -a "$prefix" "$moved"
  flags=$(PKG_CONFIG_PATH=$moved/lib/pkgconfig pkg-config --cflags --libs zynwebdav)
  # One include folder for the program: the one that holds zynwebdav/.
  include_flags=$(PKG_CONFIG_PATH=$moved/lib/pkgconfig pkg-config --cflags-only-I zynwebdav)
  # shellcheck disable=SC2086 # the flags are words
  set -- $include_flags
  if [ $# -ne 1 ] || [ "$(realpath "${1#-I}")" != "$moved/include" ]; then
    echo "check-package: pkg-config should give the one include folder $moved/include: $include_flags" >&2
    exit 1
  fi
  case "$flags" in
  *"$prefix"* | *"/usr/local"*)
    echo "check-package: pkg-config flags name another prefix: $flags" >&2
    exit 1
    ;;
  esac
  mkdir -p "$work/pc-$shared"
  # shellcheck disable=SC2086 # the flags are words
  c++ -o "$work/pc-$shared/list-and-transfer" "$root/examples/list-and-transfer/main.cpp" $flags
  if [ "$shared" = ON ]; then
    # Only the public interface leaves the shared library.
    if nm -D -C --defined-only "$prefix"/lib/libzynwebdav.so |
      grep -E 'ResolveStreamHost|TryParseHttpDate|zyn::TTcpClient::'; then
      echo "check-package: internal platform symbols are exported" >&2
      exit 1
    fi
  fi
  echo "check-package: installed (shared=$shared) and built the example with CMake and with pkg-config"
done

if [ -n "$davserver" ]; then
  seed=$work/seed
  mkdir -p "$seed/sub"
  printf 'hello from the server\n' >"$seed/hello.txt"
  printf 'uploaded by the example\n' >"$work/upload.txt"
  coproc SERVER { exec "$davserver" --kind apache --seed "$seed"; }
  server_pid=$SERVER_PID
  read -r host port <&"${SERVER[0]}"
  for shared in OFF ON; do
    for example in "$work/example-$shared/list-and-transfer" "$work/pc-$shared/list-and-transfer"; do
      # A program linked by the pkg-config flags finds the shared library
      # the way a user's would: by the loader's search path.
      (cd "$work" && LD_LIBRARY_PATH=$work/moved-$shared/usr-tree/lib \
        "$example" "$host" "$port" /dav/ hello.txt "$work/upload.txt")
      cmp -s "$work/hello.txt" "$seed/hello.txt" || { echo "check-package: download differs ($example)" >&2; exit 1; }
      rm -f "$work/hello.txt"
    done
  done
  echo "check-package: both builds of the example listed, downloaded and uploaded against Apache"
else
  echo "check-package: zyn-davserver not built; example not run against a server" >&2
  exit 1
fi

mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<EOC
cmake_minimum_required(VERSION 3.25)
project(Consumer LANGUAGES CXX)
add_subdirectory("$root" zynwebdav)
add_executable(consumer "$root/examples/list-and-transfer/main.cpp")
target_include_directories(consumer PRIVATE "$work/consumer/include")
target_link_libraries(consumer PRIVATE ZynWebDAV::webdav)
EOC
mkdir -p "$work/consumer/include"
ln -s "$root" "$work/consumer/include/zynwebdav"
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja >/dev/null
targets=$(cmake --build "$work/consumer/build" --target help | grep -E -o '^[A-Za-z0-9_.-]+:' | tr -d ':' | sort)
for unwanted in xml_tests exchange_tests app_tests zynwebdav-demo; do
  if grep -qx "$unwanted" <<<"$targets"; then
    echo "check-package: add_subdirectory also defines $unwanted" >&2
    exit 1
  fi
done
cmake --build "$work/consumer/build" >/dev/null
echo "check-package: add_subdirectory builds just the library"
