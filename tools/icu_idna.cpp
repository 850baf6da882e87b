#include "tools/icu_idna.h"

#include <unicode/uidna.h>

#include "tools/idna_rules.h"

namespace browser_host {
namespace {

const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(kUts46Options, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                            UErrorCode*);

Processed process(Convert convert, std::string_view utf8) {
  Processed out;
  out.text.resize(utf8.size() + 16);
  for (;;) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        uts46() == nullptr
            ? 0
            : convert(uts46(), utf8.data(), static_cast<int32_t>(utf8.size()), out.text.data(),
                      static_cast<int32_t>(out.text.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.text.resize(static_cast<size_t>(length));
      continue;
    }
    if (uts46() == nullptr || U_FAILURE(status)) return {"", kNotRun};
    out.text.resize(static_cast<size_t>(length));
    out.errors = info.errors & ~kUts46Unchecked;
    return out;
  }
}

}  // namespace

bool icu_idna_runs() { return uts46() != nullptr; }

Processed to_ascii(std::string_view domain) { return process(uidna_nameToASCII_UTF8, domain); }
Processed to_unicode(std::string_view domain) { return process(uidna_nameToUnicodeUTF8, domain); }
Processed label_to_unicode(std::string_view label) {
  return process(uidna_labelToUnicodeUTF8, label);
}

}  // namespace browser_host
