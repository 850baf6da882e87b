#include "address/check.h"

#include "address/rules.h"

namespace address {

base::Result<Target, Fault> check(std::string_view content) {
  return rules::examined(content, fault_of);
}

}  // namespace address
