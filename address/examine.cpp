#include "address/check.h"
#include "address/rules.h"

namespace address {
namespace {

Rule as_is(Rule rule) { return rule; }

}  // namespace

base::Result<Target, Rule> examine(std::string_view content) {
  return rules::examined(content, as_is);
}

}  // namespace address
