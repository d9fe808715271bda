#!/usr/bin/env bash
# Makes the seeds of the zip archive corpus that come from Info-ZIP zip and
# 7-Zip: names beyond ASCII, entries streamed with data descriptors, Zip64
# records, the last volume of a split set, a program in front of an
# archive. Run by hand when the seeds should change; the corpus keeps the
# files it writes.
set -euo pipefail
corpus="$(cd "$(dirname "$0")" && pwd)/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8 TZ=UTC
printf 'phrase text {#date}\r\n%.0s' $(seq 1 12) > 'Ärger €.txt'
printf 'second' > '日本.txt'
printf '' > '😀.txt'
mkdir -p html_images && printf 'GIF89a picture' > html_images/pic.gif
touch -d '2024-05-17 12:00:00' ./* html_images html_images/pic.gif

zip -q -X infozip_names.zip 'Ärger €.txt' '日本.txt' '😀.txt' html_images/pic.gif
zip -q -X -r - '日本.txt' html_images | cat > infozip_streamed.zip
zip -q -X -fz infozip_zip64.zip '日本.txt' '😀.txt'
zip -q -X -e -P Secret infozip_classic.zip '日本.txt'
7z a -tzip -bd -bso0 sevenzip_names.zip 'Ärger €.txt' '日本.txt'
# A split set whose last volume holds only the end of the data and the
# directory: the seed is that volume alone.
head -c 65600 /dev/zero | tr '\0' 'q' > filler.bin
touch -d '2024-05-17 12:00:00' filler.bin
zip -q -X -0 -s 64k split.zip filler.bin
cp split.zip split_last_volume.zip
# A program in front of an archive, the offsets moved past it.
{ printf 'MZ'; head -c 200 /dev/zero; cat infozip_names.zip; } > sfx.zip
zip -q -A sfx.zip
cp sfx.zip infozip_sfx.zip

cp infozip_names.zip infozip_streamed.zip infozip_zip64.zip infozip_classic.zip sevenzip_names.zip \
   split_last_volume.zip infozip_sfx.zip "$corpus/"
