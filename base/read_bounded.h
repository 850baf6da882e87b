// Reading a whole file into memory with a bound: never more than one byte
// past the limit is held, and a source that lies about its size cannot feed
// the run forever. Shared by every platform's read_file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/file_read.h"

namespace base {

// At most this much is asked of the system in one read: a count that fits
// every system's read call, and no size a caller must cut down itself.
inline constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// Reads through `read(buffer, room)`, which gives the count of bytes read, 0
// at the end or a negative count on an error; `room` is never above
// kReadChunk. A file whose reported size passes `limit` is not read at all;
// one that turns out longer while being read (it grew, or its size was
// unknown) stops one byte past the limit.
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
    char* free_space = out.bytes.data() + length;
    std::size_t room = out.bytes.capacity() - length;
    long long n = read(free_space, room < kReadChunk ? room : kReadChunk);
    if (n < 0) return out;
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  out.bytes.set_size(length);
  out.outcome = FileRead::Outcome::read;
  return out;
}

}  // namespace base
