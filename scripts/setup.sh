#!/usr/bin/env bash
# Installs what is missing on a Debian machine: the packages listed in
# scripts/debian-packages.txt and the interface's npm packages from the lock file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
list="$here/scripts/debian-packages.txt"

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$list")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# npm packages: reinstall only when the lock file changed since the last install.
cd "$here/web"
stamp="node_modules/.vistaroam-lock"
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
