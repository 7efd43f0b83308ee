# The Windows tests, all under Wine and labelled win:
#  - win_unit, win_scenario: the core's unit and scenario tests built as
#    Windows programs (tests/win, built by `make test` into build/win-tests),
#    one program and one Wine process per layer;
#  - end-to-end tests (tests/win/e2e): host programs that run Windows
#    programs (build/win/bootpad.exe above all) under Wine in tmux.
# One Wine prefix in this build folder, made once, and one wineserver kept
# for the run: the win_wine fixture.  Whatever is missing (wine, mingw-w64,
# a program) skips its tests with one line.  Included by the top
# CMakeLists.txt after its own tests, outside the sanitized build.
get_filename_component(BOOTPAD_WIN_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(BOOTPAD_WIN_DIR ${BOOTPAD_WIN_ROOT}/build/win CACHE PATH
  "Folder holding bootpad.exe for the Windows end-to-end tests")
set(BOOTPAD_WIN_TESTS_DIR ${BOOTPAD_WIN_ROOT}/build/win-tests CACHE PATH
  "Folder holding the Windows test programs (cmake -S tests/win)")
set(BOOTPAD_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=" DISPLAY=)
set(wine_sh ${BOOTPAD_WIN_ROOT}/tests/win/wine.sh)

# The Windows build's own source lists, for SourceLists.NameEveryFileOnce.
bootpad_read_sources(win_tools ${BOOTPAD_WIN_ROOT}/tests/win/tools/sources.txt)
bootpad_read_sources(win_core ${BOOTPAD_WIN_ROOT}/tests/win/core/sources.txt)

add_test(NAME win_wine_start COMMAND sh ${wine_sh} start)
add_test(NAME win_wine_stop COMMAND sh ${wine_sh} stop)
set_tests_properties(win_wine_start PROPERTIES FIXTURES_SETUP win_wine)
set_tests_properties(win_wine_stop PROPERTIES FIXTURES_CLEANUP win_wine)
set_tests_properties(win_wine_start win_wine_stop PROPERTIES LABELS win TIMEOUT 120)
set_property(TEST win_wine_start win_wine_stop PROPERTY ENVIRONMENT ${BOOTPAD_WINE_ENVIRONMENT})

# The tests tests/win/left-out.txt names, as a negative filter.
file(STRINGS ${BOOTPAD_WIN_ROOT}/tests/win/left-out.txt left_out REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${BOOTPAD_WIN_ROOT}/tests/win/left-out.txt)
list(JOIN left_out ":" left_out)
foreach(layer unit scenario)
  add_test(NAME win_${layer} COMMAND sh ${wine_sh} run ${BOOTPAD_WIN_TESTS_DIR}/win_${layer}.exe
    --gtest_filter=-${left_out})
  set_tests_properties(win_${layer} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED win_wine
    SKIP_RETURN_CODE 77)
  set_property(TEST win_${layer} PROPERTY LABELS win ${layer})
  set_property(TEST win_${layer} PROPERTY ENVIRONMENT ${BOOTPAD_WINE_ENVIRONMENT})
endforeach()

bootpad_read_sources(WIN_TEST_SUPPORT ${BOOTPAD_WIN_ROOT}/tests/win/support/sources.txt)
add_library(bootpad_winetest STATIC ${WIN_TEST_SUPPORT})
target_include_directories(bootpad_winetest PUBLIC ${BOOTPAD_WIN_ROOT}/src ${BOOTPAD_WIN_ROOT}/tests
  ${BOOTPAD_WIN_ROOT}/tests/win)
target_compile_definitions(bootpad_winetest PRIVATE BOOTPAD_WIN_DIR="${BOOTPAD_WIN_DIR}"
  BOOTPAD_WIN_TESTS_DIR="${BOOTPAD_WIN_TESTS_DIR}" BOOTPAD_WINE_PREFIX="${CMAKE_BINARY_DIR}/wine")
target_link_libraries(bootpad_winetest PUBLIC bootpad_testsupport GTest::gtest)
# The end-to-end programs in a folder of their own, whose labels reach the
# tests they discover.
add_subdirectory(${BOOTPAD_WIN_ROOT}/tests/win/e2e ${CMAKE_BINARY_DIR}/win-e2e)
