// An independent reading of how CommandLineToArgvW splits a command line,
// to check the launcher's quoting against: argv[0] ends at its closing quote
// (or at white space) with no escapes; after it, 2n backslashes and a quote
// give n backslashes and toggle quoting, 2n+1 backslashes and a quote give n
// backslashes and a literal quote, "" inside quotes is a literal quote, and
// backslashes before anything else are literal.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

std::vector<std::string> split_like_windows(const std::string& line);

}  // namespace testing_support
