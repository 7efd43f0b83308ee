# The 16-bit DOS target: the host g++ emitting real-mode code (-m16) for a
# 386, freestanding, linked by GNU ld with bootpad's own MZ linker script.
# No DOS compiler is needed; nothing here touches the host build.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -march=i386 keeps SSE and later instructions out; -msoft-float keeps x87
# ones out too (a 386 may have no 387; the runtime has the helpers);
# -fno-pic keeps data addresses absolute, as the separate data segment needs.
set(BOOTPAD_DOS_FLAGS "-m16 -march=i386 -mtune=i386 -msoft-float -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics -fno-use-cxa-atexit -mpreferred-stack-boundary=2 -Os")
set(CMAKE_CXX_FLAGS_INIT "${BOOTPAD_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386 -fno-pic")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -nostartfiles -static -no-pie -Wl,--build-id=none")
