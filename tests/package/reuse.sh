#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# `reuse lint` over the tree's files (those git tracks or would track, never
# the build trees), in a scratch copy.  REUSE.toml states the licence of every
# file; reuse before 3.0 (Debian 12 has 1.1) reads only the older
# .reuse/dep5 form of the same statement, so for those the copy gets that
# form, written from REUSE.toml.
#   reuse.sh REUSE GIT SOURCE_DIR
set -euo pipefail
reuse=$1
git=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
(cd "$source" && "$git" ls-files -z --cached --others --exclude-standard) |
  (cd "$source" && while IFS= read -r -d '' file; do
     [ -e "$file" ] && printf '%s\0' "$file"
   done) |
  (cd "$source" && xargs -0 cp --parents -t "$work/tree")

major=$("$reuse" --version | awk '{print $2}' | cut -d. -f1)
if [ "$major" -lt 3 ]; then
  echo "reuse $("$reuse" --version | awk '{print $2}') reads .reuse/dep5: writing it from REUSE.toml"
  mkdir "$work/tree/.reuse"
  python3 - "$work/tree/REUSE.toml" >"$work/tree/.reuse/dep5" <<'PY'
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    annotations = tomllib.load(f)["annotations"]
print("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
print("Upstream-Name: Quillon")
for a in annotations:
    paths = a["path"] if isinstance(a["path"], list) else [a["path"]]
    # A dep5 "*" matches across folders, as REUSE.toml's "**" does.
    print()
    print("Files: " + " ".join(p.replace("**", "*") for p in paths))
    print("Copyright: " + a["SPDX-FileCopyrightText"])
    print("License: " + a["SPDX-License-Identifier"])
PY
  rm "$work/tree/REUSE.toml"
fi
cd "$work/tree"
"$reuse" lint
