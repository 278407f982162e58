#!/bin/sh
# CPU time and peak memory of the filter for one card: a one-sided K210C YMCKO
# colour card and a one-sided Q452 card, made from the sample card through the
# real CUPS chain. CPU time excludes the fixed one-second pause after every
# page (the process sleeps then). Each card is run several times; the figures
# are the fastest run and the largest resident set.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for model in k210c q452; do
    ppd=build/ppd/$model.ppd
    cupsfilter -p "$ppd" -m application/vnd.cups-raster build/samples/card.pdf \
        >"$work/$model.ras" 2>/dev/null
    best=""
    peak=0
    i=0
    while [ $i -lt "$runs" ]; do
        PPD="$ppd" KELVO_LOG_DIR="$work/log" KELVO_DATA_DIR="$PWD/build/kelvo-data/" \
            /usr/bin/time -f "%U %S %M" -o "$work/time" \
            build/rastertokelvo 1 user card 1 "" <"$work/$model.ras" >"$work/$model.prn"
        set -- $(cat "$work/time")
        cpu=$(awk -v u="$1" -v s="$2" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best" ] || awk -v c="$cpu" -v b="$best" 'BEGIN { exit !(c < b) }'; then
            best=$cpu
        fi
        if [ "$3" -gt "$peak" ]; then peak=$3; fi
        i=$((i + 1))
    done
    echo "$model: CPU ${best}s per card (user+sys, best of $runs), peak RSS $((peak / 1024)) MiB," \
         "stream $(wc -c <"$work/$model.prn") bytes"
done
