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
      // U+0DCF, kept from U+0DD9 by the mark, is the starter U+0DCA may
      // join: those two do not compose, while U+0DD9 and U+0DCA would.
      {U"\u0DD9\u0334\u0DCF\u0DCA", U"\u0DD9\u0334\u0DCF\u0DCA"},
      {U"", U""},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(idna::nfc(cases[i].text) == cases[i].composed) << "case " << i;
}

// Hangul composes by arithmetic over three ranges, L U+1100..U+1112,
// V U+1161..U+1175 and T U+11A8..U+11C2: each end composes, and the code
// point just past each end does not. U+11A7, the T base, is no trailing
// consonant: an LV syllable before it stays as it is.
TEST(Nfc, HangulComposesOnlyWithinItsRanges) {
  const Case cases[] = {
      {U"\u1100\u1161", U"\uAC00"},        // first L, first V
      {U"\u1112\u1175", U"\uD788"},        // last L, last V
      {U"\u10FF\u1161", U"\u10FF\u1161"},  // before L
      {U"\u1113\u1161", U"\u1113\u1161"},  // past L
      {U"\u1100\u1160", U"\u1100\u1160"},  // before V
      {U"\u1100\u1176", U"\u1100\u1176"},  // past V
      {U"\uAC00\u11A8", U"\uAC01"},        // first T
      {U"\uAC00\u11C2", U"\uAC1B"},        // last T
      {U"\uAC00\u11A7", U"\uAC00\u11A7"},  // the T base
      {U"\uAC00\u11C3", U"\uAC00\u11C3"},  // past T
      {U"\uD788\u11C2", U"\uD7A3"},        // the last syllable
      {U"\u1112\u1175\u11C2", U"\uD7A3"},
      {U"\uD7A3", U"\uD7A3"},
      {U"\uD7A4\u11A8", U"\uD7A4\u11A8"},              // past the syllables
      {U"\uABFF\u11A8", U"\uABFF\u11A8"},              // before them
      {U"\uAC1C\u11A8", U"\uAC1D"},                    // the second LV syllable
      {U"\uAC1B\u11A8", U"\uAC1B\u11A8"},              // the LVT before it
      {U"\uAC00\u0301\u11A8", U"\uAC00\u0301\u11A8"},  // a mark between blocks T
      {U"\u1100\uAC00", U"\u1100\uAC00"},              // L before a syllable
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(idna::nfc(cases[i].text) == cases[i].composed) << "case " << i;
}

}  // namespace
