#include "tools/browser_host.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"

namespace browser_host {
namespace {

using platform::Failure;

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

platform::Result<std::string> parse_ipv4(std::string_view domain) {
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

std::string utf8(char32_t c) {
  std::string out;
  text::utf8::append(c, out);
  return out;
}

// A code point this ICU's Unicode does not assign yet: a browser on a newer
// Unicode may take it, so it is never a reason to refuse.
bool newer_than_icu(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED &&
         !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_NONCHARACTER_CODE_POINT);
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

// " (after percent-decoding %C2%A0)" when `bytes` were escaped in `host`.
std::string written_note(std::string_view host, std::string_view bytes) {
  if (host.find(bytes) != std::string_view::npos) return "";
  std::string escaped;
  for (unsigned char b : bytes) text::percent::append_escape(b, escaped);
  return " (after percent-decoding " + escaped + ")";
}

std::string kind_of(char32_t c) {
  auto value = static_cast<UChar32>(c);
  if (u_charType(value) == U_CONTROL_CHAR) return "a control character";
  if (u_isUWhiteSpace(value)) return "a white-space character";
  if (u_charType(value) == U_PRIVATE_USE_CHAR) return "a private-use character";
  if (u_hasBinaryProperty(value, UCHAR_NONCHARACTER_CODE_POINT)) return "a noncharacter";
  if (u_charType(value) == U_FORMAT_CHAR) return "an invisible format control";
  if (c == 0xFFFC || c == 0xFFFD) return "a replacement character";
  return "a character that Unicode's IDNA table disallows";
}

// Why browsers refuse the code point `c` wherever it stands, if they do.
std::optional<std::string> character_fault(char32_t c) {
  if (c < 0x80) {
    if (!forbidden_in_domain(c)) return std::nullopt;
    return c == ' ' ? "a space" : "the forbidden character " + describe(c);
  }
  if (newer_than_icu(c)) return std::nullopt;
  Processed alone = to_unicode(utf8(c));
  auto forbidden = std::find_if(alone.text.begin(), alone.text.end(), [](char b) {
    return forbidden_in_domain(static_cast<unsigned char>(b));
  });
  if (forbidden != alone.text.end() && !u_isUWhiteSpace(static_cast<UChar32>(c))) {
    std::string as =
        *forbidden == ' ' ? "a space" : "the forbidden character " + describe(*forbidden);
    return describe(c) + ", which browsers read as " +
           (alone.text.size() > 1 ? "text holding " : "") + as;
  }
  if (forbidden != alone.text.end() || (alone.errors & (UIDNA_ERROR_DISALLOWED | kNotRun)))
    return describe(c) + ", " + kind_of(c);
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

// Why UTS #46 refuses `label` on its own, when no code point of it is a
// reason wherever it stands. ICU writes a refused label as U+FFFD, so the
// reason quotes the label as written.
std::optional<std::string> label_fault(std::string_view label) {
  uint32_t errors = process(uidna_labelToUnicodeUTF8, label).errors & ~UIDNA_ERROR_BIDI;
  if (errors == 0) return std::nullopt;
  std::string shown = "the label '" + std::string(label) + "'";
  std::vector<Point> written = points(label);
  if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
      label.substr(2, 2) == "--") {
    if (std::any_of(written.begin(), written.end(), [](const Point& p) { return p.value >= 0x80; }))
      return shown + " starts with xn-- but is not ASCII";
    if (errors & UIDNA_ERROR_PUNYCODE) return shown + " is not valid Punycode";
    return shown +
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
  return shown + " breaks Unicode's IDNA rules";
}

// Why browsers refuse `domain` (valid UTF-8, decoded from `host`).
std::string domain_fault(std::string_view host, std::string_view domain, uint32_t errors) {
  for (const Point& p : points(domain)) {
    if (std::optional<std::string> fault = character_fault(p.value))
      return "the host holds " + *fault + written_note(host, p.bytes);
  }
  if (errors & kNotRun) return "ICU's IDNA processing could not run on the host";
  for (std::string_view label : labels(domain)) {
    if (std::optional<std::string> fault = label_fault(label)) return *fault;
  }
  if (errors & UIDNA_ERROR_BIDI) {
    return "the host breaks the rules for right-to-left text in domain names (RFC 5893), which "
           "browsers check";
  }
  return "Unicode's IDNA processing refuses the host";
}

// Whether `domain`, refused by this ICU, holds a code point of a newer
// Unicode that explains the refusal: with each such code point taken as a
// plain letter, only rules that depend on what that code point really is
// (its direction, how it joins) may still fail.
bool refused_for_newer_unicode(std::string_view domain) {
  std::string mapped = to_unicode(domain).text;
  std::string stand_in;
  bool newer = false;
  for (const Point& p : points(mapped)) {
    newer = newer || newer_than_icu(p.value);
    stand_in += newer_than_icu(p.value) ? std::string("a") : std::string(p.bytes);
  }
  return newer && (to_ascii(stand_in).errors & ~(UIDNA_ERROR_BIDI | UIDNA_ERROR_CONTEXTJ)) == 0;
}

}  // namespace

platform::Result<std::string> parse(std::string_view host) {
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
    return write_ipv6(*pieces);
  }
  std::string domain = text::percent::decode(host);
  std::optional<std::vector<Point>> written = code_points(domain);
  if (!written) return Failure{"the host is not valid UTF-8 after percent-decoding"};
  // Chrome and Edge take a host that is ASCII as it stands, xn-- labels
  // included, without IDNA; the URL Standard does the same for one without
  // xn-- labels. Any other host goes through IDNA whole.
  bool plain =
      std::all_of(written->begin(), written->end(), [](const Point& p) { return p.value < 0x80; });
  Processed ascii = plain ? Processed{domain, 0} : to_ascii(domain);
  if (plain) {
    std::transform(domain.begin(), domain.end(), ascii.text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  }
  if (ascii.errors != 0) {
    if (refused_for_newer_unicode(domain)) return to_unicode(domain).text;
    return Failure{domain_fault(host, domain, ascii.errors)};
  }
  if (ascii.text.empty()) return Failure{"the host is empty once ignorable characters are dropped"};
  if (std::any_of(ascii.text.begin(), ascii.text.end(),
                  [](char c) { return forbidden_in_domain(static_cast<unsigned char>(c)); })) {
    return Failure{domain_fault(host, domain, 0)};
  }
  if (ends_in_number(ascii.text)) return parse_ipv4(ascii.text);
  return ascii.text;
}

}  // namespace browser_host
