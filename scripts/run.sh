#!/usr/bin/env bash
# Starts the application; with no display, on a virtual one.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Vistaroam on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$here/build/vistaroam" "$@"
fi
exec "$here/build/vistaroam" "$@"
