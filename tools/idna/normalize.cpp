#include "tools/idna/normalize.h"

#include <cstddef>

#include "tools/idna/unicode_data.h"

namespace idna {
namespace {

// Hangul syllables compose and decompose by arithmetic (Unicode 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

uint8_t combining_class(char32_t c) { return properties(c).combining_class; }

void decompose(char32_t c, std::u32string& out) {
  if (c >= kSBase && c < kSBase + kSCount) {
    char32_t index = c - kSBase;
    out += kLBase + index / kNCount;
    out += kVBase + index % kNCount / kTCount;
    if (index % kTCount != 0) out += kTBase + index % kTCount;
    return;
  }
  std::u32string_view parts = decomposition(c);
  if (parts.empty()) {
    out += c;
  } else {
    out += parts;
  }
}

// Canonical ordering: each run of non-starters sorted by combining class,
// stably.
void reorder(std::u32string& text) {
  for (size_t i = 1; i < text.size(); ++i) {
    for (size_t j = i; j > 0; --j) {
      uint8_t before = combining_class(text[j - 1]), here = combining_class(text[j]);
      if (here == 0 || before <= here) break;
      std::swap(text[j - 1], text[j]);
    }
  }
}

char32_t compose(char32_t first, char32_t second) {
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase &&
      second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + second - kVBase) * kTCount;
  }
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 &&
      second > kTBase && second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  return composition(first, second);
}

}  // namespace

std::u32string nfc(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : text) decompose(c, out);
  reorder(out);
  if (out.empty()) return out;
  // Canonical composition: a character joins the last starter unless a
  // character between them of the same or no combining class blocks it.
  size_t starter = 0, kept = 1;
  int last_class = combining_class(out[0]) == 0 ? 0 : 256;
  for (size_t i = 1; i < out.size(); ++i) {
    char32_t c = out[i];
    int here = combining_class(c);
    char32_t composed = last_class < 256 ? compose(out[starter], c) : 0;
    if (composed != 0 && (last_class < here || (last_class == 0 && kept == starter + 1))) {
      out[starter] = composed;
      continue;
    }
    if (here == 0) starter = kept;
    last_class = here;
    out[kept++] = c;
  }
  out.resize(kept);
  return out;
}

}  // namespace idna
