# The preload shim of the kill harness (tests/crash/kill_run.py): it kills
# bootpad before a chosen file-changing system call.  Test-only; nothing
# shipped links it.
add_library(killshim SHARED tests/crash/killshim.cpp)
target_compile_options(killshim PRIVATE ${BOOTPAD_WARNINGS} -U_FORTIFY_SOURCE)
target_link_libraries(killshim PRIVATE dl)
set_target_properties(killshim PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
