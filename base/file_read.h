// A whole file's content as the platform reads it.
#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// Bytes owned through malloc, so that running out of memory is an answer the
// caller can report instead of the end of the run.
class Bytes {
 public:
  Bytes() = default;
  Bytes(Bytes&& other) noexcept { *this = static_cast<Bytes&&>(other); }
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes();

  std::string_view view() const { return {data_, size_}; }

  // Room for `capacity` bytes, keeping what is held; false when memory is short.
  bool reserve(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }
  char* data() { return data_; }
  void set_size(std::size_t size) { size_ = size; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct FileRead {
  enum class Outcome { read, unreadable, too_large };
  Outcome outcome = Outcome::unreadable;
  Bytes bytes;  // the content, with Outcome::read only
};

}  // namespace base
