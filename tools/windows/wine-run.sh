#!/usr/bin/env bash
# Runs a Windows program under Wine with the prefixes' DLLs on WINEPATH (the cross-built tests'
# emulator). With HALDRUN_WIN_BESIDE=1 WINEPATH stays unset: DLLs are found only beside the
# program, as on a user's machine. Usage: wine-run.sh PROGRAM.exe ARGS...
source "$(dirname "$0")/env.sh"
win_wine_env
if [ "${HALDRUN_WIN_BESIDE:-0}" = 1 ]; then unset WINEPATH; exec wine "$@"; fi
paths=()
for d in $(win_core_prefixes | sed 's|$|/bin|') $(win_runtime_dirs); do paths+=("$(win_path "$d")"); done
WINEPATH=$(IFS=';'; echo "${paths[*]}")
export WINEPATH
exec wine "$@"
