# What both musl toolchain files (musl-x86_64.cmake, musl-aarch64.cmake)
# find the same way: musl's headers and static C library for `triple`
# (`what` and `package` name them in the error when they are missing), and
# the compiler's own start-up objects, libgcc and headers. Sets musl_include,
# musl_lib, gcc_version, gcc_crtbeginS_o, gcc_crtendS_o, gcc_libgcc_a,
# gcc_include, musl_startup (what is linked before the program's objects)
# and the libraries linked after them, all by full path: the compiler's own
# search would find glibc's.
macro(musl_runtime triple what package)
  set(musl_include /usr/include/${triple})
  set(musl_lib /usr/lib/${triple})
  if(NOT EXISTS ${musl_lib}/libc.a)
    message(FATAL_ERROR "${what} is missing (${musl_lib}/libc.a): install ${package}")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion OUTPUT_VARIABLE gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  foreach(file crtbeginS.o crtendS.o libgcc.a include)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(MAKE_C_IDENTIFIER "gcc_${file}" name)
    set(${name} ${path})
  endforeach()
  set(musl_startup "${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${gcc_crtbeginS_o}")
  set(CMAKE_CXX_STANDARD_LIBRARIES "${musl_lib}/libc.a ${gcc_libgcc_a} ${gcc_crtendS_o} ${musl_lib}/crtn.o")
endmacro()
