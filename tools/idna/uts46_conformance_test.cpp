// Unicode's own conformance cases for UTS #46 (IdnaTestV2.txt, written with
// the tables by scripts/make-idna-tables), run with the options browsers use:
// every line's result and whether it fails must be Unicode's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/utf8.h"
#include "tools/idna/idna.h"
#include "tools/idna/unicode_data.h"

namespace {

// The status codes of the checks browsers leave off: hyphens (V2, V3), STD3
// rules (U1), DNS lengths (A4_1, A4_2) and the empty label toUnicode used to
// report as a length error (X4_2).
const std::set<std::string> kUnchecked = {"V2", "V3", "U1", "A4_1", "A4_2", "X4_2"};

std::string trim(std::string s) {
  size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// \uXXXX and \x{XXXX} escapes written out; "" is the empty string.
std::string unescape(const std::string& field) {
  if (field == "\"\"") return "";
  std::string out;
  for (size_t i = 0; i < field.size();) {
    if (field.compare(i, 2, "\\u") == 0) {
      text::utf8::append(static_cast<char32_t>(std::stoul(field.substr(i + 2, 4), nullptr, 16)),
                         out);
      i += 6;
    } else if (field.compare(i, 3, "\\x{") == 0) {
      size_t close = field.find('}', i);
      text::utf8::append(
          static_cast<char32_t>(std::stoul(field.substr(i + 3, close - i - 3), nullptr, 16)), out);
      i = close + 1;
    } else {
      out += field[i++];
    }
  }
  return out;
}

// Whether a status field, once the unchecked codes are taken out, holds any.
bool fails(const std::string& status) {
  std::string inside = status.substr(status.find('[') + 1);
  std::stringstream codes(inside.substr(0, inside.find(']')));
  for (std::string code; std::getline(codes, code, ',');) {
    if (!trim(code).empty() && !kUnchecked.contains(trim(code))) return true;
  }
  return false;
}

struct Case {
  int line;
  std::string source, to_unicode, to_ascii;
  bool unicode_fails, ascii_fails;
};

std::vector<Case> cases() {
  std::ifstream file(IDNA_TEST_FILE);
  std::vector<Case> out;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    line = line.substr(0, line.find('#'));
    if (trim(line).empty()) continue;
    std::vector<std::string> columns;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ';');) columns.push_back(trim(field));
    columns.resize(7);
    Case c{number, unescape(columns[0]), "", "", false, false};
    c.to_unicode = columns[1].empty() ? c.source : unescape(columns[1]);
    c.to_ascii = columns[3].empty() ? c.to_unicode : unescape(columns[3]);
    c.unicode_fails = fails(columns[2]);
    c.ascii_fails = columns[4].empty() ? c.unicode_fails : fails(columns[4]);
    out.push_back(std::move(c));
  }
  return out;
}

TEST(Uts46Conformance, EveryCaseOfTheTablesUnicodeVersion) {
  std::vector<Case> all = cases();
  ASSERT_GT(all.size(), 1000u) << "could not read " << IDNA_TEST_FILE;
  for (const Case& c : all) {
    SCOPED_TRACE("IdnaTestV2.txt line " + std::to_string(c.line) + ": " + c.source);
    idna::Processed unicode = idna::to_unicode(c.source), ascii = idna::to_ascii(c.source);
    EXPECT_EQ(unicode.errors != 0, c.unicode_fails) << "errors " << unicode.errors;
    if (!c.unicode_fails) {
      EXPECT_EQ(unicode.text, c.to_unicode);
    }
    EXPECT_EQ(ascii.errors != 0, c.ascii_fails) << "errors " << ascii.errors;
    if (!c.ascii_fails) {
      EXPECT_EQ(ascii.text, c.to_ascii);
    }
  }
}

TEST(Uts46Conformance, TheTablesAreOfTheTestsVersion) {
  std::ifstream file(IDNA_TEST_FILE);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("# Version: " + std::string(idna::unicode_version()) + ".0"),
            std::string::npos);
}

}  // namespace
