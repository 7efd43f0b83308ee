# Installing and packaging: `make install` (cmake --install --strip) and
# `make deb` (CPack).  The man page is written from pkg/bootpad.1.in with the
# one version number.  BOOTPAD.EXE and its manual come from the DOS build in
# build/dos (`make dos`); a build without it installs the host program alone.
include(GNUInstallDirs)

get_filename_component(BOOTPAD_PACKAGE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(BOOTPAD_DOS_BUILD ${BOOTPAD_PACKAGE_ROOT}/build/dos CACHE PATH
  "Folder holding BOOTPAD.EXE and BOOTPAD.TXT for the packages")

set(BOOTPAD_MAINTAINER
  "bootpad maintainers <maintainers@users.noreply.c-seed-eb8a81da.example>")
string(TIMESTAMP BOOTPAD_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP BOOTPAD_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${BOOTPAD_PACKAGE_ROOT}/pkg/bootpad.1.in ${CMAKE_BINARY_DIR}/bootpad.1 @ONLY)
# A Debian package of its own making (no separate Debian revision) carries
# its changelog as changelog.gz.
configure_file(${BOOTPAD_PACKAGE_ROOT}/pkg/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bootpad.1.gz ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n < bootpad.1 > bootpad.1.gz && gzip -9n < changelog > changelog.gz"
  DEPENDS ${CMAKE_BINARY_DIR}/bootpad.1 ${CMAKE_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/bootpad.1.gz
  ${CMAKE_BINARY_DIR}/changelog.gz)

install(TARGETS bootpad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bootpad.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${BOOTPAD_PACKAGE_ROOT}/README.md ${BOOTPAD_PACKAGE_ROOT}/pkg/copyright
  ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${BOOTPAD_PACKAGE_ROOT}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md")
install(FILES ${BOOTPAD_DOS_BUILD}/BOOTPAD.EXE ${BOOTPAD_DOS_BUILD}/BOOTPAD.TXT
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bootpad/dos OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bootpad)
set(CPACK_PACKAGE_VERSION ${BOOTPAD_VERSION})
set(CPACK_PACKAGE_VENDOR "the bootpad developers")
set(CPACK_PACKAGE_CONTACT ${BOOTPAD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "full-screen editor for DOS start-up files kept in a folder")
set(CPACK_PACKAGE_DESCRIPTION
  "bootpad edits CONFIG.SYS, AUTOEXEC.BAT, WIN.INI, SYSTEM.INI and other text
files of a DOS drive kept as a folder (an emulator's C: folder, a mounted
FAT card or disk image, raw or an emulator's qcow2, VDI, VMDK, VHD or
VHDX), in an 80 x 25 terminal, with the keys of the DOS
program.  Every file is snapshotted when first opened, so an edit never
costs a working start-up configuration.  The package also holds the 16-bit
BOOTPAD.EXE for MS-DOS in /usr/share/bootpad/dos.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qemu-nbd opens the emulators' image formats (qcow2, VDI, VMDK, VHD, VHDX).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qemu-utils)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
