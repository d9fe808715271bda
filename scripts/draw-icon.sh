#!/usr/bin/env bash
# Draws the program's icon with ImageMagick at each size Windows asks for
# (16, 20, 24, 32, 48 and 256 pixels: a blue speech bubble holding a white
# "Q" with a yellow stroke below it, each size drawn on its own grid so the
# small ones stay sharp) and writes them into one .ico file.
#
#   scripts/draw-icon.sh [out.ico]   (default: the window layer's resources)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/src/controls/unicode/res/quillorymatic.ico}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
frames=()
for size in 16 20 24 32 48 256; do
  # Everything in units of a 64-pixel grid, scaled to the size.
  s() { awk -v v="$1" -v n="$size" 'BEGIN { printf "%.2f", v * n / 64 }'; }
  stroke=$(awk -v n="$size" 'BEGIN { w = n / 32; if (w < 1) w = 1; printf "%.2f", w }')
  convert -size "${size}x${size}" xc:none \
    -fill '#1d5fa8' -stroke '#123d6e' -strokewidth "$stroke" \
    -draw "roundrectangle $(s 3),$(s 3) $(s 61),$(s 50) $(s 12),$(s 12)" \
    -draw "polygon $(s 14),$(s 46) $(s 12),$(s 61) $(s 30),$(s 48)" \
    -stroke none -fill '#1d5fa8' \
    -draw "rectangle $(s 15),$(s 44) $(s 28),$(s 48)" \
    -fill '#ffd23f' -draw "roundrectangle $(s 40),$(s 36) $(s 54),$(s 42) $(s 2),$(s 2)" \
    -fill white -font DejaVu-Sans-Bold -pointsize "$(s 44)" -gravity northwest \
    -annotate "+$(s 13)+$(s 0)" 'Q' \
    "PNG32:$work/$size.png"
  frames+=("$work/$size.png")
done
convert "${frames[@]}" "$out"
echo "$out"
