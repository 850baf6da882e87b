#include "tools/idna_subset.h"

#include <cstdint>
#include <optional>

#include "platform/utf16.h"

namespace browser_host {
namespace {

enum class Status { kValid, kMapped, kIgnored, kRefused };

struct Entry {
  Status status = Status::kValid;
  std::u32string mapping;
  std::string_view why;  // for kRefused
};

struct Range {
  char32_t first, last;
};

template <size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

constexpr Range kWhiteSpace[] = {{0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200A},
                                 {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                                 {0x3000, 0x3000}};
// Each maps to a space followed by a combining mark.
constexpr Range kSpacingAccents[] = {
    {0x00A8, 0x00A8}, {0x00AF, 0x00AF}, {0x00B4, 0x00B4}, {0x00B8, 0x00B8}, {0x02D8, 0x02DD},
    {0x037A, 0x037A}, {0x0384, 0x0385}, {0x1FBD, 0x1FBD}, {0x1FBF, 0x1FC1}, {0x1FCD, 0x1FCF},
    {0x1FDD, 0x1FDF}, {0x1FED, 0x1FEE}, {0x1FFD, 0x1FFE}, {0x2017, 0x2017}, {0x203E, 0x203E},
    {0x309B, 0x309C}, {0xFE49, 0xFE4C}, {0xFFE3, 0xFFE3}};
constexpr Range kFormatControls[] = {{0x180E, 0x180E}, {0x200E, 0x200F}, {0x202A, 0x202E},
                                     {0x2061, 0x2063}, {0x2065, 0x206F}, {0xFFF9, 0xFFFB}};
// Dot leaders and numbers with a full stop: they would add a label separator.
constexpr Range kDotted[] = {
    {0x2024, 0x2026}, {0x2488, 0x249B}, {0xFE19, 0xFE19}, {0xFE30, 0xFE30}, {0xFE52, 0xFE52}};
constexpr Range kIgnored[] = {{0x00AD, 0x00AD},   {0x034F, 0x034F},  {0x180B, 0x180D},
                              {0x180F, 0x180F},   {0x200B, 0x200B},  {0x2060, 0x2060},
                              {0x2064, 0x2064},   {0xFE00, 0xFE0F},  {0xFEFF, 0xFEFF},
                              {0x1BCA0, 0x1BCA3}, {0xE0100, 0xE01EF}};
constexpr Range kCombiningMarks[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};

// Small and vertical presentation forms of ASCII punctuation.
struct Fold {
  char32_t from;
  char to;
};
constexpr Fold kPresentationForms[] = {
    {0xFE10, ','},  {0xFE13, ':'}, {0xFE14, ';'}, {0xFE15, '!'}, {0xFE16, '?'}, {0xFE47, '['},
    {0xFE48, ']'},  {0xFE50, ','}, {0xFE54, ';'}, {0xFE55, ':'}, {0xFE56, '?'}, {0xFE57, '!'},
    {0xFE59, '('},  {0xFE5A, ')'}, {0xFE5B, '{'}, {0xFE5C, '}'}, {0xFE5F, '#'}, {0xFE60, '&'},
    {0xFE61, '*'},  {0xFE62, '+'}, {0xFE63, '-'}, {0xFE64, '<'}, {0xFE65, '>'}, {0xFE66, '='},
    {0xFE68, '\\'}, {0xFE69, '$'}, {0xFE6A, '%'}, {0xFE6B, '@'}};

Entry mapped(std::u32string to) { return {Status::kMapped, std::move(to), {}}; }
Entry mapped(char32_t to) { return mapped(std::u32string(1, to)); }
Entry refused(std::string_view why) { return {Status::kRefused, {}, why}; }

std::u32string number(unsigned n) {
  std::u32string out;
  if (n >= 10) out += static_cast<char32_t>('0' + n / 10);
  out += static_cast<char32_t>('0' + n % 10);
  return out;
}

Entry classify(char32_t c) {
  if (c >= 'A' && c <= 'Z') return mapped(c | 0x20);
  if (c < 0x80) return {};
  if (c <= 0x9F) return refused("a control character");
  if (in(kWhiteSpace, c)) return refused("a white-space character");
  if (in(kSpacingAccents, c)) return refused("a spacing accent, which becomes a space");
  if (in(kFormatControls, c)) return refused("an invisible direction or format control");
  if (in(kDotted, c)) return refused("a character holding a full stop");
  if (c == 0xFFFC || c == 0xFFFD) return refused("a replacement character");
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return refused("a private-use character");
  if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return refused("a noncharacter");
  if (in(kIgnored, c)) return {Status::kIgnored, {}, {}};
  if (c >= 0xFF01 && c <= 0xFF5E) {
    char32_t ascii = c - 0xFEE0;
    return mapped(ascii >= 'A' && ascii <= 'Z' ? ascii | 0x20 : ascii);
  }
  if (c == 0x3002 || c == 0xFF61) return mapped('.');
  for (const Fold& f : kPresentationForms) {
    if (f.from == c) return mapped(static_cast<char32_t>(f.to));
  }
  // Digits in other dresses, which can make a last label a number.
  if (c == 0x00B9) return mapped('1');
  if (c == 0x00B2 || c == 0x00B3) return mapped(c - 0x00B2 + '2');
  if (c == 0x2070 || (c >= 0x2074 && c <= 0x2079)) return mapped(c - 0x2070 + '0');
  if (c >= 0x2080 && c <= 0x2089) return mapped(c - 0x2080 + '0');
  if (c >= 0x2460 && c <= 0x2473) return mapped(number(c - 0x2460 + 1));
  if (c == 0x24EA) return mapped('0');
  if (c >= 0x3251 && c <= 0x325F) return mapped(number(c - 0x3251 + 21));
  if (c >= 0x32B1 && c <= 0x32BF) return mapped(number(c - 0x32B1 + 36));
  if (c >= 0x1D7CE && c <= 0x1D7FF) return mapped((c - 0x1D7CE) % 10 + '0');
  // Letterlike symbols holding a slash.
  if (c == 0x2100) return mapped(U"a/c");
  if (c == 0x2101) return mapped(U"a/s");
  if (c == 0x2105) return mapped(U"c/o");
  if (c == 0x2106) return mapped(U"c/u");
  // Upper case in the Latin-1, Greek and Cyrillic blocks: only decoded
  // Punycode needs to know them, as it must hold no mapped character.
  if (c == 0x0345) return mapped(0x03B9);  // a combining mark that becomes iota
  if (c == 0x00AA) return mapped('a');
  if (c == 0x00BA) return mapped('o');
  if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return mapped(c + 0x20);
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return mapped(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) return mapped(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return mapped(c + 0x50);
  return {};
}

// RFC 3492's decoder, on the part of a label after "xn--".
std::optional<std::u32string> punycode_decode(const std::u32string& input) {
  constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  std::u32string output;
  size_t start = 0;
  // A delimiter first ends an empty run of basic code points, as browsers
  // read it.
  if (size_t delimiter = input.rfind('-'); delimiter != std::u32string::npos) {
    output = input.substr(0, delimiter);
    start = delimiter + 1;
  }
  uint32_t n = 128, i = 0, bias = 72;
  auto adapt = [&](uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
      delta /= kBase - kTMin;
      k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  for (size_t in = start; in < input.size();) {
    uint32_t old_i = i, w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (in == input.size()) return std::nullopt;
      char32_t c = input[in++];
      uint32_t digit;
      if (c >= 'a' && c <= 'z') {
        digit = c - 'a';
      } else if (c >= '0' && c <= '9') {
        digit = c - '0' + 26;
      } else {
        return std::nullopt;
      }
      if (digit > (UINT32_MAX - i) / w) return std::nullopt;
      i += digit * w;
      uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (digit < t) break;
      if (w > UINT32_MAX / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    uint32_t points = static_cast<uint32_t>(output.size()) + 1;
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > 0x10FFFF - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n >= 0xD800 && n <= 0xDFFF) return std::nullopt;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

}  // namespace

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) platform::utf16::append_utf8(c, out);
  return out;
}

namespace {

// What certainly fails in a label of code points as they stand after mapping
// (or as decoded from Punycode): a combining mark first, or a joiner that
// follows nothing or an ASCII character, neither of which is a virama or a
// joining letter.
std::optional<std::string> label_fault(const std::u32string& label) {
  if (!label.empty() && in(kCombiningMarks, label[0])) {
    return "a label starts with the combining mark " + describe(label[0]);
  }
  for (size_t i = 0; i < label.size(); ++i) {
    if ((label[i] == 0x200C || label[i] == 0x200D) && (i == 0 || label[i - 1] < 0x80)) {
      return "the joiner " + describe(label[i]) + " does not follow a letter that may join";
    }
  }
  return std::nullopt;
}

std::optional<std::string> punycode_fault(const std::u32string& label) {
  std::string shown = "the label '" + utf8(label) + "'";
  for (char32_t c : label) {
    if (c >= 0x80) return shown + " starts with xn-- but is not ASCII";
  }
  std::optional<std::u32string> decoded = punycode_decode(label.substr(4));
  if (!decoded) return shown + " is not valid Punycode";
  if (decoded->empty()) return shown + " decodes to nothing";
  for (char32_t c : *decoded) {
    if (classify(c).status != Status::kValid) {
      return shown + " decodes to " + describe(c) + ", which a label may not hold as it is";
    }
  }
  if (std::optional<std::string> fault = label_fault(*decoded)) {
    return *fault + " (in " + shown.substr(4) + ")";
  }
  return std::nullopt;
}

}  // namespace

std::string describe(char32_t c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t v = c; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  return "U+" + digits;
}

std::string written_note(std::string_view written) {
  if (written.empty() || written[0] != '%') return "";
  return " (after percent-decoding " + std::string(written) + ")";
}

platform::Result<std::vector<CodePoint>> map_domain(const std::vector<CodePoint>& domain) {
  std::vector<CodePoint> out;
  for (const CodePoint& c : domain) {
    Entry entry = classify(c.value);
    switch (entry.status) {
      case Status::kValid:
        out.push_back(c);
        break;
      case Status::kMapped:
        for (char32_t m : entry.mapping) out.push_back({m, c.written, c.source});
        break;
      case Status::kIgnored:
        break;
      case Status::kRefused:
        return platform::Failure{"the host holds " + describe(c.value) + ", " +
                                 std::string(entry.why) + written_note(c.written)};
    }
  }
  std::u32string label;
  auto check = [&label]() -> std::optional<std::string> {
    if (label.starts_with(U"xn--")) return punycode_fault(label);
    return label_fault(label);
  };
  for (const CodePoint& c : out) {
    if (c.value == '.') {
      if (std::optional<std::string> fault = check()) return platform::Failure{*fault};
      label.clear();
    } else {
      label += c.value;
    }
  }
  if (std::optional<std::string> fault = check()) return platform::Failure{*fault};
  return out;
}

}  // namespace browser_host
