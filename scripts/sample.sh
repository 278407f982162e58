#!/bin/sh
# Sets everything up, then prints the bundled sample card the way CUPS would:
# the card PDF goes through the real CUPS chain into raster for the K210C PPD,
# rastertokelvo turns the raster into the printer's command stream, and the
# stream decoder lists what the printer would receive and draws the card
# (a preview of the card side and one picture per panel). The filter's log
# follows.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null

out=build/sample
rm -rf "$out"
mkdir -p "$out/log"
ppd=build/ppd/k210c.ppd

cupsfilter -p "$ppd" -m application/vnd.cups-raster build/samples/card.pdf \
    >"$out/card.ras" 2>"$out/cupsfilter.log"

PPD="$ppd" KELVO_LOG_DIR="$PWD/$out/log" KELVO_DATA_DIR="$PWD/build/kelvo-data/" \
    build/rastertokelvo 1 "$(id -un)" card.pdf 1 "" <"$out/card.ras" >"$out/card.prn"

echo "== Printer command stream ($(wc -c <"$out/card.prn") bytes in $out/card.prn)"
build/tools/decode/kelvo-decode --png "$out/preview" "$out/card.prn"
echo
echo "== Card preview: $out/preview/card1-front.png"
echo "   (each panel as the printer receives it: $out/preview/card1-front-<panel>.png)"
echo
echo "== Filter log ($out/log/cp.log)"
tr -d '\r' <"$out/log/cp.log"
