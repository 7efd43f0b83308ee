# The kill harness (tests/crash/kill_run.py) and its preload shim, which
# kills bootpad before a chosen file-changing system call.  Test-only;
# nothing shipped links the shim.  Not in the sanitizer build: its runtime
# must come first in a process, before any preloaded library.
if(BOOTPAD_SANITIZE)
  return()
endif()
add_library(killshim SHARED tests/crash/killshim.cpp)
target_compile_options(killshim PRIVATE ${BOOTPAD_WARNINGS} -U_FORTIFY_SOURCE)
target_link_libraries(killshim PRIVATE dl)
set_target_properties(killshim PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# A sample of the kill points, with a fixed seed: four per case, the first
# and last call among them (a full sweep is kill_run.py --all).
add_test(NAME KillBeforeEveryCall.SampledKillPoints
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/crash/kill_run.py
    $<TARGET_FILE:bootpad> $<TARGET_FILE:killshim> --per-case 4 --seed 1 --workers 2)
set_tests_properties(KillBeforeEveryCall.SampledKillPoints PROPERTIES LABELS crash TIMEOUT 600)
