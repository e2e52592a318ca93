#!/usr/bin/env bash
# Runs the benchmarks against the build in build/ (or $VR_BUILD_DIR). Each
# benchmark prints its own figures; add a line per benchmark below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VR_BUILD_DIR:-$here/build}"

# Export: 300 frames of 1280x720 JPEG streamed through the session into FFmpeg
# against FFmpeg alone reading the same frames from files.
"$build/bench/export_stream_bench"

# Command channel: MB/s of 8 MB raw bodies and median ms of a small JSON
# command, on the desktop shell (real window on a virtual display) and on the
# test host (Chromium on loopback).
bench_data="$(mktemp -d)"
trap 'rm -rf "$bench_data"' EXIT
# The desktop benchmarks run the real interface: every map service points at a
# closed loopback port, so nothing leaves the machine.
dead="http://127.0.0.1:9"
dead_endpoints="{$(for name in arcgisOnline arcgisElevation cesiumIonApi cesiumIonAssets geovisEarthTiles \
  geovisEarthLabelTiles gaodeTiles maptiler openStreetMap nominatim datav openverseApi geonamesDumps wikidataSparql; do
  printf '"%s":"%s",' "$name" "$dead"; done)\"overpassServers\":[\"$dead\"]}"
export VISTAROAM_ENDPOINTS="$dead_endpoints"
XDG_DATA_HOME="$bench_data" xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bench/channel_bench_desktop"
VR_BUILD_DIR="$build" node "$here/bench/channel_bench.mjs"

# Export through the interface: a 300-frame 1280x720 flight to MP4 in headless
# Chromium against the same render-and-capture loop without sending frames.
VR_BUILD_DIR="$build" node "$here/bench/export_interface_bench.mjs"

# Scene: one export frame (set the scene at a time, render, GPU sync) at
# 1280x720 over a 300-frame flight in headless Chromium, and the camera-path
# sampler's cost per call.
VR_BUILD_DIR="$build" xvfb-run -a node "$here/bench/scene_bench.mjs"

# Overlays: one export frame at 1280x720 with no overlay, with a 10,000-vertex
# route trace and with 20 animated area clips, and the ratios between them.
VR_BUILD_DIR="$build" xvfb-run -a node "$here/bench/overlay_bench.mjs"

# Edit history: one recorded edit (compare + snapshot) and one undo on a
# project with 1,000 keyframes and 500 clips, in milliseconds; then with one
# 30 MB GeoJSON asset, an edit, an undo and the heap that 80 edits add.
node "$here/bench/edit_history_bench.mjs"

# Place labels: parsing a 120,000-line GeoNames-style pack, and one placement
# pass over the built-in labels plus that pack, in headless Chromium.
VR_BUILD_DIR="$build" xvfb-run -a node "$here/bench/place_labels_bench.mjs"

# Timeline editor: one full render of a 20-track, 1,000-clip project and one
# pointer-move step of a clip drag (median over 200), in headless Chromium.
node "$here/bench/timeline_bench.mjs"

# Label packs: building a GeoNames pack with Chinese names from a
# 2,000,000-line alternate-names file and a 150,000-row dump, and taking a
# 100 MB member out of a zip archive.
"$build/bench/label_packs_bench"

# Web-service replies: a 20 MB Overpass reply read within the reply's memory
# budget, against the same reader without one and the JSON library's reader,
# and the tree's size from the allocator.
"$build/bench/reply_parse_bench"

# Project storage: listing a projects folder, saving a project, saving and
# opening an ordinary project (400 keyframes, four 1.5 MB GeoJSON layers) as
# the commands answer it, and the memory an open takes above idle, in MB, for
# project files built to take much (451 MB of long keys, ten million small
# members, one 500 MiB string, 8.6 million members whose numbers answer four
# times longer, a tiny project naming a 500 MB GeoJSON layer): each stays
# under 1000 MB, refused or not.
"$build/bench/storage_projects_bench"

# Shapefile polygons: assembling 1 MB and 10 MB records with many rings and
# holes (holes found through ring bounds).
node "$here/bench/shapefile_polygon_bench.mjs"

# Cold start: navigation to the open project hub and on to the globe's first
# frame in headless Chromium, with the stages (document, first render with the
# hub, back-end calls, CesiumJS's script, viewer, controllers), and the desktop
# program from main() to the hub and the globe, a fresh process per run.
VR_BUILD_DIR="$build" xvfb-run -a node "$here/bench/cold_start_bench.mjs"
XDG_DATA_HOME="$bench_data" xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bench/cold_start_desktop"
