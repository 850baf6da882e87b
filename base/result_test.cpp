#include "base/result.h"

#include <gtest/gtest.h>

namespace {

using base::Failure;
using base::Result;

TEST(Result, CarriesEitherAValueOrAFailure) {
  Result<std::string> good(std::string("x"));
  EXPECT_FALSE(good.failed());
  EXPECT_EQ(good.value(), "x");
  Result<std::string> bad(Failure{"Nieprawidlowy port"});
  EXPECT_TRUE(bad.failed());
  EXPECT_EQ(bad.failure_text(), "Nieprawidlowy port");
}

// Reading the side that is not there is a caller's bug: debug builds stop at
// it, release builds give an empty answer instead of undefined behaviour.
TEST(ResultDeathTest, ReadingTheWrongSideStopsDebugBuilds) {
  Result<std::string> good(std::string("x"));
  Result<std::string> bad(Failure{"Nieprawidlowy port"});
  EXPECT_DEBUG_DEATH(EXPECT_EQ(good.failure_text(), ""), "failure_text\\(\\) of a success");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(bad.value(), ""), "value\\(\\) of a failure");
}

}  // namespace
