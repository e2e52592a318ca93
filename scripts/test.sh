#!/usr/bin/env bash
# Runs every test suite against the build in build/: native (ctest), interface
# units (Vitest), end to end (playwright-core + Debian's Chromium against the
# test host) and the desktop smoke test (the real window under Xvfb).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
export VR_BUILD_DIR="$here/build"
failed=()

step() {
  local name="$1"; shift
  echo
  echo "==== $name"
  if "$@"; then echo "==== $name: passed"; else echo "==== $name: FAILED"; failed+=("$name"); fi
}

step native ctest --test-dir build --output-on-failure -j "$(nproc)"
step web-units bash -c 'cd web && npx vitest run'
# End-to-end and desktop suites run under one virtual display.
step e2e xvfb-run -a -s "-screen 0 1600x1000x24" node --test --test-concurrency=2 tests/e2e/
step desktop xvfb-run -a -s "-screen 0 1600x1000x24" build/vistaroam-desktop-smoke

echo
if ((${#failed[@]})); then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."
