#!/usr/bin/env bash
# Draws the four fretboard pictures with ImageMagick: plain wood, the upper
# and lower halves of a position dot (frets 1, 3, 5, 7, 9), and a whole dot
# (the double mark of fret 12). Run from anywhere; writes next to itself.
set -euo pipefail
cd "$(dirname "$0")"
w=76 h=42
convert -size $((w * 2))x${h} -seed 7 xc: +noise Random -channel G -separate +channel \
    -motion-blur 0x30+0 -crop ${w}x${h}+$((w / 2))+0 +repage -auto-level \
    -sigmoidal-contrast 4x50% +level-colors '#8a5528','#c99459' \
    -fill '#3a2410' -draw "rectangle $((w - 3)),0 $((w - 1)),$((h - 1))" wood-base.png
convert wood-base.png -quality 90 wood.jpg
convert wood-base.png -fill '#f4ead2' -stroke '#6b4a2b' -draw "circle $((w / 2)),$h $((w / 2)),$((h - 13))" -quality 90 wood8.jpg
convert wood-base.png -fill '#f4ead2' -stroke '#6b4a2b' -draw "circle $((w / 2)),0 $((w / 2)),13" -quality 90 wood9.jpg
convert wood-base.png -fill '#f4ead2' -stroke '#6b4a2b' -draw "circle $((w / 2)),$((h / 2)) $((w / 2)),$((h / 2 - 11))" -quality 90 wood10.jpg
rm -f wood-base.png
