#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# What an LV2 binary of the bundle links, checked as a packager would:
#   libraries.sh processor|ui BINARY
# - every library it needs is one Debian's packages install (dpkg -S finds
#   it), found without a run path (none is set);
# - the processor needs no Apple stand-in, no editor, no raster kit, no fonts,
#   no libpng and no X11, and holds none of their code;
# - the user interface needs no Apple stand-in and holds no Core Foundation code.
set -euo pipefail
kind=$1
binary=$2
fail() { echo "$binary: $*" >&2; exit 1; }

[ -f "$binary" ] || fail "not found"
dynamic=$(readelf -d "$binary")
grep -Eq '\((RUNPATH|RPATH)\)' <<<"$dynamic" && fail "has a run path: $(grep -E 'RUNPATH|RPATH' <<<"$dynamic")"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
echo "$binary needs:" $needed

# The sanitizer runtimes of a sanitizer build come from the compiler's packages too.
common='^(libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan|libtsan)\.so\.[0-9]+$|^ld-linux-[a-z0-9_-]+\.so\.[0-9]+$'
ui_extra='^(libpng16|libz|libfontconfig|libfreetype|libX11|libXext|libXtst)\.so\.[0-9]+$'
for lib in $needed; do
  if [[ $lib =~ $common ]]; then continue; fi
  if [ "$kind" = ui ] && [[ $lib =~ $ui_extra ]]; then continue; fi
  fail "needs $lib, which a $kind binary of the LV2 bundle must not link"
done

# Each resolves to a file of an installed Debian package.
while read -r name arrow path _; do
  [ "$arrow" = "=>" ] || continue
  [ "$path" = "not" ] && fail "cannot find $name"
  real=$(readlink -f "$path")
  dpkg -S "$path" >/dev/null 2>&1 || dpkg -S "$real" >/dev/null 2>&1 ||
    dpkg -S "/usr$path" >/dev/null 2>&1 || dpkg -S "/usr$real" >/dev/null 2>&1 ||
    fail "$name resolves to $path, which no Debian package installs"
done < <(ldd "$binary")

# No code of the layers it must not hold, hidden symbols included (the
# processor's MakeQuillonEditor is the stub that answers "no editor", and
# QuillonEditorSide the interface it would reach an editor through).
symbols=$(nm -C "$binary" 2>/dev/null || true)
if [ "$kind" = processor ]; then
  forbidden='GraphicsHost|QuillonEditor(Link)?[^A-Za-z]|CurveDisplay|Raster[A-Z]|FT_Init|FcInit|png_create|XOpenDisplay|CFBundle'
else
  forbidden='CFBundle|CFString'
fi
hits=$(grep -E "$forbidden" <<<"$symbols" | grep -v 'MakeQuillonEditor(PluginBase&)' || true)
[ -n "$hits" ] && fail "holds code it must not: $(head -n 5 <<<"$hits")"
echo "$binary: ok"
