#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Reads both generated manual pages as a user does (man -l) and fails on any
# warning from the formatter or a section a manual page needs missing.
#   manuals.sh MAN FOLDER
set -euo pipefail
man=$1
folder=$2
for page in quillon-render quillon-editor; do
  file="$folder/$page.1.gz"
  test -f "$file" || { echo "$file is missing" >&2; exit 1; }
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 "$man" --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: the formatter warns:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 "$man" -l "$file" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || { echo "$page has no $section section" >&2; exit 1; }
  done
  grep -q "^ *$page - " <<<"$text" || { echo "$page: the NAME line does not name the program" >&2; exit 1; }
  for option in --help --version --set --preset; do
    grep -qF -- "$option" <<<"$text" || { echo "$page does not describe $option" >&2; exit 1; }
  done
done
echo "both manual pages read cleanly"
