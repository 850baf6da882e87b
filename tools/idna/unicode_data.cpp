#include "tools/idna/unicode_data.h"

#include <algorithm>
#include <iterator>

namespace idna {
namespace {

// Each run covers the code points from its `first` to the next run's.
struct IdnaRun {
  char32_t first;
  uint16_t offset;  // into kMappingPool
  uint8_t length;
  uint8_t status;  // a Status
};

struct PropertyRun {
  char32_t first;
  uint8_t combining_class;
  uint8_t bidi;      // a Bidi
  uint8_t joining;   // a Joining
  uint8_t category;  // a Category
};

struct Decomposition {
  char32_t from;
  uint16_t offset;  // into kDecompositionPool
  uint8_t length;
};

struct Composition {
  char32_t first, second, composed;
};

#include "tools/idna/tables.inc"

// The run that holds `c`: the last whose first is not past it.
template <typename Run, size_t N>
const Run& run_of(const Run (&runs)[N], char32_t c) {
  auto after = std::upper_bound(std::begin(runs), std::end(runs), c,
                                [](char32_t value, const Run& run) { return value < run.first; });
  return *std::prev(after);
}

}  // namespace

std::string_view unicode_version() { return kTablesUnicode; }

Mapping mapping(char32_t c) {
  if (c > 0x10FFFF) return {Status::kDisallowed, {}};
  const IdnaRun& run = run_of(kIdnaRuns, c);
  return {static_cast<Status>(run.status),
          std::u32string_view(kMappingPool + run.offset, run.length)};
}

Properties properties(char32_t c) {
  if (c > 0x10FFFF) return {0, Bidi::kOther, Joining::kU, Category::kUnassigned};
  const PropertyRun& run = run_of(kPropertyRuns, c);
  return {run.combining_class, static_cast<Bidi>(run.bidi), static_cast<Joining>(run.joining),
          static_cast<Category>(run.category)};
}

std::u32string_view decomposition(char32_t c) {
  auto found =
      std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), c,
                       [](const Decomposition& d, char32_t value) { return d.from < value; });
  if (found == std::end(kDecompositions) || found->from != c) return {};
  return std::u32string_view(kDecompositionPool + found->offset, found->length);
}

char32_t composition(char32_t first, char32_t second) {
  auto found = std::lower_bound(
      std::begin(kCompositions), std::end(kCompositions), Composition{first, second, 0},
      [](const Composition& a, const Composition& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
      });
  if (found == std::end(kCompositions) || found->first != first || found->second != second)
    return 0;
  return found->composed;
}

}  // namespace idna
