# The tests' Windows programs (tests/win, into build/win-tests): the core's
# unit and scenario tests and the end-to-end helpers, built with mingw-w64
# and GoogleTest's packaged sources, run under Wine by the host build's
# win tests.  Built by `make test` where mingw-w64 is there, else skipped
# in one line (the tests then skip too).

WIN_TEST_PACKAGES := googletest tmux
WIN_TEST_ALL := win-tests-if-there

.PHONY: deps-win-tests win-tests win-tests-if-there

deps-win-tests: deps-win
	@tools/deps.sh $(WIN_TEST_PACKAGES)

build/win-tests/build.ninja: | deps-win-tests
	cmake -S tests/win -B build/win-tests -G Ninja >/dev/null

win-tests: build/win-tests/build.ninja
	cmake --build build/win-tests -j $(JOBS)

win-tests-if-there:
	@if command -v $(WIN_COMPILER) >/dev/null 2>&1 && [ -d /usr/src/googletest ]; then \
	    $(MAKE) --no-print-directory win-tests; \
	else \
	    echo "win-tests: no $(WIN_COMPILER) (mingw-w64) or GoogleTest sources, so the Windows tests are skipped; make win-tests installs them"; \
	fi
