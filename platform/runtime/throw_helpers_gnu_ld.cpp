// The helpers the standard containers call to throw, for the Linux launcher:
// GNU ld keeps libstdc++'s own (and with them its exception machinery) unless
// they are defined here. launcher.exe gets the same effect from --defsym.
// Both take the helpers from one list (LAUNCHER_THROW_HELPERS in
// cmake/size.cmake), by linker name; each is defined under that name, so its
// signature is written nowhere. Every one only aborts, whatever it is passed.
#include <cstdlib>

#define LAUNCHER_THROW_HELPER(index, symbol)                 \
  [[noreturn]] void throw_helper_##index() __asm__(#symbol); \
  void throw_helper_##index() { std::abort(); }
#include "throw_helpers.inc"
