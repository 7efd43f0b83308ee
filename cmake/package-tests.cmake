# The packaging tests: the install tree, the man page, the Debian package,
# BOOTPAD.ZIP and the key lists of every manual.  They read what `make deb`
# and `make dos-zip` left in the build folders (`make test` makes both).
# Included by the top CMakeLists.txt after its own tests.
bootpad_test_programs(package ${BOOTPAD_PACKAGE_ROOT}/tests/package/sources.txt 300)
foreach(name ${BOOTPAD_TEST_PROGRAMS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BOOTPAD_SOURCE_DIR="${BOOTPAD_PACKAGE_ROOT}" BOOTPAD_BUILD_DIR="${CMAKE_BINARY_DIR}"
    BOOTPAD_DOS_BUILD="${BOOTPAD_DOS_BUILD}" BOOTPAD_VERSION="${BOOTPAD_VERSION}"
    BOOTPAD_BINARY="$<TARGET_FILE:bootpad>")
  add_dependencies(${name} bootpad manpage)
endforeach()

# Every file the source lists name, for SourceLists.NameEveryFileOnce: the
# lists this build read and the DOS and Windows builds' own.
bootpad_read_sources(dos_sources ${BOOTPAD_PACKAGE_ROOT}/src/platform/dos/sources.txt)
bootpad_read_sources(win_sources ${BOOTPAD_PACKAGE_ROOT}/src/platform/win/sources.txt)
bootpad_read_sources(winfs_sources ${BOOTPAD_PACKAGE_ROOT}/src/platform/win/files.txt)
get_property(listed GLOBAL PROPERTY BOOTPAD_LISTED_SOURCES)
string(REPLACE ";" "\n" listed "${listed}")
file(WRITE ${CMAKE_BINARY_DIR}/listed-sources.txt "${listed}\n")
