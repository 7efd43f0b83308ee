# The core source list and the warning set, read from the two text files
# beside this one so that the host, DOS and fuzz builds share them.
#   BOOTPAD_CORE_SOURCES: absolute paths of the core's .cpp files
#   BOOTPAD_WARNINGS: the warning flags
get_filename_component(BOOTPAD_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/core-sources.txt _core_patterns REGEX "^[^#]")
set(_core_globs)
foreach(_pattern ${_core_patterns})
  list(APPEND _core_globs ${BOOTPAD_TOP}/${_pattern})
endforeach()
file(GLOB BOOTPAD_CORE_SOURCES CONFIGURE_DEPENDS ${_core_globs})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/warnings.txt BOOTPAD_WARNINGS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/core-sources.txt ${CMAKE_CURRENT_LIST_DIR}/warnings.txt)
