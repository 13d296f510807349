#!/usr/bin/env bash
# Installs the host packages the Windows build needs (only those missing). With --qt also the
# host Qt tools, which must be the same Qt version as the cross Qt.
source "$(dirname "$0")/env.sh"

wanted=("${WIN_PACKAGES[@]}")
if [ "${1:-}" = "--qt" ]; then wanted+=("${WIN_QT_HOST_PACKAGES[@]}"); fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "installing: ${missing[*]}" >&2
s=$(win_sudo)
$s apt-get update -qq
DEBIAN_FRONTEND=noninteractive $s apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
