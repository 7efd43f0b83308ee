# Measuring bootpad: `make bench` prints its figures beside nano, micro and
# vim and writes them into docs/bench.md; `make fuzz` runs the libFuzzer
# target for FUZZ_SECONDS; `make measure-test` (run by `make test` after
# ctest) runs the fault injection, the crash trials, more kill points of the
# kill harness than ctest's and a bounded fuzzing run, and fails on any loss.

BENCH_PACKAGES := nano micro vim valgrind python3 dosfstools mtools
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
FUZZ_TEST_SECONDS ?= 60
CRASH_TRIALS ?= 300
CRASH_SEED ?= 1
# Kill points per case of the kill harness (0: every call, some 15 minutes).
KILL_POINTS ?= 20

.PHONY: bench fuzz measure-test deps-bench deps-fuzz

deps-bench:
	@tools/deps.sh $(BENCH_PACKAGES)

deps-fuzz:
	@tools/deps.sh $(FUZZ_PACKAGES)

bench: host deps-bench
	python3 bench/bench.py build/bootpad --output build/bench.md --doc docs/bench.md
	build/bench_listing 100000
	build/bench_writeback
	python3 bench/check_bench.py build/bootpad --doc docs/bench.md

fuzz: deps-fuzz
	fuzz/run.sh $(FUZZ_SECONDS) build/fuzz $(FUZZ_JOBS)

measure-test: host deps-fuzz
	python3 tests/fault/fault_run.py build/bootpad-fault --report build/fault-cases.txt
	python3 tests/fault/fault_run.py build/bootpad-fault --image --report build/fault-cases-image.txt
	python3 tests/crash/crash_run.py build/bootpad --trials $(CRASH_TRIALS) --seed $(CRASH_SEED)
	python3 tests/crash/crash_run.py build/bootpad --image --trials $(CRASH_TRIALS) --seed $(CRASH_SEED)
	python3 tests/crash/kill_run.py build/bootpad build/libkillshim.so --per-case $(KILL_POINTS) --seed $(CRASH_SEED)
	fuzz/run.sh $(FUZZ_TEST_SECONDS) build/fuzz-test $(FUZZ_JOBS)
