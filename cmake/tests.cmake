# bootpad_test_programs(FOLDER LIST TIMEOUT): a GoogleTest program for each
# file of the folder's source list, named after the folder and the file
# without its test_ and folder prefixes (tests/e2e/test_e2e_commit.cpp:
# e2e_commit), its tests labelled FOLDER and given TIMEOUT seconds each.
# BOOTPAD_TEST_PROGRAMS gets the programs' names, for the folder's links.
function(bootpad_test_programs folder list timeout)
  bootpad_read_sources(sources ${list})
  set(names)
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "^test_(${folder}_)?" "" stem ${stem})
    set(name ${folder}_${stem})
    add_executable(${name} ${source})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${timeout} LABELS ${folder})
    list(APPEND names ${name})
  endforeach()
  set(BOOTPAD_TEST_PROGRAMS ${names} PARENT_SCOPE)
endfunction()
