#!/usr/bin/env bash
# Builds the screenshot maker into build-screenshots/ and remakes the README's pictures in
# docs/screenshots/ on the offscreen platform, so no display is needed. Run from anywhere in the
# repository:
#   docs/screenshots/make.sh
set -euo pipefail

cd "$(dirname "$0")/../.."
build="build-screenshots"
out="docs/screenshots"

scripts/install-deps.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-screenshots.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The windows' two free font families and no others, so the pictures are the same on every machine.
scripts/free-fonts-conf.sh "$work/cache" >"$work/fonts.conf"

cmake -S . -B "$build" -G Ninja -DQV_BUILD_SCREENSHOTS=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target make_screenshots

FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 "$build/make_screenshots" "$out"
