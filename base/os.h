// Which system the launcher runs on, for the logic that differs by system.
#pragma once

// GNU dialects of C++ (-std=gnu++20) define `linux` as a macro; the build
// asks for standard C++ (CMAKE_CXX_EXTENSIONS OFF).
#ifdef linux
#error "build as standard C++ (-std=c++20): the GNU dialect defines linux as a macro"
#endif

namespace base {

// Which conventions a system follows: where browsers live, how paths look.
//
// Known when compiling, never asked at run time: each entry point names its
// own system as a template argument of launcher::main, so that a launcher
// links only its own system's browser places and path rules (the linker drops
// the other's), while the tests run the same logic for both on one machine.
// The whole enum exists in every build, so the logic's API is the same in
// the tests' builds and in what ships.
enum class Os { windows, linux };

}  // namespace base
