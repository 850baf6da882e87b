#include "platform/win32/shell_result.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellResult, AboveThirtyTwoIsSuccess) {
  const std::pair<std::uintptr_t, bool> cases[] = {
      {0, false}, {2, false}, {31, false}, {32, false}, {33, true}, {42, true}, {UINTPTR_MAX, true},
  };
  for (auto [result, opened] : cases) {
    SCOPED_TRACE(result);
    EXPECT_EQ(platform::win32::shell_opened(result), opened);
  }
}

}  // namespace
