# The DOSBox tests: host gtest programs that run build/dos/BOOTPAD.EXE in
# DOSBox and look at its screens, its file calls and the disk image.  They
# need `make dos` to have run; they skip only when dosbox is absent.
# Included by the top CMakeLists.txt after its own tests.
get_filename_component(BOOTPAD_DOS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(BOOTPAD_DOS_DIR ${BOOTPAD_DOS_ROOT}/build/dos CACHE PATH
  "Folder holding BOOTPAD.EXE and KEYHELP.COM for the DOSBox tests")

bootpad_read_sources(DOS_TEST_SUPPORT ${BOOTPAD_DOS_ROOT}/tests/dos/support/sources.txt)
add_library(bootpad_dostest STATIC ${DOS_TEST_SUPPORT})
target_include_directories(bootpad_dostest PUBLIC ${BOOTPAD_DOS_ROOT}/src ${BOOTPAD_DOS_ROOT}/tests)
target_compile_definitions(bootpad_dostest PRIVATE BOOTPAD_DOS_DIR="${BOOTPAD_DOS_DIR}")
target_link_libraries(bootpad_dostest PUBLIC GTest::gtest)
bootpad_test_programs(dos ${BOOTPAD_DOS_ROOT}/tests/dos/sources.txt 300)
foreach(name ${BOOTPAD_TEST_PROGRAMS})
  target_link_libraries(${name} PRIVATE bootpad_dostest bootpad_headless GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BOOTPAD_SOURCE_DIR="${BOOTPAD_DOS_ROOT}"
    BOOTPAD_VERSION="${BOOTPAD_VERSION}")
endforeach()

# `make bench-dos`: emulated timings of BOOTPAD.EXE on a 386.
add_executable(bench_dos ${BOOTPAD_DOS_ROOT}/bench/bench_dos.cpp)
target_link_libraries(bench_dos PRIVATE bootpad_dostest)
target_compile_definitions(bench_dos PRIVATE BOOTPAD_SOURCE_DIR="${BOOTPAD_DOS_ROOT}")
