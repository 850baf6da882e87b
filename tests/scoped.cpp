#include "tests/scoped.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace testing_support {

ScopedTempDir::ScopedTempDir(std::string_view prefix) {
  std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "_XXXXXX";
  if (!mkdtemp(name.data())) {
    // Nothing a test could check would mean anything without its folder.
    std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", name.c_str(),
                 std::strerror(errno));
    std::abort();
  }
  path_ = name;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedVariable::ScopedVariable(const char* name, const std::optional<std::string>& value)
    : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  value ? setenv(name, value->c_str(), 1) : unsetenv(name);
}

ScopedVariable::~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

}  // namespace testing_support
