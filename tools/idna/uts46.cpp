#include <algorithm>
#include <optional>

#include "text/utf8.h"
#include "tools/idna/idna.h"
#include "tools/idna/label_rules.h"
#include "tools/idna/normalize.h"
#include "tools/idna/punycode.h"
#include "tools/idna/unicode_data.h"

namespace idna {
namespace {

bool is_ascii(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

std::string narrow(std::u32string_view ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) text::utf8::append(c, out);
  return out;
}

// Steps 1 and 2: each code point mapped as the table says, then NFC.
std::u32string map(std::string_view domain, uint32_t& errors) {
  std::u32string mapped;
  while (!domain.empty()) {
    std::optional<text::utf8::Decoded> d = text::utf8::decode(domain);
    char32_t c = d ? d->code_point : 0xFFFD;  // U+FFFD is disallowed
    domain.remove_prefix(d ? d->length : 1);
    Mapping m = mapping(c);
    switch (m.status) {
      case Status::kValid:
        mapped += c;
        break;
      case Status::kMapped:
        mapped += m.to;
        break;
      case Status::kIgnored:
        break;
      case Status::kDisallowed:
        errors |= kDisallowed;
        mapped += c;
        break;
    }
  }
  return nfc(mapped);
}

// The validity criteria, for a label already mapped or decoded.
uint32_t validate(std::u32string_view label) {
  if (label.empty()) return 0;
  uint32_t errors = 0;
  if (nfc(label) != label) errors |= kInvalidAce;
  // Without CheckHyphens a decoded label may not look like an xn-- one.
  if (label.substr(0, 4) == U"xn--") errors |= kInvalidAce;
  if (properties(label[0]).category == Category::kMark) errors |= kLeadingMark;
  if (std::any_of(label.begin(), label.end(),
                  [](char32_t c) { return c == '.' || mapping(c).status != Status::kValid; })) {
    errors |= kDisallowed;
  }
  if (!joiners_allowed(label)) errors |= kContextJ;
  return errors;
}

// Step 4 for an xn-- label: decoded in place when it decodes.
uint32_t convert(std::u32string& label) {
  if (!is_ascii(label)) return kPunycode;
  std::optional<std::u32string> decoded = punycode_decode(narrow(label.substr(4)));
  if (!decoded) return kPunycode;
  if (decoded->empty() || is_ascii(*decoded)) return kInvalidAce;
  label = std::move(*decoded);
  return validate(label);
}

struct Labels {
  std::vector<std::u32string> text;
  std::vector<uint32_t> errors;
  uint32_t all = 0;
};

Labels process(std::string_view domain) {
  Labels out;
  std::u32string mapped = map(domain, out.all);
  for (size_t start = 0;;) {
    size_t dot = mapped.find('.', start);
    out.text.push_back(mapped.substr(start, dot - start));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }
  bool bidi_domain = false;
  for (std::u32string& label : out.text) {
    bool ace = label.substr(0, 4) == U"xn--";
    out.errors.push_back(ace ? convert(label) : validate(label));
    bidi_domain |= right_to_left(label);
  }
  for (size_t i = 0; i < out.text.size(); ++i) {
    if (bidi_domain && !bidi_allowed(out.text[i])) out.errors[i] |= kBidi;
    out.all |= out.errors[i];
  }
  return out;
}

Processed joined(const Labels& labels, bool ascii) {
  Processed out{"", labels.all, labels.errors};
  for (size_t i = 0; i < labels.text.size(); ++i) {
    if (i > 0) out.text += '.';
    const std::u32string& label = labels.text[i];
    out.text += ascii && !is_ascii(label) ? "xn--" + punycode_encode(label) : utf8(label);
  }
  return out;
}

}  // namespace

Processed to_unicode(std::string_view domain) { return joined(process(domain), false); }
Processed to_ascii(std::string_view domain) { return joined(process(domain), true); }

}  // namespace idna
