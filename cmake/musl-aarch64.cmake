# The Linux launcher for every aarch64 Linux: the same static-pie build as
# musl-x86_64.cmake (whose comments say why it is built so), made by Debian's
# cross compiler with musl's arm64 package (musl-dev:arm64, installed beside
# the amd64 one). What differs is only where each part lives, and the page
# size below.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)
set(LAUNCHER_STATIC_LIBC musl)

include(${CMAKE_CURRENT_LIST_DIR}/musl-runtime.cmake)
musl_runtime(aarch64-linux-musl "musl's static C library for aarch64" musl-dev:arm64)

# libstdc++'s headers as the cross compiler installs them, then musl's,
# then the compiler's own; none of glibc's.
set(libstdcxx /usr/aarch64-linux-gnu/include/c++/${gcc_version})
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -isystem ${libstdcxx} -isystem ${libstdcxx}/aarch64-linux-gnu -isystem ${musl_include} -isystem ${gcc_include} -include ${CMAKE_CURRENT_LIST_DIR}/musl/glibc_compat.h -fPIE")
# aarch64 kernels run with 4, 16 (Asahi, the Raspberry Pi 5's) or 64 KiB
# pages (RHEL and its rebuilds), and each refuses a binary whose segments
# are aligned to less than its page: every LOAD segment is aligned to 64 KiB
# (max-page-size, GNU ld's own default for aarch64, said here so that no
# other default decides it). The two settings after it keep that alignment
# from padding the file (by some 13,000 bytes when they are left out).
# With 64 KiB as the common page too, the data segment starts in the file
# right after the code, at an address 64 KiB on. Without RELRO, ld need not
# end the relocated data on a page of its own: RELRO is a loader's promise
# to write-protect that data once relocated, and a static-pie has no
# loader; musl's start-up (rcrt1.o) relocates and never protects it (only
# its malloc and pthread_create call mprotect), so the x86-64 launcher's
# RELRO segment protects nothing either.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static-pie -nostdlib -Wl,-z,max-page-size=65536 -Wl,-z,common-page-size=65536 -Wl,-z,norelro ${musl_startup}")
