#!/usr/bin/env bash
# Prints a fontconfig file that offers the fonts of the two free families the windows ask for,
# Liberation Sans and DejaVu Sans, and no others: whatever else a machine has installed must not stand
# in for them, or pictures of the windows would change from one machine to the next.
#   scripts/free-fonts-conf.sh <cache folder> >fonts.conf
#   FONTCONFIG_FILE=fonts.conf <program>
set -euo pipefail

cache=$1
font_dirs=()
for family in "Liberation Sans" "DejaVu Sans"; do
    if [[ "$(fc-match -f '%{family[0]}' "$family")" != "$family" ]]; then
        echo "$0: the font $family is missing (fonts-liberation2, fonts-dejavu-core)" >&2
        exit 1
    fi
    font_dirs+=("$(dirname "$(fc-match -f '%{file}' "$family")")")
done

echo '<?xml version="1.0"?>'
echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
echo '<fontconfig>'
for dir in "${font_dirs[@]}"; do
    echo "  <dir>$dir</dir>"
done
# The system's rendering rules and family aliases, without its font folders.
echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
echo "  <cachedir>$cache</cachedir>"
echo '</fontconfig>'
