#include "tools/idna/normalize.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

struct Case {
  std::u32string text, composed;
};

// What the conformance cases of IDNA leave out: marks put in canonical order
// before composing, a mark blocked by another of its class, Hangul by
// arithmetic, singletons and excluded composites.
TEST(Nfc, OrdersMarksComposesAndRespectsWhatBlocks) {
  const Case cases[] = {
      {U"\u1E0B\u0323", U"\u1E0D\u0307"},  // dot below (220) goes before dot above (230)
      {U"d\u0307\u0323", U"\u1E0D\u0307"},
      {U"A\u030A", U"\u00C5"},
      {U"\u212B", U"\u00C5"},                // a singleton decomposes for good
      {U"\u0344", U"\u0308\u0301"},          // excluded from composition
      {U"a\u0305\u0301", U"a\u0305\u0301"},  // blocked by a mark of its own class
      {U"a\u0327\u0301", U"\u00E1\u0327"},   // not blocked by one of a lower class
      {U"\u0301a", U"\u0301a"},              // a mark with no starter before it
      {U"\u1100\u1161\u11A8", U"\uAC01"},    // L V T
      {U"\uAC00\u11A8", U"\uAC01"},          // LV T
      {U"\uAC01\u11A8", U"\uAC01\u11A8"},    // LVT takes no second T
      {U"\uD55C\uAE00", U"\uD55C\uAE00"},
      {U"", U""},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(idna::nfc(cases[i].text) == cases[i].composed) << "case " << i;
}

}  // namespace
