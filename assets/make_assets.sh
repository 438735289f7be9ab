#!/usr/bin/env bash
# Generates the launcher's image assets with ImageMagick (Debian: imagemagick,
# fonts-dejavu-core). Output is deterministic; re-running rewrites the files
# with identical bytes. Usage: assets/make_assets.sh  (from any directory)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

FONT_DIR=${FONT_DIR:-/usr/share/fonts/truetype/dejavu}
BOLD="$FONT_DIR/DejaVuSans-Bold.ttf"

command -v convert >/dev/null || { echo "error: ImageMagick 'convert' not found (apt-get install imagemagick)" >&2; exit 1; }
[ -f "$BOLD" ] || { echo "error: $BOLD missing (apt-get install fonts-dejavu-core)" >&2; exit 1; }

# Make the output independent of the environment (threads, time stamps).
export MAGICK_THREAD_LIMIT=1
export SOURCE_DATE_EPOCH=0

# ---------------------------------------------------------------------------
# background.jpg: 398 x 385, 96 dpi, white.
# The window draws a label over x 232..377, y 28..53 and a "Start" button
# over x 236..309, y 228..273; those areas (+8 px) are kept plain white:
#   keep-out 1: x 224..385, y 20..61      keep-out 2: x 228..317, y 220..281
# The figure stands at the left/centre holding a rounded sign above its head.
# ---------------------------------------------------------------------------
INK='#2b2f3a'        # outline colour
BOARD='#fff3c4'      # sign face
WOOD='#a0642d'       # sign frame
SKIN='#ffd7b0'
SHIRT='#3f7fd9'
PANTS='#35405a'
TITLE='#1f4fa8'
SUB='#e0662a'
GRASS='#7cc36b'

convert -size 398x385 xc:white \
  -stroke none -fill "$GRASS" \
    -draw "roundrectangle 6,352 391,372 10,10" \
  -stroke "$INK" -strokewidth 3 -fill none \
    -draw "line 350,352 350,326" -draw "line 370,352 370,334" \
  -stroke "$INK" -strokewidth 2 -fill '#ff7aa8' \
    -draw "circle 350,320 350,327" \
  -fill '#ffd23f' -draw "circle 370,330 370,336" \
  -stroke "$INK" -strokewidth 7 -fill none \
    -draw "line 121,290 94,352" -draw "line 121,290 148,352" \
  -stroke "$INK" -strokewidth 5 -fill "$PANTS" \
    -draw "roundrectangle 86,346 108,356 5,5" -draw "roundrectangle 134,346 156,356 5,5" \
  -stroke "$INK" -strokewidth 6 -fill "$SHIRT" \
    -draw "roundrectangle 100,222 142,296 14,14" \
  -stroke "$INK" -strokewidth 7 -fill none -draw "stroke-linecap round" \
    -draw "path 'M 104,236 Q 72,200 62,156'" \
    -draw "path 'M 138,236 Q 170,200 180,156'" \
  -stroke "$INK" -strokewidth 5 -fill "$SKIN" \
    -draw "circle 62,152 62,161" -draw "circle 180,152 180,161" \
  -stroke "$INK" -strokewidth 5 -fill "$SKIN" \
    -draw "circle 121,196 121,222" \
  -stroke none -fill "$INK" \
    -draw "circle 112,190 112,194" -draw "circle 130,190 130,194" \
  -stroke "$INK" -strokewidth 3 -fill none \
    -draw "path 'M 110,203 Q 121,213 132,203'" \
  -stroke none -fill '#ff9f9f' \
    -draw "circle 104,203 104,206" -draw "circle 138,203 138,206" \
  -stroke "$WOOD" -strokewidth 7 -fill "$BOARD" \
    -draw "roundrectangle 16,16 218,146 18,18" \
  -stroke none -font "$BOLD" -gravity North \
    -fill "$TITLE" -pointsize 36 -annotate -82+32 'Orvantis' \
    -fill "$SUB"   -pointsize 46 -annotate -82+78 'Demo' \
  -strip -units PixelsPerInch -density 96 \
  -sampling-factor 1x1 -quality 85 -interlace none \
  background.jpg

# ---------------------------------------------------------------------------
# icon.png / icon.ico: 32 x 32, 24-bit colour, no alpha.
# Blue rounded square with a bold white "O" on a white canvas.
# ---------------------------------------------------------------------------
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

convert -size 32x32 xc:white \
  -stroke none -fill "$TITLE" -draw "roundrectangle 0,0 31,31 7,7" \
  -stroke white -strokewidth 5 -fill none -draw "ellipse 15.5,15.5 9,9.5 0,360" \
  -stroke none -fill "$SUB" -draw "circle 24.5,24.5 24.5,28" \
  -alpha off -type TrueColor -depth 8 \
  "$tmp/icon.miff"

convert "$tmp/icon.miff" -strip -alpha off -type TrueColor \
  -define png:exclude-chunks=date,time -define png:color-type=2 -define png:bit-depth=8 \
  PNG24:icon.png

# ImageMagick 6 writes every direct-colour ICO entry as 32 bpp (BGRA), so the
# single-image 24 bpp ICO is assembled here: ICONDIR + ICONDIRENTRY +
# BITMAPINFOHEADER + bottom-up BGR rows (96 bytes each, already 4-byte aligned)
# + an all-zero (fully opaque) 1-bpp AND mask (32 rows x 4 bytes).
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' \
  $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

convert "$tmp/icon.miff" -flip -depth 8 "BGR:$tmp/xor.bin"
xor_size=$((32 * 32 * 3))
and_size=$((32 * 4))
[ "$(wc -c < "$tmp/xor.bin")" -eq "$xor_size" ] || { echo "error: unexpected BGR size" >&2; exit 1; }
bmp_size=$((40 + xor_size + and_size))
# The format strings below only ever hold \xNN escapes built by le16/le32.
# shellcheck disable=SC2059
{
  printf "$(le16 0)$(le16 1)$(le16 1)"                   # ICONDIR: reserved, type=icon, count=1
  printf '\x20\x20\x00\x00'                               # width 32, height 32, no palette, reserved
  printf "$(le16 1)$(le16 24)$(le32 "$bmp_size")$(le32 22)" # planes, bpp, bytes, offset
  printf "$(le32 40)$(le32 32)$(le32 64)$(le16 1)$(le16 24)" # BITMAPINFOHEADER (height = XOR + AND)
  printf "$(le32 0)$(le32 $((xor_size + and_size)))$(le32 0)$(le32 0)$(le32 0)$(le32 0)"
  cat "$tmp/xor.bin"
  head -c "$and_size" /dev/zero
} > icon.ico

for f in background.jpg icon.png icon.ico; do
  printf '%s: %s bytes\n' "$f" "$(wc -c < "$f")"
done
