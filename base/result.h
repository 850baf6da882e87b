// A result that carries either a value or the one text to show the user.
#pragma once

#include <cassert>
#include <string>
#include <utility>

namespace base {

struct Failure {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

  bool failed() const { return failed_; }

  // Reading the wrong side is a bug in the caller: debug builds stop there,
  // release builds give an empty value or text rather than undefined behaviour.
  const std::string& failure_text() const {
    assert(failed() && "failure_text() of a success");
    return failure_.text;
  }
  const T& value() const& {
    assert(!failed() && "value() of a failure");
    return value_;
  }
  // The value moved out, for a caller that is done with the result.
  T&& value() && {
    assert(!failed() && "value() of a failure");
    return std::move(value_);
  }

 private:
  T value_{};
  bool failed_ = false;
  Failure failure_;
};

// What an operation that gives nothing back answers when it succeeds.
struct Done {};
using Status = Result<Done>;

}  // namespace base
