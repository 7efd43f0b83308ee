#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for its share of a
# number of seconds on a working copy of its corpus (fuzz/corpus/NAME):
#   editor  the whole program through the headless backend, keys and a file
#   image   mounting a small FAT12/16/32 image and writing to it
#   keys    the terminal's key parser, bytes in and key pairs out
# The core, the host files and the headless backend are compiled in.  Prints
# executions and findings; exits 1 when there are findings, which stay in
# OUTPUT-FOLDER/NAME as crash-* files.
# Usage: fuzz/run.sh SECONDS OUTPUT-FOLDER [JOBS [TARGET...]]
set -eu
seconds=$1
out=$2
jobs=${3:-1}
[ $# -gt 3 ] && shift 3 || set -- editor image keys
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$root"
# The core list and the warning set are the ones the CMake builds read.
core=$(grep -v '^#' cmake/core-sources.txt)
# clang's -Wconversion takes -Wsign-conversion in too, which g++ leaves out:
# it is turned off so that the set means the same to both compilers.
warnings="$(grep -v '^#' cmake/warnings.txt) -Wno-sign-conversion"
# The host libraries come from the lists the CMake build reads (see
# cmake/sources.cmake): everything but the curses program, with the fault
# hook's side where nothing fails.
sources_in() { grep -v -e '^#' -e '^$' "$1" | sed "s|^|$(dirname "$1")/|"; }
host=src/platform/host
sources=$(ls $core; for l in image/sources.txt fat/sources.txt names/sources.txt fs/sources.txt fs/nofaults.txt \
    machine/sources.txt keys/sources.txt headless/sources.txt; do sources_in $host/$l; done)
headers=$(find src -name '*.h')
# Each target's share of the time, and the longest input it takes.
share=$((seconds / $#))
[ "$share" -ge 10 ] || share=10
# The targets are built side by side, each when a file it is made of changed.
builds=
for target in "$@"; do
    [ -f "fuzz/fuzz_$target.cpp" ] || { echo "fuzz: no target $target" >&2; exit 2; }
    dir="$out/$target"
    binary="$dir/fuzz_$target"
    mkdir -p "$dir/corpus"
    if [ ! -x "$binary" ] || [ -n "$(find $sources $headers cmake/*.txt $host/*/*.txt fuzz/fuzz_$target.cpp -newer "$binary" | head -1)" ]; then
        clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
            -fno-sanitize-recover=undefined $warnings -Isrc $sources fuzz/fuzz_$target.cpp -o "$binary" &
        builds="$builds $!"
    fi
done
for build in $builds; do wait "$build"; done
status=0
for target in "$@"; do
    case $target in
        editor) max_len=2048 ;;
        image) max_len=32768 ;;
        keys) max_len=4096 ;;
    esac
    dir="$out/$target"
    binary="$dir/fuzz_$target"
    cp fuzz/corpus/$target/* "$dir/corpus/"
    rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/fuzz-*.log
    run=0
    # Allocations are bounded too: nothing an input says may take more.
    (cd "$dir" && if [ "$jobs" -gt 1 ]; then
        ./fuzz_$target -max_total_time="$share" -max_len=$max_len -timeout=20 -malloc_limit_mb=256 \
            -print_final_stats=1 -jobs="$jobs" -workers="$jobs" corpus > fuzz.log 2>&1 || exit $?
        cat fuzz-*.log >> fuzz.log 2>/dev/null || true
    else
        ./fuzz_$target -max_total_time="$share" -max_len=$max_len -timeout=20 -malloc_limit_mb=256 \
            -print_final_stats=1 corpus > fuzz.log 2>&1
    fi) || run=$?
    runs=$(grep -a 'stat::number_of_executed_units' "$dir/fuzz.log" | awk '{s += $2} END {print s + 0}')
    findings=$(cd "$dir" && ls crash-* leak-* timeout-* oom-* 2>/dev/null | wc -l)
    echo "fuzz $target: $runs executions in ${share} s; findings: $findings"
    if [ "$findings" -gt 0 ] || [ "$run" -ne 0 ]; then
        grep -a -m5 'invariant broken\|ERROR: \|SUMMARY' "$dir/fuzz.log" || true
        hint=
        [ "$target" = editor ] && hint=", FUZZ_TRACE=1 shows each key"
        echo "fuzz $target: reproduce with $binary $dir/crash-...$hint"
        status=1
    fi
done
exit $status
