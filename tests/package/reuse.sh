#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# `reuse lint` over the tree's files (those git tracks or would track, never
# the build trees), in a scratch copy.  Sources, scripts and build files name
# their copyright and licence in their first lines; images and data files in
# a FILE.license beside them, which every version of reuse reads.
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

cd "$work/tree"
"$reuse" lint
