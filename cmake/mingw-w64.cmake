# Windows, 64-bit, from Debian's mingw-w64: bootpad.exe and the tests built
# as Windows console programs, run here under Wine.
#   cmake -S src/platform/win -B build/win   (this file is its default)
# The -posix compilers, not the plain (win32-thread) ones: GCC 12's win32
# thread model has no std::mutex or std::condition_variable, which
# GoogleTest needs, and the program and its tests are better built by one
# compiler.  Linked statically (libstdc++, libgcc and winpthreads too), so
# bootpad.exe is one file that needs nothing beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BOOTPAD_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BOOTPAD_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BOOTPAD_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BOOTPAD_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BOOTPAD_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Wide Win32 calls throughout; nothing of the old ANSI code pages.
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601")
# Programs built here (tests above all) run under Wine when it is there.
find_program(BOOTPAD_WINE NAMES wine wine64)
if(BOOTPAD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BOOTPAD_WINE})
endif()
