#include "base/result.h"

#include <gtest/gtest.h>

namespace {

enum class Fault { none, bad_port };
using base::Result;

TEST(Result, CarriesEitherAValueOrAnError) {
  Result<std::string, Fault> good(std::string("x"));
  EXPECT_FALSE(good.failed());
  EXPECT_EQ(good.value(), "x");
  Result<std::string, Fault> bad(Fault::bad_port);
  EXPECT_TRUE(bad.failed());
  EXPECT_EQ(bad.error(), Fault::bad_port);
}

TEST(SystemError, NamesTheCallBeforeTheSystemsText) {
  base::SystemError error{"CreateProcessW", "Access is denied."};
  EXPECT_EQ(error.described(), "CreateProcessW: Access is denied.");
}

// Reading the side that is not there is a caller's bug: debug builds stop at
// it, release builds give an empty answer instead of undefined behaviour.
TEST(ResultDeathTest, ReadingTheWrongSideStopsDebugBuilds) {
  Result<std::string, Fault> good(std::string("x"));
  Result<std::string, Fault> bad(Fault::bad_port);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(good.error(), Fault::none), "error\\(\\) of a success");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(bad.value(), ""), "value\\(\\) of a failure");
}

}  // namespace
