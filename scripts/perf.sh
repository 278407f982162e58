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

# The printer application against the filter, CPU per card side on the same
# pages: PWG raster documents of 2 and 10 card-like pages (make_bench_raster)
# go to the filter as its input and to the application as IPP jobs on an
# emulated printer that keeps nothing. The filter's CPU is its process's
# (kelvo-bench-run); the application's is what its server process spent from
# the submission to the end of the job (user + system clock ticks of
# /proc/PID/stat, which count the job's finished threads too). Both keep their
# job log. Per side = (CPU at 10 pages - CPU at 2 pages) / 8, so the fixed cost
# of a job is left out; medians of the runs.
bench=build/tools/bench
app=build/app/kelvo-printer-app
appdir=$work/app
mkdir -p "$appdir/state" "$appdir/tmp" "$appdir/log" "$appdir/filterlog"
port=$((20000 + $$ % 10000))
appvars="SNAP_COMMON=$appdir/state XDG_CONFIG_HOME=$appdir/state HOME=$appdir/state \
TMPDIR=$appdir/tmp KELVO_LOG_DIR=$appdir/log/ KELVO_DATA_DIR=$PWD/build/kelvo-data/"
appenv() { env $appvars "$@"; }
# The server replaces the subshell, so that $! is its process.
(exec env $appvars "$app" server -o server-port=$port -o listen-hostname=localhost \
    -o server-options=no-tls >/dev/null 2>&1) &
apppid=$!
trap 'kill $apppid 2>/dev/null; rm -rf "$work"' EXIT
# Its clients would start a server of their own while it has no socket yet.
until [ -S "$appdir/state/kelvo-printer-app.sock" ]; do sleep 0.2; done

ticks() { awk '{ print $14 + $15 }' "/proc/$apppid/stat"; }
hz=$(getconf CLK_TCK)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# CPU in microseconds of one job of the document on the filter or the printer.
filter_cpu() {
    PPD=build/ppd/$1.ppd KELVO_LOG_DIR="$appdir/filterlog/" KELVO_DATA_DIR="$PWD/build/kelvo-data/" \
        "$bench/kelvo-bench-run" build/rastertokelvo 1 user card 1 "" "$2" \
        2>"$work/run" >/dev/null
    tail -n 1 "$work/run" | cut -d' ' -f1
}
app_cpu() {
    : >"$appdir/log/cp.log"
    before=$(ticks)
    appenv "$app" submit -d "$1" "$2" >/dev/null
    until grep -q "EndDoc out and finish job" "$appdir/log/cp.log" 2>/dev/null; do sleep 0.1; done
    sleep 0.3
    echo $(( ($(ticks) - before) * 1000000 / hz ))
}

for page in "k210c 656 1016 300" "q452 1324 2112 600"; do
    set -- $page
    model=$1
    appenv "$app" add -d "$model" -v kelvo-emu://ready -m "kelvo_$model" >/dev/null
    "$bench/make_bench_raster" "$work/$model-2.pwg" "$2" "$3" "$4" 24 2 pwg
    "$bench/make_bench_raster" "$work/$model-10.pwg" "$2" "$3" "$4" 24 10 pwg
    : >"$work/filter-sides"
    : >"$work/app-sides"
    i=0
    while [ $i -lt "$runs" ]; do
        f2=$(filter_cpu "$model" "$work/$model-2.pwg")
        f10=$(filter_cpu "$model" "$work/$model-10.pwg")
        a2=$(app_cpu "$model" "$work/$model-2.pwg")
        a10=$(app_cpu "$model" "$work/$model-10.pwg")
        echo $(( (f10 - f2) / 8 )) >>"$work/filter-sides"
        echo $(( (a10 - a2) / 8 )) >>"$work/app-sides"
        i=$((i + 1))
    done
    f=$(median <"$work/filter-sides")
    a=$(median <"$work/app-sides")
    awk -v m="$model" -v f="$f" -v a="$a" -v r="$runs" 'BEGIN {
        printf "%s: CPU per card side: filter %.1f ms, printer application %.1f ms (%.2fx), median of %d runs\n",
               m, f / 1000, a / 1000, a / f, r }'
done
