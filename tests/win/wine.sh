#!/bin/sh
# The Wine of the Windows tests: one prefix in the build folder, made once,
# and one wineserver kept running for the whole test run, so that each
# Windows program starts in a tenth of a second rather than in seconds.
#   wine.sh start            the prefix (made when missing), the server
#   wine.sh stop             the server ended
#   wine.sh run PROGRAM.exe [ARGUMENTS...]
#                            runs it; status 77 (skipped) when wine or the
#                            program is missing, with one line saying which
# WINEPREFIX names the prefix (the tests' ENVIRONMENT sets it).
set -u
: "${WINEPREFIX:?WINEPREFIX not set}"
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko installers, no window: the programs are console ones.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

have_wine() { command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1; }

case "${1:-}" in
start)
    have_wine || exit 0
    # Made once; the mark after wineboot's server has ended and written the
    # registry out.
    if [ ! -f "$WINEPREFIX/.made" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i </dev/null >/dev/null 2>&1 || { echo "wine.sh: wineboot failed in $WINEPREFIX"; exit 1; }
        wineserver -w
        touch "$WINEPREFIX/.made"
    fi
    # Kept five minutes after its last program, so that a run stopped
    # halfway leaves no server for long.  Status 2: one runs already.  Its
    # output away from ctest, which would wait for the server to close it.
    wineserver -p300 </dev/null >/dev/null 2>&1
    [ $? -le 2 ] || exit 1
    # The first program brings up Wine's own services (services.exe,
    # rpcss.exe ...), which live as long as the server and keep whatever
    # output they were given: here nothing, so that no test's output is
    # held open (ctest would wait for it to close).
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    exit 0
    ;;
stop)
    have_wine || exit 0
    wineserver -k 2>/dev/null
    exit 0
    ;;
run)
    shift
    if ! have_wine; then
        echo "win: no wine, so the Windows tests are skipped; make test installs it"
        exit 77
    fi
    if [ ! -f "$1" ]; then
        echo "win: no $1 (mingw-w64 missing?), so it is skipped; make test builds it"
        exit 77
    fi
    exec wine "$@"
    ;;
*)
    echo "usage: wine.sh start | stop | run PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
    ;;
esac
