// Unicode's own normalization cases (NormalizationTest.txt, written beside
// IdnaTestV2.txt by scripts/make-idna-tables, of the tables' Unicode
// version), run through the NFC that IDNA processing applies.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/idna/normalize.h"
#include "tools/idna/unicode_data.h"

namespace {

std::string file_beside_idna_tests(const std::string& name) {
  std::string idna = IDNA_TEST_FILE;
  return idna.substr(0, idna.find_last_of('/') + 1) + name;
}

const std::string kFile = file_beside_idna_tests("NormalizationTest.txt");

// "1E0A 0323" as the text it names.
std::u32string code_points(const std::string& field) {
  std::u32string out;
  std::stringstream hex(field);
  for (std::string h; hex >> h;) out += static_cast<char32_t>(std::stoul(h, nullptr, 16));
  return out;
}

std::string shown(std::u32string_view text) {
  std::string out;
  char buffer[16];
  for (char32_t c : text) {
    std::snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ",
                  static_cast<unsigned>(c));
    out += buffer;
  }
  return out;
}

struct Case {
  int line;
  bool part1;
  std::u32string c[5];  // source, NFC, NFD, NFKC, NFKD
};

std::vector<Case> cases() {
  std::ifstream file(kFile);
  std::vector<Case> out;
  int number = 0;
  bool part1 = false;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.starts_with("@Part")) part1 = line.starts_with("@Part1 ");
    line = line.substr(0, line.find('#'));
    if (line.empty() || line[0] == '@') continue;
    Case c{number, part1, {}};
    std::stringstream fields(line);
    std::string field;
    for (std::u32string& column : c.c) {
      std::getline(fields, field, ';');
      column = code_points(field);
    }
    out.push_back(std::move(c));
  }
  return out;
}

// c2 == toNFC(c1) == toNFC(c2) == toNFC(c3), and c4 == toNFC(c4) == toNFC(c5).
TEST(NormalizationConformance, EveryCaseComposesAsUnicodeSays) {
  std::vector<Case> all = cases();
  ASSERT_GT(all.size(), 10000u) << "could not read " << kFile;
  const std::pair<int, int> checks[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 3}};
  int failed = 0;
  for (const Case& c : all) {
    for (auto [from, expected] : checks) {
      std::u32string got = idna::nfc(c.c[from]);
      if (got == c.c[expected]) continue;
      if (++failed <= 20) {
        ADD_FAILURE() << "NormalizationTest.txt line " << c.line << ": toNFC(c" << from + 1
                      << ") of " << shown(c.c[from]) << " gave " << shown(got) << ", not c"
                      << expected + 1 << " " << shown(c.c[expected]);
      }
    }
  }
  EXPECT_EQ(failed, 0) << "of " << all.size() << " lines";
}

// Part 1 lists every code point that any normalization changes; NFC leaves
// every other one as it is.
TEST(NormalizationConformance, WhatPartOneLeavesOutIsLeftAsItIs) {
  std::set<char32_t> listed;
  for (const Case& c : cases()) {
    if (c.part1) listed.insert(c.c[0][0]);
  }
  ASSERT_GT(listed.size(), 10000u) << "could not read " << kFile;
  int failed = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || listed.contains(c)) continue;
    std::u32string got = idna::nfc(std::u32string(1, c));
    if (got.size() == 1 && got[0] == c) continue;
    if (++failed <= 20) ADD_FAILURE() << "toNFC(" << shown({&c, 1}) << ") gave " << shown(got);
  }
  EXPECT_EQ(failed, 0);
}

TEST(NormalizationConformance, TheCasesAreOfTheTablesVersion) {
  std::ifstream file(kFile);
  std::string first;
  std::getline(file, first);
  EXPECT_EQ(first, "# NormalizationTest-" + std::string(idna::unicode_version()) + ".0.txt");
}

}  // namespace
