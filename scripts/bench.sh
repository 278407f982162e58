#!/bin/sh
# What one card side costs the filter, against what the libraries themselves
# cost and against CUPS's own rastertopwg on the same pages.
#
# The yardstick is the library-only sketch in ../shared/floor (FLOOR_DIR): it
# makes only the library calls a side needs (raster read, byte swap, one colour
# transform, flip, black pass, rescale where the mode needs one, plane split)
# on the same raster and the same profile files. Where its folder is missing,
# its columns show "-".
#
# For each mode a 10-page raster (and 2- and 6-page ones) is generated. Every
# run executes, interleaved, on the same file: the filter with its log folder
# refused (so that it logs nothing), the library-only program
# kelvo-bench-libonly (only the library calls a side needs, every buffer,
# transform and mask made once), rastertopwg, and the filter logging normally.
# CPU is user + system time of the process (kelvo-bench-run): the filter's
# one-second pause after each page is a sleep and costs none. The machine is
# shared, so wall-clock time is not used; each figure is the median over the
# runs, with the smallest and largest ratio seen. Per side means the marginal
# cost: (CPU of 10 pages - CPU of 2 pages) / 8, which leaves out the fixed
# cost of a job. Where valgrind is installed, callgrind counts the marginal
# instructions per side the same way ((4 pages - 2 pages) / 2), which does not
# depend on the load of the machine.
#
#   RUNS=5 CALLGRIND=1 ./scripts/bench.sh
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
runs=${RUNS:-5}
callgrind=${CALLGRIND:-1}
if ! command -v valgrind >/dev/null 2>&1; then
    callgrind=0
fi
tools=build/tools/bench
filter=build/rastertokelvo
pwg=/usr/lib/cups/filter/rastertopwg
data=$PWD/build/kelvo-data/
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
floor_dir=${FLOOR_DIR:-$PWD/../shared/floor}
sketch=""
if [ -f "$floor_dir/build.sh" ] && OUT="$work/floor" sh "$floor_dir/build.sh" >/dev/null 2>&1; then
    sketch=$work/floor/floorfilter
fi
# The filter refuses a log folder that others can write to and then logs nothing.
mkdir "$work/refused" "$work/log"
chmod 777 "$work/refused"
chmod 755 "$work/log"

# cost VAR COMMAND...: runs the command (output discarded) and sets VAR_cpu
# (microseconds of user + system CPU) and VAR_rss (peak resident KiB).
cost() {
    var=$1
    shift
    "$tools/kelvo-bench-run" "$@" </dev/null >/dev/null 2>"$work/cost" || true
    set -- $(tail -n 1 "$work/cost")
    if [ "$#" -ne 3 ] || [ "$3" -ne 0 ]; then
        echo "bench: a run failed:" >&2
        cat "$work/cost" >&2
        exit 1
    fi
    eval "${var}_cpu=$1 ${var}_rss=$2"
}

filter_cost() {   # VAR LOGDIR RASTER
    cost "$1" env PPD="build/ppd/$model.ppd" KELVO_LOG_DIR="$2" KELVO_DATA_DIR="$data" \
        "$filter" 1 bench bench 1 "$options" "$3"
}

# instructions [VAR=VALUE...] COMMAND...: instructions counted by callgrind
# for the command, run with those variables set.
instructions() {
    env "$@" </dev/null >/dev/null 2>"$work/cg" || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg" | tail -n 1
}
cgrun="valgrind --tool=callgrind --callgrind-out-file=/dev/null"

filter_instructions() {   # RASTER, with the log folder refused
    instructions PPD="build/ppd/$model.ppd" KELVO_LOG_DIR="$work/refused" \
        KELVO_DATA_DIR="$data" $cgrun "$filter" 1 bench bench 1 "$options" "$1"
}

# sketch_env FOLDER RESCALE: the sketch's profile files and rescale setting.
sketch_env() {
    echo "FLOOR_SRC_ICC=$1/sRGB.icc FLOOR_DST_ICC=$1/cms.icc"
    if [ "$2" = 0 ]; then echo "FLOOR_NORESCALE=1"; fi
}

# median: the middle of the numbers on standard input (one per line).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }

