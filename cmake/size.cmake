# Included from the top CMakeLists.txt, for the shipped launchers.

# What makes a shipped launcher small. Nothing in it catches an exception:
# one would end the run through std::terminate. So it is built without
# exceptions or RTTI, optimised for size (-O3 doubles it, for a run whose own
# work takes microseconds), and each function in its own section for the
# linker to drop. IPA-SRA would give each object file its own private clone
# of std::string's helpers (nine of one in launcher.exe); without it they are
# shared, and the exe's code is 1.3 KB smaller.
function(launcher_size_flags)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -ffunction-sections
                           -fdata-sections $<$<NOT:$<CONFIG:Debug>>:-Os -fno-ipa-sra>)
  endforeach()
endfunction()

# The C++ runtime trimmed for `target` (platform/runtime/): its throw helpers
# (and the verbose terminate handler) abort at once, and operator new is our
# own (allocation.cpp). That keeps the runtime's exception machinery, COW
# strings and demangler (with the printf it needs) out of a static binary,
# where they were three quarters of its weight. MinGW's ld takes --defsym;
# GNU ld on Linux keeps libstdc++'s own helpers unless they are defined
# (throw_helpers_gnu_ld.cpp).
function(launcher_trimmed_runtime target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/runtime/allocation.cpp)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    foreach(symbol
        _ZN9__gnu_cxx27__verbose_terminate_handlerEv
        _ZSt16__throw_bad_castv _ZSt17__throw_bad_allocv _ZSt18__throw_bad_typeidv
        _ZSt19__throw_logic_errorPKc _ZSt19__throw_range_errorPKc _ZSt20__throw_domain_errorPKc
        _ZSt20__throw_length_errorPKc _ZSt20__throw_out_of_rangePKc _ZSt21__throw_bad_exceptionv
        _ZSt21__throw_runtime_errorPKc _ZSt22__throw_overflow_errorPKc _ZSt23__throw_underflow_errorPKc
        _ZSt24__throw_invalid_argumentPKc _ZSt24__throw_out_of_range_fmtPKcz _ZSt28__throw_bad_array_new_lengthv)
      target_link_options(${target} PRIVATE "LINKER:--defsym,${symbol}=abort")
    endforeach()
  else()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/runtime/throw_helpers_gnu_ld.cpp)
  endif()
endfunction()
