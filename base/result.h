// A value, or the error that came instead. An error says what went wrong as
// a value its caller can test (an enum, or the call that failed); any text
// for a person is made from it where it is shown, never compared.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace base {

template <typename T, typename E>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<T, E>, "a value and an error of one type cannot be told apart");

 public:
  Result(T value) : value_(std::move(value)) {}
  Result(E error) : failed_(true), error_(std::move(error)) {}

  bool failed() const { return failed_; }

  // Reading the wrong side is a bug in the caller: debug builds stop there,
  // release builds give an empty value or error rather than undefined
  // behaviour.
  const E& error() const {
    assert(failed() && "error() of a success");
    return error_;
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
  E error_{};
};

// What an operation that gives nothing back answers when it succeeds.
struct Done {};
template <typename E>
using Status = Result<Done, E>;

// What the operating system said when a call failed: which call, for the
// trace, and the system's own text for it, which is also what a player is
// shown when nothing else can be said.
struct SystemError {
  std::string_view call;  // "CreateProcessW", "posix_spawn", ...: always a literal
  std::string text;

  // "CreateProcessW: The system cannot find the file specified."
  std::string described() const { return std::string(call) + ": " + text; }
};

}  // namespace base
