# SPDX-License-Identifier: MIT
# Builds the DOS programs as 386 real-mode .COM files with the host's g++:
# -m16 code, freestanding, linked by dos/com.ld and turned into flat
# binaries (dos/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(QUORVEL_DOS ON)
# Debian's g++ makes position-independent code unless told not to; -m16's
# own string instructions would use 16-bit SI, DI and CX, so copies and
# fills are loops or the addr32 forms in dos/memory.S.
set(QUORVEL_DOS_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none \
-fno-threadsafe-statics -mstringop-strategy=loop -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -nostdinc -nostdinc++")
set(CMAKE_CXX_FLAGS_INIT "${QUORVEL_DOS_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${QUORVEL_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments -Wl,--gc-sections")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2")
