// Any bytes as the address file's content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/check.h"
#include "base/identity.h"
#include "fuzz/check.h"
#include "tools/check_address/refusal.h"

namespace {

constexpr std::string_view kQuery = "?" LAUNCHER_QUERY;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  base::Result<address::Target, address::Fault> target = address::check(content);
  base::Result<address::Target, address::Rule> examined = address::examine(content);
  FUZZ_CHECK(examined.failed() == target.failed());
  if (target.failed()) {
    // A content is never a missing file: that is the reading's answer alone.
    FUZZ_CHECK(target.error() != address::Fault::missing_file);
    // The operator is told of the rule behind the player's notice, in one
    // line, and offered only an address the launcher takes.
    FUZZ_CHECK(address::fault_of(examined.error()) == target.error());
    std::string reason = check_address::reason(content, examined.error());
    FUZZ_CHECK(!reason.empty() && reason.find('\n') == std::string::npos);
    if (std::optional<std::string> better = check_address::suggestion(content, examined.error()))
      FUZZ_CHECK(!address::check(*better).failed());
    return 0;
  }
  FUZZ_CHECK(examined.value().url == target.value().url);
  std::string_view text = target.value().url;
  for (char c : text) FUZZ_CHECK(c > 0x20 && c < 0x7F);  // printable ASCII only
  FUZZ_CHECK(text.starts_with("http://") || text.starts_with("https://"));
  FUZZ_CHECK(text.ends_with(std::string("/") + std::string(kQuery)));

  // The server root it names, written back into the file, names it again.
  std::string_view root = text.substr(0, text.size() - kQuery.size());
  base::Result<address::Target, address::Fault> again = address::check(root);
  FUZZ_CHECK(!again.failed());
  FUZZ_CHECK(again.value().url == text);
  return 0;
}
