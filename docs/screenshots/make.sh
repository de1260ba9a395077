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

# The windows ask for Liberation Sans and DejaVu Sans; whatever else a machine has installed must not
# stand in for them, or the pictures would change from one machine to the next.
font_dirs=()
for family in "Liberation Sans" "DejaVu Sans"; do
    if [[ "$(fc-match -f '%{family[0]}' "$family")" != "$family" ]]; then
        echo "docs/screenshots/make.sh: the font $family is missing (fonts-liberation2, fonts-dejavu-core)" >&2
        exit 1
    fi
    font_dirs+=("$(dirname "$(fc-match -f '%{file}' "$family")")")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-screenshots.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
{
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for dir in "${font_dirs[@]}"; do
        echo "  <dir>$dir</dir>"
    done
    # The system's rendering rules and family aliases, without its font folders.
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo "  <cachedir>$work/cache</cachedir>"
    echo '</fontconfig>'
} >"$work/fonts.conf"

cmake -S . -B "$build" -G Ninja -DQV_BUILD_SCREENSHOTS=ON -DQV_BUILD_TESTS=OFF
cmake --build "$build" --target make_screenshots

FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 "$build/make_screenshots" "$out"
