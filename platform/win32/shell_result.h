// How ShellExecuteW's result reads, apart from windows.h so that the rule is
// tested on any system.
#pragma once

#include <cstdint>

namespace platform::win32 {

// ShellExecuteW answers with a value above 32 when it opened the file; 32
// and below are its error codes.
constexpr bool shell_opened(std::uintptr_t result) { return result > 32; }

}  // namespace platform::win32
