# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Sourced.  sanitizer_preload LIBRARY CXX: prints the LD_PRELOAD list of sanitizer runtimes that a program built
# without them (lv2apply) needs to load LIBRARY, or nothing when LIBRARY is not a sanitizer build.
sanitizer_preload() {
  local symbols
  symbols=$(nm -D "$1")
  if grep -q __asan_init <<<"$symbols"; then
    echo "$("$2" -print-file-name=libasan.so):$("$2" -print-file-name=libubsan.so)"
  fi
}
