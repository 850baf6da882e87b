#include "platform/file_read.h"

namespace platform {

bool Bytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  void* grown = std::realloc(data_.get(), capacity);
  if (!grown) return false;
  data_.release();
  data_.reset(static_cast<char*>(grown));
  capacity_ = capacity;
  return true;
}

}  // namespace platform
