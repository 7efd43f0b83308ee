# bootpad: `make` builds everything into build/, `make demo` runs bootpad on a
# fresh copy of the sample drive, `make test` builds and runs every test.

BUILD_PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev
TEST_PACKAGES := libgtest-dev tmux attr dosfstools mtools ncurses-base
DOS_PACKAGES :=

.DEFAULT_GOAL := all

JOBS := $(shell nproc 2>/dev/null || echo 2)

-include mk/*.mk

.PHONY: all deps-build deps-test configure host asan demo test clean

all: host $(DOS_ALL)

deps-build:
	@tools/deps.sh $(BUILD_PACKAGES)

deps-test: deps-build
	@tools/deps.sh $(TEST_PACKAGES) $(DOS_PACKAGES)

# Configured afresh each time (it takes a moment): packages installed since
# the last run, GoogleTest above all, are then found.
configure: deps-build
	cmake --preset default >/dev/null

host: configure
	cmake --build build -j $(JOBS)

asan: deps-build
	cmake --preset asan >/dev/null
	cmake --build build/asan -j $(JOBS)

# bootpad always ends with status 1: that is its normal end.
demo: configure
	cmake --build build -j $(JOBS) --target bootpad
	rm -rf build/demo-drive
	cp -r examples/drive-c build/demo-drive
	cd build/demo-drive && { ../bootpad; [ $$? -eq 1 ]; }

test: deps-test
	$(MAKE) --no-print-directory all asan
	cd build && ctest -j $(JOBS) --output-on-failure --timeout 900
	cd build/asan && ctest -j $(JOBS) --output-on-failure --timeout 900 -LE dos
	$(MAKE) --no-print-directory measure-test

clean:
	rm -rf build
