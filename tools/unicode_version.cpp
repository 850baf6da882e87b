#include "tools/unicode_version.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <utility>

#include "text/utf8.h"
#include "tools/host_text.h"
#include "tools/icu_idna.h"
#include "tools/idna_rules.h"

namespace browser_host {
namespace {

// "15.0" for Unicode 15.0.0.
std::string version_text(const UVersionInfo version) {
  std::string out = std::to_string(version[0]) + "." + std::to_string(version[1]);
  if (version[2] != 0) out += "." + std::to_string(version[2]);
  return out;
}

std::string icu_unicode() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return version_text(version);
}

}  // namespace

bool assigned_by_oldest(char32_t c) {
  auto value = static_cast<UChar32>(c);
  if (u_charType(value) == U_UNASSIGNED) return false;
  UVersionInfo age;
  u_charAge(value, age);
  return age[0] < kOldestUnicode[0] || (age[0] == kOldestUnicode[0] && age[1] <= kOldestUnicode[1]);
}

namespace {

// The first forbidden code point in the compatibility decomposition (NFKC)
// of `c`, and whether that decomposition holds more than it. Unicode never
// changes an assigned character's decomposition (Normalization Stability),
// and UTS #46 derives its table from it: such a character is never valid as
// it stands, and is either mapped through its decomposition, which keeps the
// forbidden code point, or disallowed.
std::optional<std::pair<char32_t, bool>> forbidden_in_decomposition(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
  UChar in[2];
  int32_t in_length = 0;
  U16_APPEND_UNSAFE(in, in_length, static_cast<UChar32>(c));
  UChar out[32];  // no character decomposes into more than 18 code units
  int32_t length = U_SUCCESS(status) ? unorm2_normalize(nfkc, in, in_length, out, 32, &status) : 0;
  if (U_FAILURE(status)) return std::nullopt;
  for (int32_t i = 0; i < length; ++i) {
    if (out[i] < 0x80 && forbidden_in_domain(out[i]))
      return std::pair{char32_t{out[i]}, length > 1};
  }
  return std::nullopt;
}

}  // namespace

// Beside ASCII, only what Unicode's stability policies fix counts: the sets of controls,
// private-use characters and noncharacters never change, nor does a decomposition.
std::optional<std::string> lasting_fault(char32_t c) {
  auto value = static_cast<UChar32>(c);
  if (c < 0x80) {
    if (!forbidden_in_domain(c)) return std::nullopt;
    return c == ' ' ? "a space" : "the forbidden character " + describe(c);
  }
  if (u_hasBinaryProperty(value, UCHAR_NONCHARACTER_CODE_POINT))
    return describe(c) + ", a noncharacter";
  if (u_charType(value) == U_CONTROL_CHAR) return describe(c) + ", a control character";
  if (u_charType(value) == U_PRIVATE_USE_CHAR) return describe(c) + ", a private-use character";
  // What a decoder puts for bytes it cannot read: UTS #46 disallows it in
  // every version, since its processing writes it for an error.
  if (c == 0xFFFD) return describe(c) + ", the replacement character, which IDNA never allows";
  if (!assigned_by_oldest(c)) return std::nullopt;
  std::optional<std::pair<char32_t, bool>> forbidden = forbidden_in_decomposition(c);
  if (!forbidden) return std::nullopt;
  if (u_isUWhiteSpace(value)) return describe(c) + ", a white-space character";
  std::string as =
      forbidden->first == ' ' ? "a space" : "the forbidden character " + describe(forbidden->first);
  return describe(c) + ", which browsers read as " + (forbidden->second ? "text holding " : "") +
         as;
}

namespace {

// Whether this ICU's IDNA table disallows `c`.
bool disallowed_here(char32_t c) {
  return to_unicode(text::utf8::encode(c)).errors & (UIDNA_ERROR_DISALLOWED | kNotRun);
}

// The characters that the IDNA table of Unicode 15.0 disallows and that of
// 16.0 allows. Where this ICU is the older, a host holding one is judged as
// the newer judges it, so that both give one verdict.
struct Allowed {
  char32_t first, last;
  Since16 as;
};
constexpr Allowed kAllowedSince15[] = {
    {0x04C0, 0x04C0, Since16::kMapped},    {0x10A0, 0x10C5, Since16::kMapped},
    {0x115F, 0x1160, Since16::kIgnored},   {0x17B4, 0x17B5, Since16::kIgnored},
    {0x1806, 0x1806, Since16::kValid},     {0x180E, 0x180E, Since16::kIgnored},
    {0x2061, 0x2063, Since16::kIgnored},   {0x206A, 0x206F, Since16::kIgnored},
    {0x2132, 0x2132, Since16::kMapped},    {0x2183, 0x2183, Since16::kMapped},
    {0x3164, 0x3164, Since16::kIgnored},   {0xFFA0, 0xFFA0, Since16::kIgnored},
    {0x1D173, 0x1D17A, Since16::kIgnored}, {0x2F868, 0x2F868, Since16::kMapped},
    {0x2F874, 0x2F874, Since16::kMapped},  {0x2F91F, 0x2F91F, Since16::kMapped},
    {0x2F95F, 0x2F95F, Since16::kMapped},  {0x2F9BF, 0x2F9BF, Since16::kMapped},
};

}  // namespace

std::optional<Since16> allowed_since_15(char32_t c) {
  for (const Allowed& a : kAllowedSince15) {
    if (c >= a.first && c <= a.last) return a.as;
  }
  return std::nullopt;
}

std::optional<std::string> unsure_because(char32_t c) {
  if (c < 0x80 || lasting_fault(c)) return std::nullopt;
  auto value = static_cast<UChar32>(c);
  if (u_charType(value) == U_UNASSIGNED) {
    return describe(c) + ", which Unicode " + icu_unicode() +
           " (this ICU's) does not assign: browsers on it refuse the address, those on a newer "
           "Unicode may open it";
  }
  if (!assigned_by_oldest(c)) {
    UVersionInfo age;
    u_charAge(value, age);
    return named(c) + ", new in Unicode " + version_text(age) +
           ": browsers on an older Unicode refuse the address";
  }
  if (disallowed_here(c) && allowed_since_15(c)) {
    return named(c) + ", which the IDNA table of Unicode " + icu_unicode() +
           " (this ICU's) disallows and that of Unicode 16.0 allows: browsers on the older "
           "refuse the address, those on the newer open it";
  }
  if (disallowed_here(c)) {
    return named(c) + ", which the IDNA table of Unicode " + icu_unicode() +
           " (this ICU's) disallows: browsers on it refuse the address, those on a newer Unicode "
           "may open it";
  }
  return std::nullopt;
}

bool is_mark(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK; }
std::string_view stand_in(char32_t c) {
  if (is_mark(c)) return "\u0300";
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT:
      return "a";
    case U_RIGHT_TO_LEFT:
      return "\u05D0";
    case U_RIGHT_TO_LEFT_ARABIC:
      return "\u0628";
    case U_EUROPEAN_NUMBER:
      return "1";
    case U_ARABIC_NUMBER:
      return "\u0660";
    default:  // a neutral, allowed in a label of either direction but not at its ends
      return "+";
  }
}

}  // namespace browser_host