echo "| Side | Filter CPU per side | Sketch | Filter / sketch | Instructions per side: filter / sketch | Library-only | Filter / library-only | rastertopwg | Filter / rastertopwg | With log: filter / rastertopwg | Log per side | Instructions per side: filter / library-only / rastertopwg | Peak memory (log on) | CPU at 2, 6, 10 pages |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"

while IFS='|' read -r name model options libmode sketchopts rescale width height dpi; do
    for pages in 2 4 6 10; do
        "$tools/make_bench_raster" "$work/p$pages.ras" "$width" "$height" "$dpi" 24 "$pages"
    done
    folder=$data${model}_driver/bin
    : >"$work/ratios"
    : >"$work/sketch_ratios"
    : >"$work/sketch_sides"
    : >"$work/pwg_ratios"
    : >"$work/log_ratios"
    : >"$work/sides"
    peak=0
    i=0
    while [ "$i" -lt "$runs" ]; do
        # Interleaved: every program runs on the same pages before the next run.
        filter_cost f2 "$work/refused" "$work/p2.ras"
        cost l2 "$tools/kelvo-bench-libonly" "$libmode" "$folder" "$work/p2.ras"
        cost p2 "$pwg" 1 bench bench 1 "" "$work/p2.ras"
        filter_cost f10 "$work/refused" "$work/p10.ras"
        cost l10 "$tools/kelvo-bench-libonly" "$libmode" "$folder" "$work/p10.ras"
        cost p10 "$pwg" 1 bench bench 1 "" "$work/p10.ras"
        filter_cost g10 "$work/log" "$work/p10.ras"
        filter_cost g2 "$work/log" "$work/p2.ras"
        filter_cost f6 "$work/refused" "$work/p6.ras"
        if [ -n "$sketch" ]; then
            # In the same round as the filter's runs, on the same pages.
            cost s2 env $(sketch_env "$folder" "$rescale") "$sketch" 1 bench bench 1 \
                "$sketchopts" "$work/p2.ras"
            cost s10 env $(sketch_env "$folder" "$rescale") "$sketch" 1 bench bench 1 \
                "$sketchopts" "$work/p10.ras"
            awk -v f2="$f2_cpu" -v f10="$f10_cpu" -v s2="$s2_cpu" -v s10="$s10_cpu" \
                -v w="$work" 'BEGIN {
                    f = (f10 - f2) / 8; s = (s10 - s2) / 8
                    print f / s >> (w "/sketch_ratios")
                    print s >> (w "/sketch_sides")
                }'
        fi
        if [ "$g10_rss" -gt "$peak" ]; then peak=$g10_rss; fi
        awk -v f2="$f2_cpu" -v f10="$f10_cpu" -v l2="$l2_cpu" -v l10="$l10_cpu" \
            -v p2="$p2_cpu" -v p10="$p10_cpu" -v g2="$g2_cpu" -v g10="$g10_cpu" \
            -v f6="$f6_cpu" -v w="$work" 'BEGIN {
                f = (f10 - f2) / 8; l = (l10 - l2) / 8; p = (p10 - p2) / 8; g = (g10 - g2) / 8
                print f / l >> (w "/ratios")
                print f / p >> (w "/pwg_ratios")
                print g / p >> (w "/log_ratios")
                print f, l, p, g - f, f2, f6, f10 >> (w "/sides")
            }'
        i=$((i + 1))
    done
    # Medians of the per-side figures, column by column.
    set --
    for col in 1 2 3 4 5 6 7; do
        set -- "$@" "$(awk -v c=$col '{ print $c }' "$work/sides" | median)"
    done
    f=$1 l=$2 p=$3 log=$4 t2=$5 t6=$6 t10=$7
    counts="-"
    sketch_counts="-"
    sketch_side="-"
    sketch_ratio="-"
    if [ -n "$sketch" ]; then
        sketch_side=$(median <"$work/sketch_sides" | awk '{ printf "%.1f ms", $1 / 1000 }')
        sketch_ratio="$(median <"$work/sketch_ratios" | awk '{ printf "%.2fx", $1 }') ($(spread <"$work/sketch_ratios"))"
    fi
    if [ "$callgrind" = 1 ]; then
        ci2=$(filter_instructions "$work/p2.ras")
        ci4=$(filter_instructions "$work/p4.ras")
        li2=$(instructions $cgrun "$tools/kelvo-bench-libonly" "$libmode" "$folder" "$work/p2.ras")
        li4=$(instructions $cgrun "$tools/kelvo-bench-libonly" "$libmode" "$folder" "$work/p4.ras")
        pi2=$(instructions $cgrun "$pwg" 1 bench bench 1 "" "$work/p2.ras")
        pi4=$(instructions $cgrun "$pwg" 1 bench bench 1 "" "$work/p4.ras")
        if [ -n "$sketch" ]; then
            si2=$(instructions $(sketch_env "$folder" "$rescale") $cgrun "$sketch" 1 bench bench 1 \
                "$sketchopts" "$work/p2.ras")
            si4=$(instructions $(sketch_env "$folder" "$rescale") $cgrun "$sketch" 1 bench bench 1 \
                "$sketchopts" "$work/p4.ras")
            sketch_counts=$(awk -v a="$ci2" -v b="$ci4" -v c="$si2" -v d="$si4" \
                'BEGIN { f = (b - a) / 2; s = (d - c) / 2
                         printf "%.1f M / %.1f M (%.2fx)", f / 1e6, s / 1e6, f / s }')
        fi
        counts=$(awk -v a="$ci2" -v b="$ci4" -v c="$li2" -v d="$li4" -v e="$pi2" -v g="$pi4" \
            'BEGIN { f = (b - a) / 2; l = (d - c) / 2; p = (g - e) / 2
                     printf "%.1f M / %.1f M / %.1f M (%.2fx)", f / 1e6, l / 1e6, p / 1e6, f / l }')
    fi
    awk -v name="$name" -v f="$f" -v l="$l" -v p="$p" -v lg="$log" -v t2="$t2" -v t6="$t6" \
        -v t10="$t10" -v r="$(median <"$work/ratios")" -v rs="$(spread <"$work/ratios")" \
        -v pr="$(median <"$work/pwg_ratios")" -v ps="$(spread <"$work/pwg_ratios")" \
        -v gr="$(median <"$work/log_ratios")" -v gs="$(spread <"$work/log_ratios")" \
        -v counts="$counts" -v peak="$peak" -v ss="$sketch_side" -v sr="$sketch_ratio" \
        -v sc="$sketch_counts" 'BEGIN {
            printf "| %s | %.1f ms | %s | %s | %s | %.1f ms | %.2fx (%s) | %.1f ms | %.2fx (%s) | %.2fx (%s) | %.1f ms | %s | %.1f MiB | %.0f, %.0f, %.0f ms |\n",
                name, f / 1000, ss, sr, sc, l / 1000, r, rs, p / 1000, pr, ps, gr, gs, lg / 1000,
                counts, peak / 1024, t2 / 1000, t6 / 1000, t10 / 1000
        }'
