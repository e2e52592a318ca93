#!/usr/bin/env bash
# Runs the benchmarks against the build in build/ (or $VR_BUILD_DIR). Each
# benchmark prints its own figures; add a line per benchmark below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VR_BUILD_DIR:-$here/build}"

# Export: 300 frames of 1280x720 JPEG streamed through the session into FFmpeg
# against FFmpeg alone reading the same frames from files.
"$build/bench/export_stream_bench"
