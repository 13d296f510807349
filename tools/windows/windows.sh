#!/usr/bin/env bash
# The whole Windows build from nothing: host packages, Debian sources, both prefixes (cached),
# the cross build, the core tests under Wine, the zip, the byte compare of the zipped CLI against
# the Linux build, and the window under Wine. Expects the Linux build in build/ (haldrun.sh does it).
#   windows.sh          all of it
#   windows.sh core     the Qt-free part only (what CI runs)
source "$(dirname "$0")/env.sh"
T=$WIN_ROOT/tools/windows
part=${1:-all}
stocks=${HALDRUN_WIN_STOCKS:-300}
# The sources and prefixes live in one cache: a second build on this machine waits for the first
# there, then finds them done, instead of unpacking or deleting them under it.
mkdir -p "$WIN_CACHE"
cached() { flock "$WIN_CACHE/.lock" "$@"; }

if [ "$part" = core ]; then
  win_stage "apt" bash "$T/packages.sh"
  win_stage "sources" cached bash "$T/sources.sh"
  win_stage "prefix-core" cached bash "$T/prefix-core.sh"
  if win_needs_icu; then win_stage "prefix-icu" cached bash "$T/prefix-icu.sh"; fi
  win_stage "build-core" bash "$T/build.sh" core
  win_stage "wine-tests" bash "$T/check.sh" tests
  win_stage "compare" bash "$T/check.sh" compare "$WIN_ROOT/build-win-core/bin/haldrun-cli.exe" "$stocks"
  win_stage "evening" bash "$T/check.sh" evening "$WIN_ROOT/build-win-core/bin"
  exit 0
fi

win_stage "apt" bash "$T/packages.sh" --qt
win_stage "sources" cached bash "$T/sources.sh" --qt
win_stage "prefix-core" cached bash "$T/prefix-core.sh"
if win_needs_icu; then win_stage "prefix-icu" cached bash "$T/prefix-icu.sh"; fi
win_stage "prefix-qt" cached bash "$T/prefix-qt.sh"
win_stage "build-core" bash "$T/build.sh" core
win_stage "wine-tests" bash "$T/check.sh" tests
win_stage "build-full" bash "$T/build.sh" full
win_stage "dist" bash "$T/dist.sh"
dist=$(find "$WIN_ROOT/dist" -mindepth 1 -maxdepth 1 -type d -name 'haldrun-*-win64' | head -n 1)
win_stage "compare" env HALDRUN_WIN_BESIDE=1 bash "$T/check.sh" compare "$dist/haldrun-cli.exe" "$stocks"
win_stage "guide" bash "$T/check.sh" guide "$dist.zip"
win_stage "window" bash "$T/check.sh" window "$dist"
win_stage "evening" bash "$T/check.sh" evening "$WIN_ROOT/build-win-core/bin"
win_stage "evening-window" bash "$T/check.sh" evening-window "$dist"
echo "done: $(ls "$WIN_ROOT"/dist/*.zip)" >&2
