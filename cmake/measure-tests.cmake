# The measuring runs as tests of their own: the fault injection through the
# real binary (label fault), the SIGKILL crash trials, more kill points of
# the kill harness than cmake/crash.cmake's sample and the next start after
# a kill on every kind of drive (crash), and a bounded
# libFuzzer run of the editor, image and key targets (fuzz, built with clang
# by fuzz/run.sh).  Each spreads over
# its own workers, so each runs alone; any lost original fails it.
# Included by the top CMakeLists.txt for the plain (not sanitized) build.
set(BOOTPAD_CRASH_TRIALS 300 CACHE STRING "Crash trials per drive kind")
set(BOOTPAD_CRASH_SEED 1 CACHE STRING "Seed of the crash trials")
set(BOOTPAD_CRASH_FORMAT_TRIALS 100 CACHE STRING "Crash trials on a qcow2 image served by qemu-nbd")
set(BOOTPAD_KILL_POINTS 20 CACHE STRING "Kill points per case of the kill harness (0: every call)")
set(BOOTPAD_FUZZ_SECONDS 60 CACHE STRING "Seconds of fuzzing in the tests")
set(BOOTPAD_FUZZ_JOBS 4 CACHE STRING "Fuzzing processes in the tests")

set(fault ${CMAKE_SOURCE_DIR}/tests/fault/fault_run.py)
set(crash ${CMAKE_SOURCE_DIR}/tests/crash/crash_run.py)
add_test(NAME FaultRun.Folder COMMAND python3 ${fault} $<TARGET_FILE:bootpad-fault>
  --report ${CMAKE_BINARY_DIR}/fault-cases.txt)
add_test(NAME FaultRun.Image COMMAND python3 ${fault} $<TARGET_FILE:bootpad-fault>
  --image --report ${CMAKE_BINARY_DIR}/fault-cases-image.txt)
set_tests_properties(FaultRun.Folder FaultRun.Image PROPERTIES LABELS fault)
add_test(NAME CrashTrials.Folder COMMAND python3 ${crash} $<TARGET_FILE:bootpad>
  --trials ${BOOTPAD_CRASH_TRIALS} --seed ${BOOTPAD_CRASH_SEED})
add_test(NAME CrashTrials.Image COMMAND python3 ${crash} $<TARGET_FILE:bootpad>
  --image --trials ${BOOTPAD_CRASH_TRIALS} --seed ${BOOTPAD_CRASH_SEED})
add_test(NAME CrashTrials.Qcow2 COMMAND python3 ${crash} $<TARGET_FILE:bootpad>
  --format qcow2 --trials ${BOOTPAD_CRASH_FORMAT_TRIALS} --seed ${BOOTPAD_CRASH_SEED})
add_test(NAME KillBeforeEveryCall.MoreKillPoints
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/crash/kill_run.py $<TARGET_FILE:bootpad>
    $<TARGET_FILE:killshim> --per-case ${BOOTPAD_KILL_POINTS} --seed ${BOOTPAD_CRASH_SEED})
add_test(NAME KillBeforeEveryCall.NextStartOnEveryDrive
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/crash/recover_run.py $<TARGET_FILE:bootpad>
    $<TARGET_FILE:killshim> --per-case 2 --seed ${BOOTPAD_CRASH_SEED})
set_tests_properties(CrashTrials.Folder CrashTrials.Image CrashTrials.Qcow2 KillBeforeEveryCall.MoreKillPoints
  KillBeforeEveryCall.NextStartOnEveryDrive PROPERTIES LABELS crash)
add_test(NAME Fuzz.EditorImageAndKeys COMMAND sh ${CMAKE_SOURCE_DIR}/fuzz/run.sh
  ${BOOTPAD_FUZZ_SECONDS} ${CMAKE_BINARY_DIR}/fuzz-test ${BOOTPAD_FUZZ_JOBS})
set_tests_properties(Fuzz.EditorImageAndKeys PROPERTIES LABELS fuzz)
set_tests_properties(FaultRun.Folder FaultRun.Image CrashTrials.Folder CrashTrials.Image CrashTrials.Qcow2
  KillBeforeEveryCall.MoreKillPoints KillBeforeEveryCall.NextStartOnEveryDrive Fuzz.EditorImageAndKeys
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 1800)
