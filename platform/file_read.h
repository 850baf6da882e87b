// Reading a whole file into memory with a bound, shared by every platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform {

// Bytes owned through malloc, so that running out of memory is an answer the
// caller can report instead of the end of the run.
class Bytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }

  // Room for `capacity` bytes, keeping what is held; false when memory is short.
  bool reserve(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }
  char* data() { return data_.get(); }
  void set_size(std::size_t size) { size_ = size; }

 private:
  struct Free {
    void operator()(char* memory) const { std::free(memory); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct FileRead {
  enum class Outcome { read, unreadable, too_large };
  Outcome outcome = Outcome::unreadable;
  Bytes bytes;  // the content, with Outcome::read only
};

// Reads through `read(buffer, room)`, which gives the count of bytes read, 0
// at the end or a negative count on an error. A file whose reported size
// passes `limit` is not read at all; one that turns out longer while being
// read (it grew, or its size was unknown) stops one byte past the limit.
template <typename ReadFunction>
FileRead read_bounded(ReadFunction read, std::uint64_t reported_size, std::size_t limit) {
  FileRead out;
  if (reported_size > limit) {
    out.outcome = FileRead::Outcome::too_large;
    return out;
  }
  std::size_t length = 0;
  // The one byte past the size tells a file that grew from one that did not.
  std::size_t capacity = static_cast<std::size_t>(reported_size) + 1;
  while (true) {
    if (length == out.bytes.capacity()) {
      if (length > limit) {
        out.outcome = FileRead::Outcome::too_large;
        out.bytes = Bytes();
        return out;
      }
      if (!out.bytes.reserve(capacity)) return out;  // unreadable: no room
      capacity = capacity > limit / 2 ? limit + 1 : std::min(capacity * 2 + 4096, limit + 1);
    }
    long long n = read(out.bytes.data() + length, out.bytes.capacity() - length);
    if (n < 0) return out;
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  out.bytes.set_size(length);
  out.outcome = FileRead::Outcome::read;
  return out;
}

}  // namespace platform
