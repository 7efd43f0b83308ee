# The packaging tests: the install tree, the man page, the Debian package,
# BOOTPAD.ZIP and the key lists of every manual.  They read what `make deb`
# and `make dos-zip` left in the build folders (`make test` makes both).
# Included by the top CMakeLists.txt after its own tests.
file(GLOB PACKAGE_TEST_SOURCES CONFIGURE_DEPENDS ${BOOTPAD_PACKAGE_ROOT}/tests/package/test_*.cpp)
foreach(source ${PACKAGE_TEST_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(name package_${name})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BOOTPAD_SOURCE_DIR="${BOOTPAD_PACKAGE_ROOT}" BOOTPAD_BUILD_DIR="${CMAKE_BINARY_DIR}"
    BOOTPAD_DOS_BUILD="${BOOTPAD_DOS_BUILD}" BOOTPAD_VERSION="${BOOTPAD_VERSION}"
    BOOTPAD_BINARY="$<TARGET_FILE:bootpad>")
  add_dependencies(${name} bootpad manpage)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS package)
endforeach()
