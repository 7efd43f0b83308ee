# The core source list and the warning set, read from the two text files
# beside this one so that the host, DOS and fuzz builds share them.
#   BOOTPAD_CORE_SOURCES: absolute paths of the core's .cpp files
#   BOOTPAD_WARNINGS: the warning flags
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
bootpad_read_sources(BOOTPAD_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/core-sources.txt
  BASE ${BOOTPAD_TOP})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/warnings.txt BOOTPAD_WARNINGS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/warnings.txt)
