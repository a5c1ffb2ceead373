#!/bin/sh
# The doublings: batch files of N tracks, from 10,000 up, read on their own,
# loaded into the window's Holding list and run through the command line
# (every input missing, so each track is refused at once). Prints time and
# peak memory per size; read the ratio from one size to the next. The window
# column's peak is of the whole window benchmark, whose Done list ends as full
# as the Queue (twice the tracks); the peak once the file is loaded is printed
# at the end of the line.
#
#   bench/scale/scale.sh [BUILD_DIR] [SIZES...]
#   bench/scale/scale.sh build 10000 20000 40000 80000 160000
set -eu
build=${1:-build}
shift || true
sizes=${*:-10000 20000 40000 80000 160000 320000 640000 1280000}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$HOME"

# Wall and processor (user + system) seconds and peak memory (MB) of a
# command, the least of three runs each. On a shared machine the processor
# time is the steadier figure.
measure() {
    bestTime=; bestCpu=; bestMem=
    for run in 1 2 3; do
        /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
        t=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
        c=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time")
        m=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        if [ -z "$bestTime" ] || awk "BEGIN { exit !($t < $bestTime) }"; then bestTime=$t; fi
        if [ -z "$bestCpu" ] || awk "BEGIN { exit !($c < $bestCpu) }"; then bestCpu=$c; fi
        if [ -z "$bestMem" ] || [ "$m" -lt "$bestMem" ]; then bestMem=$m; fi
    done
    printf '%7.2f s %7.2f cpu %7.1f MB' "$bestTime" "$bestCpu" "$(awk "BEGIN { print $bestMem / 1024 }")"
}

printf '%9s %8s | %-31s | %-31s | %-31s | %s\n' tracks "file MB" "parse (bench_scale parse)" \
    "window (bench_scale window)" "marlisk --encode -j 2, missing" "parse/split (wall, cpu)"
for n in $sizes; do
    "$bin/bench_scale" make "$n" "$work/tracks.mkb" --missing
    mb=$(awk "BEGIN { print $(stat -c %s "$work/tracks.mkb") / 1048576 }")
    parse=$(measure "$bin/bench_scale" parse "$work/tracks.mkb" --runs 1)
    ratio=$(sed -n 's/parse_over_split //p' "$work/out")
    window=$(measure "$bin/bench_scale" window "$work/tracks.mkb" --runs 1)
    load=$(sed -n "s/load_into_holding_ms //p" "$work/out")
    loadPeak=$(sed -n "s/peak_memory_after_load_mb //p" "$work/out")
    cli=$(measure "$bin/marlisk" --encode -j 2 "$work/tracks.mkb")
    printf '%9s %8.1f | %s | %s | %s | %s; load into Holding %s ms, peak %s MB\n' "$n" "$mb" "$parse" "$window" \
        "$cli" "$ratio" "$load" "$loadPeak"
done
