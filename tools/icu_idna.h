// ICU's UTS #46 processing with the options browsers use (idna_rules.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace browser_host {

// Not an ICU flag: ICU could not run at all.
inline constexpr uint32_t kNotRun = 0x80000000;

struct Processed {
  std::string text;
  uint32_t errors = 0;  // the UIDNA_ERROR_ flags that count, or kNotRun
};

// Whether ICU's UTS #46 processing opened at all.
bool icu_idna_runs();

Processed to_ascii(std::string_view domain);
Processed to_unicode(std::string_view domain);
Processed label_to_unicode(std::string_view label);

}  // namespace browser_host
