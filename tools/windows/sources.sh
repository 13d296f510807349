#!/usr/bin/env bash
# Fetches and unpacks the pinned Debian source packages: a deb-src entry beside every deb entry
# of this release, then apt-get source and dpkg-source -x (Debian's patches applied).
# Usage: sources.sh [--qt]
source "$(dirname "$0")/env.sh"

# One deb-src stanza for every deb stanza (deb822 or one-line) of this Debian release.
add_deb_src() {
  local codename list=/etc/apt/sources.list.d/haldrun-deb-src.sources
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if grep -Rqs -E '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local out
  out=$(python3 - "$codename" <<'PY'
import glob, re, sys
codename = sys.argv[1]
stanzas = []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for block in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in block.splitlines():
            if line.startswith('#') or ':' not in line:
                continue
            key, value = line.split(':', 1)
            fields[key.strip().lower()] = value.strip()
        if 'deb' not in fields.get('types', '').split() or fields.get('enabled', 'yes') == 'no':
            continue
        suites = fields.get('suites', '').split()
        if not any(s.split('-')[0] == codename for s in suites):
            continue
        stanza = ['Types: deb-src', 'URIs: ' + fields['uris'], 'Suites: ' + ' '.join(suites),
                  'Components: ' + fields.get('components', 'main')]
        if 'signed-by' in fields:
            stanza.append('Signed-By: ' + fields['signed-by'])
        stanzas.append('\n'.join(stanza))
for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'^\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)$', line)
        if m and m.group(3).split('-')[0] == codename:
            opts = m.group(1) or ''
            signed = re.search(r'signed-by=(\S+?)\]?(\s|$)', opts)
            stanza = ['Types: deb-src', 'URIs: ' + m.group(2), 'Suites: ' + m.group(3),
                      'Components: ' + m.group(4).split('#')[0].strip()]
            if signed:
                stanza.append('Signed-By: ' + signed.group(1).rstrip(']'))
            stanzas.append('\n'.join(stanza))
print('\n\n'.join(stanzas))
PY
)
  if [ -z "$out" ]; then echo "no deb entry for $codename to derive a deb-src entry from" >&2; return 1; fi
  echo "adding $list" >&2
  local s; s=$(win_sudo)
  printf '%s\n' "$out" | $s tee "$list" >/dev/null
  $s apt-get update -qq
}

fetch() { # name=version...
  mkdir -p "$WIN_CACHE/src"
  local want=()
  for pinned in "$@"; do
    if [ ! -f "$(win_source_dir "$pinned")/.unpacked" ]; then want+=("$pinned"); fi
  done
  [ ${#want[@]} -eq 0 ] && return 0
  add_deb_src
  (cd "$WIN_CACHE/src" && apt-get source --download-only -qq -o APT::Sandbox::User=root "${want[@]}")
  for pinned in "${want[@]}"; do
    local name=${pinned%%=*} version=${pinned#*=} dir
    dir=$(win_source_dir "$pinned")
    rm -rf "$dir"
    (cd "$WIN_CACHE/src" && dpkg-source -x -q --no-check "${name}_${version#*:}.dsc" "$dir" >/dev/null)
    touch "$dir/.unpacked"
  done
}

pinned_sources=("${CORE_SOURCES[@]}")
if win_needs_icu; then pinned_sources+=("${ICU_SOURCES[@]}"); fi
if [ "${1:-}" = "--qt" ]; then pinned_sources+=("${QT_SOURCES[@]}"); fi
fetch "${pinned_sources[@]}"
