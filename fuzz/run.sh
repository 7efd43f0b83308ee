#!/bin/sh
# Builds the libFuzzer target with clang (the core, the host files and the
# headless backend compiled in with it) and runs it for a number of seconds
# on a working copy of fuzz/corpus.  Prints executions and findings; exits 1
# when there are findings, which stay in the output folder as crash-* files.
# Usage: fuzz/run.sh SECONDS OUTPUT-FOLDER [JOBS]
set -eu
seconds=$1
out=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out/corpus"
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
sources=$(ls $core; for l in fat/sources.txt fs/sources.txt fs/nofaults.txt \
    machine/sources.txt terminal/keys.txt headless/sources.txt; do sources_in $host/$l; done)
binary="$out/fuzz_editor"
headers=$(find src -name '*.h')
if [ ! -x "$binary" ] || [ -n "$(find $sources $headers cmake/*.txt $host/*/*.txt fuzz/fuzz_editor.cpp -newer "$binary" | head -1)" ]; then
    clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined \
        -fno-sanitize-recover=undefined $warnings -Isrc $sources fuzz/fuzz_editor.cpp -o "$binary"
fi
cp fuzz/corpus/* "$out/corpus/"
rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/fuzz-*.log
cd "$out"
status=0
if [ "$jobs" -gt 1 ]; then
    ./fuzz_editor -max_total_time="$seconds" -max_len=2048 -timeout=20 -print_final_stats=1 \
        -jobs="$jobs" -workers="$jobs" corpus > fuzz.log 2>&1 || status=$?
    cat fuzz-*.log >> fuzz.log 2>/dev/null || true
else
    ./fuzz_editor -max_total_time="$seconds" -max_len=2048 -timeout=20 -print_final_stats=1 \
        corpus > fuzz.log 2>&1 || status=$?
fi
runs=$(grep -a 'stat::number_of_executed_units' fuzz.log | awk '{s += $2} END {print s + 0}')
findings=$(ls crash-* leak-* timeout-* 2>/dev/null | wc -l)
echo "fuzz: $runs executions in ${seconds} s; findings: $findings"
if [ "$findings" -gt 0 ] || [ "$status" -ne 0 ]; then
    grep -a -m5 'invariant broken\|ERROR: \|SUMMARY' fuzz.log || true
    echo "fuzz: reproduce with $out/fuzz_editor $out/crash-..., FUZZ_TRACE=1 shows each key"
    exit 1
fi
