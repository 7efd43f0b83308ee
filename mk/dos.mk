# The DOS target: build/dos/BOOTPAD.EXE from the same sources, with the host
# g++ in 16-bit mode.  `make dos-zip` packs build/dos/BOOTPAD.ZIP; `make
# demo-dos` runs it in DOSBox on a fresh image of the sample drive; `make
# bench-dos` times it there and writes docs/bench.md; `make figures-dos`
# writes the build's size and memory figures into docs/dos.md.  The DOSBox
# tests' helpers (KEYHELP.COM and TESTAID.COM, nasm) and their 286-pretending
# AS286.EXE are built by `make test` alone.

DOS_PACKAGES := g++ binutils cmake ninja-build
DOS_TEST_PACKAGES := nasm dosbox mtools dosfstools
DOS_ALL := dos
DOS_TEST_ALL := dos-zip dos-test-aids

.PHONY: dos deps-dos deps-dos-test dos-zip dos-test-aids demo-dos bench-dos figures-dos

deps-dos:
	@tools/deps.sh $(DOS_PACKAGES)

deps-dos-test:
	@tools/deps.sh $(DOS_TEST_PACKAGES)

build/dos/build.ninja: | deps-dos
	cmake -S src/platform/dos -B build/dos -G Ninja >/dev/null

dos: build/dos/build.ninja
	cmake --build build/dos -j $(JOBS)

dos-zip: dos
	cmake --build build/dos --target dos-zip
	@ls build/dos/BOOTPAD.ZIP

dos-test-aids: build/dos/build.ninja deps-dos-test
	cmake --build build/dos --target keyhelp testaid as286_exe

demo-dos: dos deps-dos-test
	tools/dos/demo.sh examples/drive-c build/demo-dos

bench-dos: host dos dos-test-aids
	build/bench_dos docs/bench.md

figures-dos: dos
	python3 tools/dos/figures.py build/dos docs/dos.md
