#!/usr/bin/env bash
# Creates a small sample tree for the demo window: sub-collections, files of
# several sizes and names that need escaping ("a b.txt", "café.txt",
# "x&y.txt", "a+b.txt"). Serve it with:
#   build/bin/zyn-davserver --seed DIR --port web
# Usage: scripts/demo-tree.sh DIR   (DIR is created; existing files are replaced)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir/docs/reports" "$dir/images" "$dir/empty folder"

printf 'Hello from the WebDAV demo.\n' >"$dir/readme.txt"
printf 'a file whose name holds a space\n' >"$dir/a b.txt"
printf 'a file whose name holds a plus sign\n' >"$dir/a+b.txt"
printf 'a file whose name holds an ampersand\n' >"$dir/x&y.txt"
printf 'un fichier au nom accentué\n' >"$dir/café.txt"
: >"$dir/empty.txt"

# Sizes from a few bytes to a few MiB, with content that is easy to check.
seq 1 200 >"$dir/docs/numbers.txt"
seq 1 20000 >"$dir/docs/reports/long list.txt"
head -c 65536 /dev/zero | tr '\0' 'z' >"$dir/docs/64k.bin"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$dir/images/random-3MiB.bin"
cat >"$dir/docs/notes.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<notes><note lang="en">Listings are read by the client's own XML reader.</note></notes>
EOF

echo "demo tree ready in $dir"
