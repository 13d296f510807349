#!/usr/bin/env bash
# Cross-builds Haldrun for Windows against the prefixes (Release, warnings as errors).
#   build.sh core   the core, the CLI and the core tests, Qt-free   -> build-win-core/
#   build.sh full   the CLI and the window, no tests                -> build-win/
source "$(dirname "$0")/env.sh"

kind=${1:?usage: build.sh core|full}
core=$(win_core_prefixes | paste -sd ";")
args=(-DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DHALDRUN_WERROR=ON
  -DHALDRUN_BUILD_BENCH=OFF)
case "$kind" in
  core)
    dir=$WIN_ROOT/build-win-core
    args+=(-DHALDRUN_WIN_PREFIX="$core" -DHALDRUN_BUILD_GUI=OFF -DHALDRUN_BUILD_TESTS=ON
      -DCMAKE_CROSSCOMPILING_EMULATOR="$WIN_ROOT/tools/windows/wine-run.sh") ;;
  full)
    dir=$WIN_ROOT/build-win
    args+=(-DHALDRUN_WIN_PREFIX="$core;$(win_qt_prefix)" -DHALDRUN_BUILD_GUI=ON -DHALDRUN_BUILD_TESTS=OFF
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) ;;
  *) echo "usage: build.sh core|full" >&2; exit 2 ;;
esac
# Found libraries stay in CMake's cache: a tree made against other prefixes starts afresh.
prefixes=$(printf '%s\n' "${args[@]}" | sed -n 's/^-DHALDRUN_WIN_PREFIX=//p')
if [ -d "$dir" ] && [ "$(cat "$dir/.haldrun-prefixes" 2>/dev/null)" != "$prefixes" ]; then rm -rf "$dir"; fi
mkdir -p "$dir"
echo "$prefixes" >"$dir/.haldrun-prefixes"
cmake -S "$WIN_ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$WIN_JOBS" ${HALDRUN_WIN_KEEP_GOING:+-- -k 0}
