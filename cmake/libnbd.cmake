# libnbd, when its development files are there (Debian libnbd-dev): bootpad
# then opens qcow2, VDI, VMDK, VHD and VHDX images through qemu-nbd.
# Without it the program is built all the same and refuses those formats in
# one line.  Sets BOOTPAD_LIBNBD_FOUND and the target bootpad_libnbd.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(LIBNBD QUIET IMPORTED_TARGET libnbd)
endif()
add_library(bootpad_libnbd INTERFACE)
if(LIBNBD_FOUND)
  set(BOOTPAD_LIBNBD_FOUND TRUE)
  target_compile_definitions(bootpad_libnbd INTERFACE BOOTPAD_LIBNBD)
  target_link_libraries(bootpad_libnbd INTERFACE PkgConfig::LIBNBD)
else()
  set(BOOTPAD_LIBNBD_FOUND FALSE)
  message(STATUS "libnbd not found: qcow2, VDI, VMDK, VHD and VHDX images will be refused")
endif()
