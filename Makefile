# bootpad: `make` builds build/bootpad, build/dos/BOOTPAD.EXE and (with
# mingw-w64) build/win/bootpad.exe, `make demo` runs bootpad on a fresh copy
# of the sample drive, `make test` builds and runs every test; `make
# install`, `make deb`, `make dos-zip` and `make win-zip` ship it.

# Building needs these alone; everything else is asked for by the targets
# that use it (the tests above all).  libnbd-dev is used when it is there
# (images of the emulators' formats through qemu-nbd): the tests bring it in
# with qemu-utils.
BUILD_PACKAGES := g++ cmake ninja-build pkg-config libncurses-dev
TEST_PACKAGES := libgtest-dev tmux attr dosfstools mtools fdisk python3 unzip man-db groff-base dpkg-dev ncurses-base xvfb xterm rxvt-unicode xdotool libnbd-dev qemu-utils procps
PACKAGE_PACKAGES := dpkg-dev

PREFIX ?= /usr/local
DESTDIR ?=

.DEFAULT_GOAL := all

JOBS := $(shell nproc 2>/dev/null || echo 2)

include mk/dos.mk mk/win.mk mk/wintest.mk mk/measure.mk

.PHONY: all deps-build deps-test host asan demo test install uninstall deb check-install clean

all: host $(DOS_ALL) $(WIN_ALL)

deps-build:
	@tools/deps.sh $(BUILD_PACKAGES)

deps-test: deps-build
	@tools/deps.sh $(TEST_PACKAGES) $(DOS_TEST_PACKAGES) $(WIN_PACKAGES) $(WIN_TEST_PACKAGES) $(FUZZ_PACKAGES)

# Configured once; the build itself reconfigures when a CMake file changes.
build/build.ninja: | deps-build
	cmake --preset default >/dev/null

host: build/build.ninja
	cmake --build build -j $(JOBS)

build/asan/build.ninja: | deps-build
	cmake --preset asan >/dev/null

asan: build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

# An edit always ends with status 1; a refused start (a terminal too small,
# another bootpad) with 3, which fails the demo.
demo: build/build.ninja
	cmake --build build -j $(JOBS) --target bootpad
	rm -rf build/demo-drive
	cp -r examples/drive-c build/demo-drive
	cd build/demo-drive && { ../bootpad; [ $$? -eq 1 ]; }

# The test packages may have come in just now (GoogleTest above all): both
# builds are configured again so that they find them.  Then one ctest run
# per build, with the jobs, timeouts and labels of CMakePresets.json: the
# plain build runs every layer (the fault run, crash trials and fuzzing
# among them), the sanitized one all but the DOS, packaging and measuring
# layers.
test: deps-test
	cmake --preset default $(MEASURE_SETTINGS) >/dev/null
	cmake --preset asan >/dev/null
	$(MAKE) --no-print-directory all asan deb $(DOS_TEST_ALL) $(WIN_TEST_ALL)
	ctest --preset default
	ctest --preset asan

# The stripped program, its man page, README and docs (and BOOTPAD.EXE with
# its manual in share/bootpad/dos): make install PREFIX=/usr DESTDIR=/tmp/stage
# The list of what went in is kept as build/installed.txt for `make
# uninstall`, owned like the build folder: CMake's own install_manifest.txt
# would stay root's after `sudo make install`, and CPack (`make deb`, as the
# user) must write one of its own there.
install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip
	sort -u build/install_manifest.txt $(wildcard build/installed.txt) > build/installed.new
	mv build/installed.new build/installed.txt
	rm -f build/install_manifest.txt
	-chown --reference=build build/installed.txt 2>/dev/null

# The same PREFIX and DESTDIR as the install: sudo make uninstall
uninstall:
	tools/uninstall.sh build/installed.txt "$(PREFIX)" "$(DESTDIR)"

# build/bootpad_VERSION_ARCH.deb
deb: all
	@tools/deps.sh $(PACKAGE_PACKAGES)
	cd build && cpack -G DEB >/dev/null
	@ls build/bootpad_*.deb

# The README's Install block from a clean clone of this tree, as an ordinary
# user (one made for it when run as root): make, sudo make install, make deb,
# sudo make uninstall.  Minutes of building, so not part of `make test`.
check-install:
	tests/package/clean_clone.sh

clean:
	rm -rf build
