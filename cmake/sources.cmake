# Source lists: a .txt file names a library's .cpp files, one a line (lines
# starting with # are comments), relative to the folder the list is in.  The
# CMake builds and fuzz/run.sh read the same lists, so a file goes into a
# library by being named in exactly one of them.
#   bootpad_read_sources(VARIABLE LIST): VARIABLE gets the absolute paths
#   bootpad_host_library(NAME LIST): an object library of host code
function(bootpad_read_sources variable list)
  get_filename_component(list ${list} ABSOLUTE)
  get_filename_component(folder ${list} DIRECTORY)
  file(STRINGS ${list} names REGEX "^[^#]")
  set(sources)
  foreach(name ${names})
    string(STRIP "${name}" name)
    if(name)
      list(APPEND sources ${folder}/${name})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

function(bootpad_host_library name list)
  bootpad_read_sources(sources ${list})
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${BOOTPAD_TOP}/src)
  target_compile_options(${name} PRIVATE ${BOOTPAD_WARNINGS})
endfunction()
