#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# lv2_validate on the bundle's Turtle files: passes only with no errors.
#   validate.sh LV2_VALIDATE BUNDLE_FOLDER
set -euo pipefail
validate=$1
bundle=$2
output=$("$validate" "$bundle"/*.ttl 2>&1)
grep -v '^Skipping file' <<<"$output" || true
grep -q '^Found 0 errors' <<<"$output" || { echo "lv2_validate found errors in $bundle" >&2; exit 1; }
