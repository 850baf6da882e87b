// Where the app-window browsers are looked for, per OS, as data.
#pragma once

#include <span>
#include <string_view>

#include "base/os.h"

namespace browsers {

struct Place {
  enum class Kind {
    under_variable,  // `path`, relative to the folder an environment variable names
    on_path,         // the program `path`, in each folder of PATH
    fixed,           // the absolute `path` itself
  };
  Kind kind;
  std::string_view path;
  std::string_view variable = {};  // under_variable only
};

// Every place to try, in order of preference: browser by browser, and for
// each browser its places in the order given.
std::span<const Place> places(base::Os os);

}  // namespace browsers
