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

# The C++ runtime's throw helpers and its verbose terminate handler, by
# their linker names: the one list of them. Each aborts at once in a trimmed
# runtime. The launchers' own code calls the first six (the containers' and
# std::string's); launcher.exe also links libstdc++'s library, whose own code
# calls the rest, and the Linux launcher never does. A helper that nothing
# calls costs nothing: --gc-sections drops its definition, and a --defsym of
# it is never read.
set(LAUNCHER_THROW_HELPERS
    _ZSt17__throw_bad_allocv
    _ZSt28__throw_bad_array_new_lengthv
    _ZSt20__throw_length_errorPKc
    _ZSt19__throw_logic_errorPKc
    _ZSt20__throw_out_of_rangePKc
    _ZSt24__throw_out_of_range_fmtPKcz
    _ZN9__gnu_cxx27__verbose_terminate_handlerEv
    _ZSt16__throw_bad_castv
    _ZSt18__throw_bad_typeidv
    _ZSt19__throw_range_errorPKc
    _ZSt20__throw_domain_errorPKc
    _ZSt21__throw_bad_exceptionv
    _ZSt21__throw_runtime_errorPKc
    _ZSt22__throw_overflow_errorPKc
    _ZSt23__throw_underflow_errorPKc
    _ZSt24__throw_invalid_argumentPKc)

# platform/runtime/, found from here: a small project of the tests includes
# this file too (cmake/musl_toolchain_test.py).
get_filename_component(launcher_runtime ${CMAKE_CURRENT_LIST_DIR}/../platform/runtime ABSOLUTE)

# The C++ runtime trimmed for `target` (platform/runtime/): the throw helpers
# above abort at once, and operator new is our own (allocation.cpp). That
# keeps the runtime's exception machinery, COW strings and demangler (with
# the printf it needs) out of a static binary, where they were three
# quarters of its weight. MinGW's ld takes each helper as --defsym to abort;
# GNU ld on Linux keeps libstdc++'s own helpers unless they are defined, so
# throw_helpers_gnu_ld.cpp defines them from the list, written into the build
# as throw_helpers.inc.
function(launcher_trimmed_runtime target)
  target_sources(${target} PRIVATE ${launcher_runtime}/allocation.cpp)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    foreach(symbol ${LAUNCHER_THROW_HELPERS})
      target_link_options(${target} PRIVATE "LINKER:--defsym,${symbol}=abort")
    endforeach()
  else()
    set(helpers "")
    set(index 0)
    foreach(symbol ${LAUNCHER_THROW_HELPERS})
      string(APPEND helpers "LAUNCHER_THROW_HELPER(${index}, ${symbol})\n")
      math(EXPR index "${index} + 1")
    endforeach()
    set(list_folder ${CMAKE_CURRENT_BINARY_DIR}/throw_helpers)
    file(CONFIGURE OUTPUT ${list_folder}/throw_helpers.inc CONTENT "${helpers}")
    target_sources(${target} PRIVATE ${launcher_runtime}/throw_helpers_gnu_ld.cpp)
    set_source_files_properties(${launcher_runtime}/throw_helpers_gnu_ld.cpp PROPERTIES INCLUDE_DIRECTORIES
                                ${list_folder})
  endif()
endfunction()
