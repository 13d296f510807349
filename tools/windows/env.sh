# Sourced by every tools/windows/*.sh: where things go, which sources, how a stage is timed.
# shellcheck shell=bash
set -euo pipefail

WIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WIN_CACHE=${HALDRUN_WIN_CACHE:-$HOME/.cache/haldrun-win}
WIN_JOBS=${HALDRUN_WIN_JOBS:-$(nproc 2>/dev/null || echo 2)}
WIN_TOOLCHAIN=$WIN_ROOT/cmake/mingw-w64.cmake
WIN_TRIPLE=x86_64-w64-mingw32
WIN_CC=$WIN_TRIPLE-gcc-posix
WIN_CXX=$WIN_TRIPLE-g++-posix
# Stage figures, one line per stage run: time, name, wall s, user s, sys s, exit status.
WIN_TIMES=${HALDRUN_WIN_TIMES:-$WIN_ROOT/out/windows/times.tsv}

# The Debian 12 source packages the prefixes are built from, pinned to the versions Debian 12 ships.
CORE_SOURCES=(
  nlohmann-json3=3.11.2-2
  cli11=2.1.2+ds-1
  cpp-httplib=0.11.4+ds-1+deb12u1
  pcre2=10.42-1  # the source of the security update 10.42-1+deb12u2 is missing from the archive
  googletest=1.12.1-0.2
  sqlite3=3.40.1-2+deb12u2
  libxml2=2.9.14+dfsg-1.3~deb12u6
  curl=7.88.1-10+deb12u15
)
QT_SOURCES=(qt6-base=6.4.2+dfsg-10)
# ICU only while the product code still converts GBK through it (its own prefix, beside the core).
ICU_SOURCES=(icu=72.1-3+deb12u1)
win_needs_icu() { grep -Rqs --include='*.cpp' --include='*.h' '#include <unicode/' "$WIN_ROOT/src"; }

# The host packages the cross build and the Wine checks need.
WIN_PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils xdotool imagemagick
  cmake ninja-build pkg-config dpkg-dev tcl python3 unzip binutils time
)
WIN_QT_HOST_PACKAGES=(qt6-base-dev-tools)

win_sudo() { if [ "$(id -u)" -ne 0 ]; then echo sudo; fi; }

# A short key over what decides a prefix's contents: its sources, its recipe, the compiler.
win_key() { # recipe-file, sources...
  local recipe=$1; shift
  {
    printf '%s\n' "$@"
    sha256sum "$recipe" "$WIN_TOOLCHAIN" | cut -d' ' -f1
    "$WIN_CXX" --version 2>/dev/null | head -n 1
  } | sha256sum | cut -c1-12
}
win_core_prefix() { echo "$WIN_CACHE/core-$(win_key "$WIN_ROOT/tools/windows/prefix-core.sh" "${CORE_SOURCES[@]}")/prefix"; }
win_icu_prefix() { echo "$WIN_CACHE/icu-$(win_key "$WIN_ROOT/tools/windows/prefix-icu.sh" "${ICU_SOURCES[@]}")/prefix"; }
# The prefixes a Qt-free build searches.
win_core_prefixes() { win_core_prefix; if win_needs_icu; then win_icu_prefix; fi; }
win_qt_prefix() { echo "$WIN_CACHE/qt-$(win_key "$WIN_ROOT/tools/windows/prefix-qt.sh" "${QT_SOURCES[@]}")/prefix"; }

# The unpacked tree of a source package (after tools/windows/sources.sh).
win_source_dir() { # name=version
  local name=${1%%=*} version=${1#*=}
  local upstream=${version#*:}; upstream=${upstream%-*}
  echo "$WIN_CACHE/src/$name-$upstream"
}

# Runs a command (a function too) as a named stage and records its wall and CPU time
# (children included).
win_stage() { # name, command...
  local name=$1; shift
  mkdir -p "$(dirname "$WIN_TIMES")"
  local tf; tf=$(mktemp)
  echo "== $name" >&2
  local status=0 TIMEFORMAT='%R %U %S'
  { time "$@" 2>&3 3>&-; } 3>&2 2>"$tf" || status=$?
  local wall user sys
  read -r wall user sys < <(tail -n 1 "$tf")
  rm -f "$tf"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$name" "$wall" "$user" "$sys" "$status" >>"$WIN_TIMES"
  echo "== $name: ${wall} s wall, $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", u + s }') s CPU" >&2
  return $status
}

# Where the MinGW runtime DLLs (libstdc++, libgcc, winpthread) live.
win_runtime_dirs() {
  dirname "$("$WIN_CXX" -print-file-name=libstdc++-6.dll)"
  dirname "$("$WIN_CC" -print-file-name=libwinpthread-1.dll)"
}

# The Windows name of a host path: Wine maps drive Z: to /.
win_path() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# Wine's settings: a prefix of our own, no Mono or Gecko installer prompts, quiet.
win_wine_env() {
  export WINEPREFIX=${WINEPREFIX:-$WIN_CACHE/wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

# Creates the Wine prefix once, before parallel runs could race to create it.
win_wine_boot() {
  win_wine_env
  if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1; fi
}
