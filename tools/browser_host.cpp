#include "tools/browser_host.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"

namespace browser_host {
namespace {

using base::Failure;

using text::hex_value;
using text::is_digit;
using text::is_hex;

bool forbidden_in_domain(char32_t c) {
  return c <= 0x20 || c == 0x7F ||
         std::u32string_view(U"#%/:<>?@[\\]^|").find(c) != std::u32string_view::npos;
}

// A part of a dotted IPv4 address: decimal, 0x-prefixed hex or 0-prefixed
// octal. Values past 2^32 are held at 2^32 + 1, big enough to fail.
std::optional<uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == 'x') {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : s) {
    if (!is_hex(static_cast<unsigned char>(c))) return std::nullopt;
    int digit = hex_value(static_cast<unsigned char>(c));
    if (static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min<uint64_t>(value * radix + static_cast<unsigned>(digit), (1ULL << 32) + 1);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (size_t dot; (dot = s.find('.')) != std::string_view::npos; s.remove_prefix(dot + 1)) {
    parts.push_back(s.substr(0, dot));
  }
  parts.push_back(s);
  return parts;
}

// Browsers read a host as an IPv4 address when its last label (before one
// trailing dot) is a number.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

base::Result<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  std::string why = "the host ends in a number, so browsers read it as an IPv4 address, but ";
  if (parts.size() > 4) return Failure{why + "it has more than four parts"};
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<uint64_t> n = ipv4_number(part);
    if (part.empty()) return Failure{why + "it has an empty part"};
    if (!n) {
      return Failure{why + "'" + std::string(part) + "' is not a decimal, octal or hex number"};
    }
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Failure{why + "a part before the last is over 255"};
  }
  uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return Failure{why + "its last part is too big"};
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// The IPv6 parser browsers run inside the brackets, step by step.
std::optional<std::array<uint16_t, 8>> ipv6_pieces(std::string_view s) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0, p = 0;
  std::optional<size_t> compress;
  auto at = [&](size_t i) -> unsigned char {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < s.size()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < s.size() && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
      p -= length;
      int seen = 0;
      while (p < s.size()) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (at(p) != '.' || seen >= 4) return std::nullopt;
          ++p;
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          unsigned digit = at(p) - '0';
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p == s.size()) return std::nullopt;
    } else if (p < s.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    size_t swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps) {
      std::swap(address[piece], address[*compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hex, the first longest run of two or more zero pieces as "::".
std::string write_ipv6(const std::array<uint16_t, 8>& pieces) {
  size_t best = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned v = pieces[i]; v != 0 || piece.empty(); v >>= 4)
      piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i < 7) out += ':';
  }
  return out + "]";
}

// The URL Standard's "domain to ASCII" when not strict, as browsers run it:
// nontransitional processing, CheckBidi and CheckJoiners, no STD3 rules.
constexpr uint32_t kOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                              UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
// What that step leaves unchecked: lengths (VerifyDnsLength is false) and
// hyphens (CheckHyphens is false).
constexpr uint32_t kUnchecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
// Not an ICU flag: ICU could not run at all.
constexpr uint32_t kNotRun = 0x80000000;

const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(kOptions, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

struct Processed {
  std::string text;
  uint32_t errors = 0;  // the UIDNA_ERROR_ flags that count
};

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
    out.errors = info.errors & ~kUnchecked;
    return out;
  }
}

Processed to_ascii(std::string_view domain) { return process(uidna_nameToASCII_UTF8, domain); }
Processed to_unicode(std::string_view domain) { return process(uidna_nameToUnicodeUTF8, domain); }

// A code point, and the UTF-8 bytes that hold it.
struct Point {
  char32_t value;
  std::string_view bytes;
};

// Strict UTF-8: browsers decode malformed bytes to U+FFFD, which no host may
// hold, so a failure here is theirs too.
std::optional<std::vector<Point>> code_points(std::string_view text) {
  std::vector<Point> out;
  for (int32_t i = 0, length = static_cast<int32_t>(text.size()); i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return std::nullopt;
    out.push_back({static_cast<char32_t>(c), text.substr(start, static_cast<size_t>(i - start))});
  }
  return out;
}

// The code points of `text`, which is known to be valid UTF-8.
std::vector<Point> points(std::string_view text) {
  return code_points(text).value_or(std::vector<Point>{});
}

// "U+00A0", or "'a'" for printable ASCII.
std::string describe(char32_t c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  return "U+" + digits;
}

