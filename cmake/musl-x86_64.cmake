# The Linux launcher for every x86-64 Linux: g++ with musl's C library
# (Debian's musl-dev) in place of glibc, linked fully static and
# position-independent (static-pie). The binary needs no program interpreter
# and no library of the system it runs on, so old glibc, musl and systems
# without /lib64's loader all start it, and it keeps address-space
# randomisation. Only the C library is linked: libstdc++'s library never is,
# so a feature that needs it fails to link instead of pulling in its
# exception machinery.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
# What the project reads to build the launcher alone, without the operator's
# tools and tests, which use the host's C library.
set(LAUNCHER_STATIC_LIBC musl)

include(${CMAKE_CURRENT_LIST_DIR}/musl-runtime.cmake)
musl_runtime(x86_64-linux-musl "musl's static C library" musl-dev)

# libstdc++'s headers, then musl's C headers, then the compiler's own
# (stddef.h, stdarg.h); none of glibc's. glibc_compat.h fills in the two
# glibc names libstdc++'s configuration headers use.
set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -isystem /usr/include/c++/${gcc_version} -isystem /usr/include/x86_64-linux-gnu/c++/${gcc_version} -isystem ${musl_include} -isystem ${gcc_include} -include ${CMAKE_CURRENT_LIST_DIR}/musl/glibc_compat.h -fPIE")
# Start-up objects before the program's, the C library and libgcc after it
# (musl_runtime's CMAKE_CXX_STANDARD_LIBRARIES).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie -nostdlib ${musl_startup}")