done <<'MODES'
K210C colour, 300 dpi|k210c||k210c||0|656|1016|300
K210C, 300 x 600 dpi panels|k210c|ResolutionColor=300x600 ResolutionMono=300x600|k210c-300x600||1|656|1016|300
K210C monochrome|k210c|MonoPrint=On|k210c-mono|mono|0|656|1016|300
Q452, 600 dpi|q452||q452||0|1324|2112|600
Q452 two-sided|q452|DualSidePrinting=On|q452-duplex||0|1324|2112|600
MODES
echo
echo "Runs: $runs per mode, interleaved; CPU = user + system (sleeps excluded); medians, spread = smallest-largest ratio over the runs."

# A card preview: kelvo-decode --png decodes one K210C card and composes and
# writes the pictures of its side (the emulator draws every card it keeps so).
"$tools/make_bench_raster" "$work/preview.ras" 656 1016 300 24 1
env PPD=build/ppd/k210c.ppd KELVO_LOG_DIR="$work/refused" KELVO_DATA_DIR="$data" \
    "$filter" 1 bench bench 1 "" "$work/preview.ras" >"$work/preview.prn"
: >"$work/preview_cpu"
i=0
while [ "$i" -lt "$runs" ]; do
    rm -rf "$work/png"
    cost v build/tools/decode/kelvo-decode --png "$work/png" "$work/preview.prn"
    echo "$v_cpu" >>"$work/preview_cpu"
    i=$((i + 1))
done
echo "Preview of one K210C card side (kelvo-decode --png): $(median <"$work/preview_cpu" |
    awk '{ printf "%.1f", $1 / 1000 }') ms CPU, median of $runs runs."