// "U+04C0 CYRILLIC LETTER PALOCHKA", or just "U+04C0" when this ICU knows
// no name for it.
std::string named(char32_t c) {
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof name))
    return describe(c);
  return describe(c) + " " + std::string(name, static_cast<size_t>(length));
}

// " (after percent-decoding %C2%A0)" when `bytes` were escaped in `host`.
std::string written_note(std::string_view host, std::string_view bytes) {
  if (host.find(bytes) != std::string_view::npos) return "";
  std::string escaped;
  for (unsigned char b : bytes) text::percent::append_escape(b, escaped);
  return " (after percent-decoding " + escaped + ")";
}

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

// Unicode 15.0, that of ICU 72 (Debian 12), the oldest ICU this tool is built
// with (CMakeLists.txt asks for no older). What Unicode had assigned by then
// every such ICU reads alike, as far as the stability policies below reach;
// a character assigned later, one of them knows and another does not.
constexpr uint8_t kOldestUnicode[] = {15, 0};

bool assigned_by_oldest(char32_t c) {
  auto value = static_cast<UChar32>(c);
  if (u_charType(value) == U_UNASSIGNED) return false;
  UVersionInfo age;
  u_charAge(value, age);
  return age[0] < kOldestUnicode[0] || (age[0] == kOldestUnicode[0] && age[1] <= kOldestUnicode[1]);
}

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

// Why every browser refuses the code point `c` wherever it stands, whatever
// its Unicode version, if they do. Beside ASCII, only what Unicode's
// stability policies fix counts: the sets of controls, private-use
// characters and noncharacters never change, nor does a decomposition.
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
  if (!assigned_by_oldest(c)) return std::nullopt;
  std::optional<std::pair<char32_t, bool>> forbidden = forbidden_in_decomposition(c);
  if (!forbidden) return std::nullopt;
  if (u_isUWhiteSpace(value)) return describe(c) + ", a white-space character";
  std::string as =
      forbidden->first == ' ' ? "a space" : "the forbidden character " + describe(forbidden->first);
  return describe(c) + ", which browsers read as " + (forbidden->second ? "text holding " : "") +
         as;
}

// Whether this ICU's IDNA table disallows `c`.
bool disallowed_here(char32_t c) {
  return to_unicode(text::utf8::encode(c)).errors & (UIDNA_ERROR_DISALLOWED | kNotRun);
}

// The characters that the IDNA table of Unicode 15.0 disallows and that of
// 16.0 allows, and how: as they are, mapped to a letter like them, or
// ignored. Where this ICU is the older, a host holding one is judged as the
// newer judges it, so that both give one verdict.
enum class Since16 { kValid, kMapped, kIgnored };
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

const Allowed* allowed_since_15(char32_t c) {
  for (const Allowed& a : kAllowedSince15) {
    if (c >= a.first && c <= a.last) return &a;
  }
  return nullptr;
}

// Why browsers of different Unicode versions may judge `c` differently, as
// the end of a clause about it, if they may.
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

// The labels of `domain` as UTS #46 splits them, before mapping.
std::vector<std::string_view> labels(std::string_view domain) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (const Point& p : points(domain)) {
    if (p.value == '.' || p.value == 0x3002 || p.value == 0xFF0E || p.value == 0xFF61) {
      size_t at = static_cast<size_t>(p.bytes.data() - domain.data());
      out.push_back(domain.substr(start, at - start));
      start = at + p.bytes.size();
    }
  }
  out.push_back(domain.substr(start));
  return out;
}

bool is_mark(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK; }
bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

bool is_ace(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label.substr(2, 2) == "--";
}

