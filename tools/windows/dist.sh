#!/usr/bin/env bash
# Lays out and zips the Windows programs: dist/haldrun-VERSION-win64.zip with both programs
# (stripped), every DLL they load (followed through `objdump -p` in the prefixes and the MinGW
# runtime folders), the Qt platform plugin, an example haldrun.ini and 使用说明.txt.
source "$(dirname "$0")/env.sh"

bin=$WIN_ROOT/build-win/bin
version=$(sed -n 's/^project(Haldrun VERSION \([0-9.]*\).*/\1/p' "$WIN_ROOT/CMakeLists.txt")
name=haldrun-$version-win64
stage=$WIN_ROOT/dist/$name
zipfile=$WIN_ROOT/dist/$name.zip
qt=$(win_qt_prefix)
mapfile -t search < <(win_core_prefixes | sed 's|$|/bin|'; echo "$qt/bin"; win_runtime_dirs)

rm -rf "$stage" "$zipfile"
mkdir -p "$stage/platforms" "$stage/导出"  # the guide's export folder
cp "$bin/haldrun.exe" "$bin/haldrun-cli.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"

imports() { "$WIN_TRIPLE-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
find_dll() { # name (case-insensitive) -> path, or nothing for a system DLL
  local d f
  for d in "${search[@]}"; do
    f=$(find "$d" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
    if [ -n "$f" ]; then echo "$f"; return 0; fi
  done
}
declare -A seen=()
system=()
queue=("$stage/haldrun.exe" "$stage/haldrun-cli.exe" "$stage/platforms/qwindows.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}; queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    path=$(find_dll "$dll")
    if [ -n "$path" ]; then
      cp "$path" "$stage/"
      queue+=("$stage/$(basename "$path")")
    else
      system+=("$dll")
    fi
  done < <(imports "$file")
done
find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r f; do "$WIN_TRIPLE-strip" --strip-unneeded "$f"; done

# The example settings must name every key the program knows.
missing=()
for key in $(grep -o '^    {"[A-Za-z0-9]*"' "$WIN_ROOT/src/config/settings.cpp" | tr -d ' {"'); do
  grep -q "^# *$key=" "$WIN_ROOT/tools/windows/haldrun.ini" || missing+=("$key")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "tools/windows/haldrun.ini lacks: ${missing[*]}" >&2
  exit 1
fi
# Notepad: UTF-8 with a byte-order mark, CR LF.
to_windows_text() { printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/' "$1"; }
to_windows_text "$WIN_ROOT/tools/windows/haldrun.ini" >"$stage/haldrun.ini"
to_windows_text "$WIN_ROOT/tools/windows/使用说明.txt" >"$stage/使用说明.txt"

# Python's zipfile marks non-ASCII names as UTF-8 (flag bit 11), which Windows' own unzip honours;
# Debian's zip does not, and Explorer would show 使用说明.txt in the OEM code page.
(cd "$WIN_ROOT/dist" && python3 - "$name" <<'PY'
import os, sys, zipfile
name = sys.argv[1]
with zipfile.ZipFile(name + '.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, folders, files in sorted(os.walk(name)):
        if not folders and not files:
            z.write(folder)  # an empty folder, as the guide's 导出
        for f in sorted(files):
            z.write(os.path.join(folder, f))
PY
)
echo "system DLLs (not shipped): $(printf '%s\n' "${system[@]}" | sort -f | tr '\n' ' ')" >&2
echo "wrote $zipfile: $(du -k "$zipfile" | cut -f1) KiB zipped, $(du -sk "$stage" | cut -f1) KiB unpacked, $(find "$stage" -type f | wc -l) files" >&2
