#include "tools/idna/label_rules.h"

#include <algorithm>
#include <cstddef>

#include "tools/idna/unicode_data.h"

namespace idna {
namespace {

constexpr uint8_t kVirama = 9;

Joining joining(char32_t c) { return properties(c).joining; }
Bidi bidi(char32_t c) { return properties(c).bidi; }

bool any_of(Bidi b, std::initializer_list<Bidi> set) {
  return std::find(set.begin(), set.end(), b) != set.end();
}

// U+200C between a joining letter on its left (L or D) and one on its right
// (R or D), with only transparent characters (T) between.
bool joins_across(std::u32string_view label, size_t at) {
  size_t left = at;
  while (left > 0 && joining(label[left - 1]) == Joining::kT) --left;
  if (left == 0 ||
      (joining(label[left - 1]) != Joining::kL && joining(label[left - 1]) != Joining::kD)) {
    return false;
  }
  size_t right = at + 1;
  while (right < label.size() && joining(label[right]) == Joining::kT) ++right;
  return right < label.size() &&
         (joining(label[right]) == Joining::kR || joining(label[right]) == Joining::kD);
}

}  // namespace

bool joiners_allowed(std::u32string_view label) {
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] != 0x200C && label[i] != 0x200D) continue;
    if (i > 0 && properties(label[i - 1]).combining_class == kVirama) continue;
    if (label[i] == 0x200C && joins_across(label, i)) continue;
    return false;
  }
  return true;
}

bool right_to_left(std::u32string_view label) {
  return std::any_of(label.begin(), label.end(), [](char32_t c) {
    return any_of(bidi(c), {Bidi::kR, Bidi::kAL, Bidi::kAN});
  });
}

bool bidi_allowed(std::u32string_view label) {
  if (label.empty()) return true;
  Bidi first = bidi(label[0]);
  if (!any_of(first, {Bidi::kL, Bidi::kR, Bidi::kAL})) return false;  // rule 1
  // The last character that is not a non-spacing mark.
  size_t end = label.size();
  while (end > 0 && bidi(label[end - 1]) == Bidi::kNSM) --end;
  Bidi last = end > 0 ? bidi(label[end - 1]) : Bidi::kOther;
  if (first == Bidi::kL) {
    for (char32_t c : label) {  // rule 5
      if (!any_of(bidi(c), {Bidi::kL, Bidi::kEN, Bidi::kES, Bidi::kCS, Bidi::kET, Bidi::kON,
                            Bidi::kBN, Bidi::kNSM})) {
        return false;
      }
    }
    return any_of(last, {Bidi::kL, Bidi::kEN});  // rule 6
  }
  bool european = false, arabic = false;
  for (char32_t c : label) {  // rule 2
    Bidi b = bidi(c);
    if (!any_of(b, {Bidi::kR, Bidi::kAL, Bidi::kAN, Bidi::kEN, Bidi::kES, Bidi::kCS, Bidi::kET,
                    Bidi::kON, Bidi::kBN, Bidi::kNSM})) {
      return false;
    }
    european |= b == Bidi::kEN;
    arabic |= b == Bidi::kAN;
  }
  return any_of(last, {Bidi::kR, Bidi::kAL, Bidi::kEN, Bidi::kAN})  // rule 3
         && !(european && arabic);                                  // rule 4
}

}  // namespace idna