// RFC 3492's decoding of the part of an xn-- label after the prefix.
std::optional<std::u32string> punycode(std::string_view encoded) {
  constexpr uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [&](uint64_t delta, uint64_t count, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / count;
    uint64_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  std::u32string out;
  if (size_t dash = encoded.rfind('-'); dash != std::string_view::npos) {
    for (char c : encoded.substr(0, dash))
      out += static_cast<char32_t>(static_cast<unsigned char>(c));
    encoded.remove_prefix(dash + 1);
  }
  uint64_t n = 128, bias = 72, i = 0;
  for (size_t p = 0; p < encoded.size();) {
    uint64_t old = i, w = 1;
    for (uint64_t k = kBase;; k += kBase) {
      if (p == encoded.size()) return std::nullopt;
      char c = encoded[p++];
      uint64_t digit = c >= '0' && c <= '9' ? static_cast<uint64_t>(c - '0' + 26)
                       : (c | 0x20) >= 'a' && (c | 0x20) <= 'z'
                           ? static_cast<uint64_t>((c | 0x20) - 'a')
                           : kBase;
      if (digit >= kBase) return std::nullopt;
      i += digit * w;
      uint64_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (i > 0xFFFFFFFF) return std::nullopt;
      if (digit < t) break;
      w *= kBase - t;
      if (w > 0xFFFFFFFF) return std::nullopt;
    }
    bias = adapt(i - old, out.size() + 1, old == 0);
    n += i / (out.size() + 1);
    i %= out.size() + 1;
    if (n > 0x10FFFF) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// Why UTS #46 refuses a label on its own. `checked` is what is processed,
// `shown` the label as written, which the reason quotes (they differ where
// a character of uncertain status stands in for another).
std::optional<std::string> label_fault(std::string_view checked, std::string_view shown) {
  uint32_t errors = process(uidna_labelToUnicodeUTF8, checked).errors & ~UIDNA_ERROR_BIDI;
  if (errors == 0) return std::nullopt;
  std::string quoted = "the label '" + std::string(shown) + "'";
  std::vector<Point> written = points(shown);
  if (is_ace(shown)) {
    if (std::any_of(written.begin(), written.end(), [](const Point& p) { return p.value >= 0x80; }))
      return quoted + " starts with xn-- but is not ASCII";
    if (errors & UIDNA_ERROR_PUNYCODE) return quoted + " is not valid Punycode";
    return quoted +
           " decodes to text that IDNA would not write so: ASCII alone, or characters "
           "a label may not hold as they are";
  }
  if (errors & UIDNA_ERROR_LEADING_COMBINING_MARK) {
    auto mark = std::find_if(written.begin(), written.end(),
                             [](const Point& p) { return is_mark(p.value); });
    return "a label starts with the combining mark " +
           describe(mark == written.end() ? 0 : mark->value);
  }
  if (errors & UIDNA_ERROR_CONTEXTJ) {
    auto joiner = std::find_if(written.begin(), written.end(),
                               [](const Point& p) { return is_joiner(p.value); });
    return "the joiner " + describe(joiner == written.end() ? 0x200D : joiner->value) +
           " follows no virama and does not stand between letters that join";
  }
  return quoted + " breaks Unicode's IDNA rules";
}

// Why browsers refuse `checked`, a domain whose labels are written in
// `shown`, when ICU's processing of it gave `errors`.
std::string domain_fault(std::string_view checked, std::string_view shown, uint32_t errors) {
  if (errors & kNotRun) return "ICU's IDNA processing could not run on the host";
  std::vector<std::string_view> checked_labels = labels(checked), shown_labels = labels(shown);
  for (size_t i = 0; i < checked_labels.size(); ++i) {
    std::string_view quoted = i < shown_labels.size() ? shown_labels[i] : checked_labels[i];
    if (std::optional<std::string> fault = label_fault(checked_labels[i], quoted)) return *fault;
  }
  if (errors & UIDNA_ERROR_BIDI) {
    return "the host breaks the rules for right-to-left text in domain names (RFC 5893), which "
           "browsers check";
  }
  return "Unicode's IDNA processing refuses the host";
}

// A character that every Unicode's IDNA table takes as it is, of the same
// kind as `c` for the rules that look at more than one character: whether a
// label starts with a combining mark, and the direction of its text.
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

// Whether the domain a browser may see once it knows `unsure` characters is
// one it opens: the host's other characters and UTS #46's rules decide.
bool opens(std::string_view domain) {
  Processed ascii = to_ascii(domain);
  return ascii.errors == 0 && !ascii.text.empty() &&
         std::none_of(ascii.text.begin(), ascii.text.end(),
                      [](char c) { return forbidden_in_domain(static_cast<unsigned char>(c)); });
}

}  // namespace

base::Result<Host> parse(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return Failure{"the host opens a bracket it does not close"};
    std::string_view inside = host.substr(1, host.size() - 2);
    if (!inside.empty() && (inside[0] | 0x20) == 'v') {
      return Failure{"browsers do not open IPvFuture addresses such as [" + std::string(inside) +
                     "]"};
    }
    std::optional<std::array<uint16_t, 8>> pieces = ipv6_pieces(inside);
    if (!pieces)
      return Failure{"[" + std::string(inside) + "] is not an IPv6 address browsers accept"};
    return Host{write_ipv6(*pieces), {}};
  }
  std::string domain = text::percent::decode(host);
  std::optional<std::vector<Point>> written = code_points(domain);
  if (!written) return Failure{"the host is not valid UTF-8 after percent-decoding"};
  for (const Point& p : *written) {
    if (std::optional<std::string> fault = lasting_fault(p.value))
      return Failure{"the host holds " + *fault + written_note(host, p.bytes)};
  }
  // Chrome and Edge take a host that is ASCII as it stands, xn-- labels
  // included, without IDNA; the URL Standard does the same for one without
  // xn-- labels. Any other host goes through IDNA whole.
  bool plain =
      std::all_of(written->begin(), written->end(), [](const Point& p) { return p.value < 0x80; });
  if (!plain && uts46() == nullptr)
    return Failure{"ICU's IDNA processing could not run on the host"};

  // Characters whose status depends on the Unicode version, as written or
  // inside an xn-- label; such a label as a whole is unsure.
  std::vector<Unsure> unsure;
  std::set<char32_t> unsure_points;
  auto note = [&](char32_t c, std::string clause) {
    if (unsure_points.insert(c).second) unsure.push_back({c, std::move(clause)});
  };
  std::vector<std::string_view> domain_labels = labels(domain);
  std::vector<bool> unsure_label(domain_labels.size());
  if (!plain) {
    for (const Point& p : *written) {
      if (std::optional<std::string> why = unsure_because(p.value))
        note(p.value, "the host holds " + *why + written_note(host, p.bytes));
    }
    for (size_t i = 0; i < domain_labels.size(); ++i) {
      std::string_view label = domain_labels[i];
      bool ascii = std::all_of(label.begin(), label.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (!ascii || !is_ace(label) || process(uidna_labelToUnicodeUTF8, label).errors == 0)
        continue;
      std::string quoted = "the label '" + std::string(label) + "' decodes to ";
      for (char32_t c : punycode(label.substr(4)).value_or(U"")) {
        if (std::optional<std::string> fault = lasting_fault(c)) return Failure{quoted + *fault};
        // A label that the newer table maps or drops has no Punycode form.
        const Allowed* known = allowed_since_15(c);
        if (known && known->as != Since16::kValid) continue;
        if (std::optional<std::string> why = unsure_because(c)) {
          note(c, quoted + *why);
          unsure_label[i] = true;
        }
      }
    }
  }
  if (!unsure.empty()) {
    // Taken if the host opens once a newer table takes each such character
    // as one of its kind, or ignores it (as far as it is known which);
    // refused if it fails either way.
    std::string as_kind, ignored;
    for (size_t i = 0; i < domain_labels.size(); ++i) {
      if (i > 0) {
        as_kind += '.';
        ignored += '.';
      }
      if (unsure_label[i]) {
        as_kind += 'a';
        ignored += 'a';
        continue;
      }
      for (const Point& p : points(domain_labels[i])) {
        const Allowed* known = allowed_since_15(p.value);
        if (!unsure_points.contains(p.value)) {
          as_kind += p.bytes;
          ignored += p.bytes;
        } else {
          bool dropped = known && known->as == Since16::kIgnored;
          as_kind += dropped ? std::string_view() : stand_in(p.value);
          ignored += known && !dropped ? stand_in(p.value) : std::string_view();
        }
      }
    }
    if (opens(as_kind) || opens(ignored)) return Host{domain, std::move(unsure)};
    Processed fails = to_ascii(as_kind);
    if (fails.errors == 0 && fails.text.empty())
      return Failure{"the host is empty once ignorable characters are dropped"};
    return Failure{domain_fault(as_kind, domain, fails.errors)};
  }

  Processed ascii = plain ? Processed{domain, 0} : to_ascii(domain);
  if (plain) {
    std::transform(domain.begin(), domain.end(), ascii.text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  }
  if (ascii.errors != 0) return Failure{domain_fault(domain, domain, ascii.errors)};
  if (ascii.text.empty()) return Failure{"the host is empty once ignorable characters are dropped"};
  auto forbidden = std::find_if(ascii.text.begin(), ascii.text.end(), [](char c) {
    return forbidden_in_domain(static_cast<unsigned char>(c));
  });
  if (forbidden != ascii.text.end()) {
    return Failure{"browsers read the host as text holding the forbidden character " +
                   describe(static_cast<unsigned char>(*forbidden))};
  }
  if (ends_in_number(ascii.text)) {
    base::Result<std::string> address = parse_ipv4(ascii.text);
    if (address.failed()) return Failure{address.failure_text()};
    return Host{std::move(address).value(), {}};
  }
  return Host{ascii.text, {}};
}

}  // namespace browser_host
