# The Windows target: build/win/bootpad.exe from the same sources, with
# mingw-w64 (cmake/mingw-w64.cmake); tried here under Wine.  `make win`
# installs what it needs (when root: mingw-w64, and Wine to try it) and
# builds it; plain `make` builds it only where mingw-w64 is there, asking
# for nothing, and otherwise says so in one line.  `make
# win-zip` packs build/win/bootpad.zip.

WIN_PACKAGES := mingw-w64 g++-mingw-w64-x86-64 wine wine64
WIN_COMPILER := x86_64-w64-mingw32-g++-posix
WIN_ALL := win-if-there

.PHONY: win win-build deps-win win-zip win-if-there

deps-win:
	@tools/deps.sh $(WIN_PACKAGES)

build/win/build.ninja:
	cmake -S src/platform/win -B build/win -G Ninja >/dev/null

win: deps-win
	$(MAKE) --no-print-directory win-build

win-build: build/win/build.ninja
	cmake --build build/win -j $(JOBS)

win-zip: win
	cmake --build build/win --target win-zip
	@ls build/win/bootpad.zip

win-if-there:
	@if command -v $(WIN_COMPILER) >/dev/null 2>&1; then \
	    $(MAKE) --no-print-directory win-build; \
	else \
	    echo "win: no $(WIN_COMPILER) (mingw-w64), so build/win/bootpad.exe is skipped; make win installs it"; \
	fi
