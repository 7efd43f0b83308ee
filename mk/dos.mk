# The DOS target: build/dos/BOOTPAD.EXE (and the DOSBox test helper
# KEYHELP.COM) from the same sources, with the host g++ in 16-bit mode.
# `make demo-dos` runs it in DOSBox on a fresh image of the sample drive;
# `make bench-dos` times it there and writes docs/bench.md; `make
# figures-dos` writes the build's size and memory figures into docs/dos.md.

DOS_PACKAGES := g++ binutils cmake ninja-build nasm dosbox mtools dosfstools
DOS_ALL := dos

.PHONY: dos deps-dos demo-dos bench-dos figures-dos

deps-dos:
	@tools/deps.sh $(DOS_PACKAGES)

build/dos/build.ninja:
	cmake -S src/platform/dos -B build/dos -G Ninja >/dev/null

dos: deps-dos build/dos/build.ninja
	cmake --build build/dos -j $(JOBS)

demo-dos: dos
	tools/dos/demo.sh examples/drive-c build/demo-dos

bench-dos: host dos
	build/bench_dos docs/bench.md

figures-dos: dos
	python3 tools/dos/figures.py build/dos docs/dos.md
