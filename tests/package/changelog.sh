#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# The package changelog made from NEWS.md: dpkg reads the project's own as
# its version's entry; a file with two releases gives two entries, newest
# first, each with its own date; a NEWS.md whose newest entry is not the
# version, or whose heading is malformed, stops the build with a message.
#   changelog.sh CMAKE SCRIPT NEWS VERSION
set -euo pipefail
cmake=$1
script=$2
news=$3
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# make NEWS VERSION: writes $work/changelog.gz, its messages to $work/log.
make() {
  rm -f "$work/changelog.gz"
  "$cmake" -DNEWS="$1" -DOUTPUT="$work/changelog.gz" -DVERSION="$2" -DSOURCE=quillon \
    "-DMAINTAINER=Korvel Sound <quillon@example.com>" -P "$script" >"$work/log" 2>&1
}
parsed() { dpkg-parsechangelog -l "$work/changelog" "$@"; }

make "$news" "$version" || { cat "$work/log" >&2; fail "the project's NEWS.md gives no changelog"; }
gzip -dc "$work/changelog.gz" >"$work/changelog"
[ "$(parsed -S Version)" = "$version" ] || fail "the changelog's newest entry is not $version"
[ "$(parsed -S Source)" = quillon ] || fail "the changelog does not name the source quillon"

cat >"$work/two.md" <<'NEWS'
# Release notes

Text before the first entry is not part of the changelog.

## 1.1.0 (2027-03-01)

- Second release, with a line long enough
  to be continued.

## 1.0.0 (2027-01-04)

- First release.
NEWS
make "$work/two.md" 1.1.0 || { cat "$work/log" >&2; fail "two releases give no changelog"; }
gzip -dc "$work/changelog.gz" >"$work/changelog"
[ "$(parsed --all --format rfc822 | sed -n 's/^Version: //p' | tr '\n' ' ')" = "1.1.0 1.0.0 " ] || fail "two releases are not two entries, newest first"
[ "$(parsed -S Date)" = "Mon, 01 Mar 2027 12:00:00 +0000" ] || fail "the newest entry's date is $(parsed -S Date)"
[ "$(parsed --offset 1 --count 1 -S Date)" = "Mon, 04 Jan 2027 12:00:00 +0000" ] || fail "the first entry's date is wrong"
grep -qx '    to be continued.' "$work/changelog" || fail "a continued line is not indented under its item"
if grep -q 'before the first entry' "$work/changelog"; then fail "the introduction reached the changelog"; fi

# Refused, with a message that says what to change.
while IFS='|' read -r name text version expected; do
  printf '%b' "$text" >"$work/bad.md"
  if make "$work/bad.md" "$version"; then fail "$name: accepted"; fi
  # CMake wraps its messages: compare with the lines joined.
  tr -s ' \n' '  ' <"$work/log" | grep -qF "$expected" || { cat "$work/log" >&2; fail "$name: the message does not say \"$expected\""; }
  [ ! -e "$work/changelog.gz" ] || fail "$name: a changelog was written anyway"
done <<'CASES'
the newest entry is an older version|## 1.0.0 (2027-01-04)\n\n- First.\n|1.1.0|add an entry "## 1.1.0
no entry at all|# Release notes\n|1.0.0|the newest entry is ""
a heading without a date|## 1.0.0\n\n- First.\n|1.0.0|is not "## VERSION (YYYY-MM-DD)"
a date in another form|## 1.0.0 (4 Jan 2027)\n\n- First.\n|1.0.0|is not "## VERSION (YYYY-MM-DD)"
CASES
echo "changelogs made and refused as they should be"
