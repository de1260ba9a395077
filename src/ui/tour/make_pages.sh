#!/usr/bin/env bash
# Builds the tour page maker into build-tour/ and remakes the quick-start tour's pages, page1.png to
# page6.png beside this script, on the offscreen platform, so no display is needed. Run from anywhere
# in the repository:
#   src/ui/tour/make_pages.sh
set -euo pipefail

cd "$(dirname "$0")/../../.."
build="build-tour"
out="src/ui/tour"

scripts/install-deps.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-tour.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The windows' two free font families and no others, so the pages are the same on every machine.
scripts/free-fonts-conf.sh "$work/cache" >"$work/fonts.conf"

cmake -S . -B "$build" -G Ninja -DQV_BUILD_TOUR_PAGES=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target make_tour_pages

# The message box's times name their time zone: the same one wherever the pages are made.
FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 TZ=UTC \
    "$build/make_tour_pages" "$out"
