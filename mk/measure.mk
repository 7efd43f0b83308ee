# Measuring bootpad: `make bench` prints its figures beside nano, micro and
# vim and writes them into docs/bench.md; `make fuzz` runs the libFuzzer
# target for FUZZ_SECONDS; `make measure-test` runs the tests labelled fault,
# crash and fuzz alone (the fault injection, the crash trials, the kill
# harness, kills each followed by the next start, and a bounded fuzzing
# run, all part of `make test`), which fail on any loss.

BENCH_PACKAGES := nano micro vim valgrind python3 dosfstools mtools qemu-utils
FUZZ_PACKAGES := clang libclang-rt-14-dev
CRASH_PACKAGES := qemu-utils dosfstools mtools
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
FUZZ_TEST_SECONDS ?= 60
CRASH_TRIALS ?= 300
# Each trial on a qcow2 image also starts qemu-nbd and converts the image back.
CRASH_FORMAT_TRIALS ?= 100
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

# The settings of the measuring tests, given to CMake when `make test` or
# `make measure-test` configures the build.
MEASURE_SETTINGS = -DBOOTPAD_CRASH_TRIALS=$(CRASH_TRIALS) -DBOOTPAD_CRASH_SEED=$(CRASH_SEED) \
	-DBOOTPAD_CRASH_FORMAT_TRIALS=$(CRASH_FORMAT_TRIALS) \
	-DBOOTPAD_KILL_POINTS=$(KILL_POINTS) -DBOOTPAD_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
	-DBOOTPAD_FUZZ_JOBS=$(FUZZ_JOBS)

measure-test: deps-test
	@tools/deps.sh $(CRASH_PACKAGES)
	cmake --preset default $(MEASURE_SETTINGS) >/dev/null
	$(MAKE) --no-print-directory host
	ctest --preset default -L 'fault|crash|fuzz'
