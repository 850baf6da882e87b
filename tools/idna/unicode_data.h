// The Unicode data that IDNA processing reads, all of the one Unicode
// version whose IDNA table today's Chrome and Edge judge hosts by. It is
// generated into tables.inc (scripts/make-idna-tables), so that a host gets
// the same verdict on every machine, whatever Unicode its libraries know.
#pragma once

#include <cstdint>
#include <string_view>

namespace idna {

// "17.0": the Unicode version of the tables.
std::string_view unicode_version();

// A code point's status in UTS #46's IDNA mapping table, as nontransitional
// processing without STD3 rules reads it: deviations count as valid, and so
// does ASCII that only STD3 rules disallow.
enum class Status : uint8_t { kValid, kMapped, kIgnored, kDisallowed };

struct Mapping {
  Status status;
  std::u32string_view to;  // what a mapped code point becomes
};

Mapping mapping(char32_t c);

// The bidi classes that the rules for right-to-left labels (RFC 5893) tell
// apart; every other class is kOther.
enum class Bidi : uint8_t { kL, kR, kAL, kAN, kEN, kES, kCS, kET, kON, kBN, kNSM, kOther };

// Joining types, for the rule on U+200C ZERO WIDTH NON-JOINER (RFC 5892).
enum class Joining : uint8_t { kU, kD, kR, kL, kT, kC };

// The general categories that matter here: a label may not start with a
// mark, and a reason names the others.
enum class Category : uint8_t { kOther, kMark, kControl, kPrivateUse, kUnassigned };

struct Properties {
  uint8_t combining_class;
  Bidi bidi;
  Joining joining;
  Category category;
};

Properties properties(char32_t c);

// The full canonical decomposition of `c`, empty if it has none. Hangul
// syllables decompose by arithmetic instead (normalize.cpp).
std::u32string_view decomposition(char32_t c);

// The primary composite of `first` and `second`, or 0 if they do not compose.
char32_t composition(char32_t first, char32_t second);

}  // namespace idna
