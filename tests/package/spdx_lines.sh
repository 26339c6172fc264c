#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Every source, script and build file names its licence in its first lines
# (after a shebang or an XML declaration), in the comment syntax of its kind.
#   spdx_lines.sh GIT SOURCE_DIR
set -euo pipefail
git=$1
cd "$2"
tag="SPDX-License""-Identifier: "  # split, so licence scanners do not read this line as one
missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  case "$file" in
    *.cpp|*.h|*.mm|*.c|*.in|*.map|*.cmake|CMakeLists.txt|*/CMakeLists.txt|*.sh|*.py|*.supp|*.scd|*.desktop|*.xml) ;;
    .ci/*) ;;
    *) continue ;;
  esac
  head -n 3 "$file" | grep -qF "$tag" || missing+=("$file")
done < <("$git" ls-files -z --cached --others --exclude-standard)
if [ ${#missing[@]} -gt 0 ]; then
  echo "${#missing[@]} files do not name their licence in their first lines:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
