// A result that carries either a value or the one text to show the user.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

struct Failure {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool failed() const { return failure_.has_value(); }
  // Only meaningful when failed().
  const std::string& failure_text() const { return failure_->text; }
  // Empty when failed().
  const T& value() const { return value_; }

 private:
  T value_{};
  std::optional<Failure> failure_;
};

}  // namespace platform
