#!/usr/bin/env bash
# Builds the picture makers into build-tools/ and remakes, from the real windows on the offscreen
# platform (no display needed), the README's pictures in docs/screenshots/ and the quick-start tour's
# pages in src/ui/tour/. Run from anywhere in the repository:
#   tools/make_pictures.sh
set -euo pipefail

cd "$(dirname "$0")/.."
build="build-tools"

scripts/install-deps.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-pictures.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The windows' two free font families and no others, so the pictures are the same on every machine.
scripts/free-fonts-conf.sh "$work/cache" >"$work/fonts.conf"

cmake -S . -B "$build" -G Ninja -DQV_BUILD_TOOLS=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target make_screenshots make_tour_pages

export FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1
"$build/tools/make_screenshots" docs/screenshots
"$build/tools/make_tour_pages" src/ui/tour
