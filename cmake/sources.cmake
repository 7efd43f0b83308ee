# Source lists: a .txt file names a library's (or a test folder's) .cpp
# files, one a line (lines starting with # are comments), relative to the
# folder the list is in.  The CMake builds and fuzz/run.sh read the same
# lists, so a file goes into a library by being named in exactly one of
# them (SourceLists.NameEveryFileOnce, a packaging test, checks that).
#   bootpad_read_sources(VARIABLE LIST [BASE FOLDER]): VARIABLE gets the
#     absolute paths, the names taken relative to FOLDER if given
#   bootpad_host_library(NAME LIST): an object library of host code
get_filename_component(BOOTPAD_TOP ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(bootpad_read_sources variable list)
  cmake_parse_arguments(READ "" "BASE" "" ${ARGN})
  get_filename_component(list ${list} ABSOLUTE)
  get_filename_component(folder ${list} DIRECTORY)
  if(READ_BASE)
    set(folder ${READ_BASE})
  endif()
  file(STRINGS ${list} names REGEX "^[^#]")
  set(sources)
  foreach(name ${names})
    string(STRIP "${name}" name)
    if(name)
      list(APPEND sources ${folder}/${name})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set_property(GLOBAL APPEND PROPERTY BOOTPAD_LISTED_SOURCES ${sources})
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

function(bootpad_host_library name list)
  bootpad_read_sources(sources ${list})
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${BOOTPAD_TOP}/src)
endfunction()
