// UTS #46 processing with the options browsers run for the URL Standard's
// "domain to ASCII" when not strict: nontransitional, CheckBidi and
// CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off.
// It reads only the generated tables (unicode_data.h), so its answer is the
// same on every machine.
//
// The one header that code outside idna/ includes: besides processing, it
// gives the Punycode reading and the table lookups by which a caller names
// what processing refused. The rest of idna/ is its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/idna/punycode.h"
#include "tools/idna/unicode_data.h"

namespace idna {

// What processing found wrong, as flags.
enum Error : uint32_t {
  kDisallowed = 1 << 0,   // a code point the table disallows, or a mapped one in an xn-- label
  kPunycode = 1 << 1,     // an xn-- label that is not ASCII, or not valid Punycode
  kInvalidAce = 1 << 2,   // an xn-- label that decodes to nothing, ASCII, or text not in NFC
  kLeadingMark = 1 << 3,  // a label that starts with a combining mark
  kContextJ = 1 << 4,     // a joiner where RFC 5892 allows none
  kBidi = 1 << 5,         // a label of a right-to-left domain that breaks RFC 5893
};

struct Processed {
  std::string text;  // UTF-8
  uint32_t errors = 0;
  // Each label's errors, the labels split where processing splits them:
  // at full stops once mapped.
  std::vector<uint32_t> label_errors;
};

// `domain` is UTF-8. to_unicode gives the labels decoded, to_ascii each
// non-ASCII label as xn-- and Punycode.
Processed to_unicode(std::string_view domain);
Processed to_ascii(std::string_view domain);

}  // namespace idna
