#include "tools/browser_host/typed_hosts.h"

#include <random>
#include <set>

#include "text/percent.h"
#include "text/utf8.h"

namespace browser_host {

namespace {

std::string escape(unsigned char byte) {
  std::string out;
  text::percent::append_escape(byte, out);
  return out;
}

}  // namespace

std::string escaped(char32_t c) {
  std::string out;
  for (unsigned char b : text::utf8::encode(c)) out += escape(b);
  return out;
}

std::vector<std::string> typed_hosts() {
  std::vector<std::string> out;
  std::mt19937 random(20261216);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };

  // IPv4-ish: decimal, hex, octal, overflowing, empty and wrong parts.
  const std::vector<std::string> parts = {"0",
                                          "1",
                                          "7",
                                          "08",
                                          "09",
                                          "010",
                                          "0x",
                                          "0X",
                                          "0x7f",
                                          "0x7F",
                                          "0xff",
                                          "0x100",
                                          "00",
                                          "255",
                                          "256",
                                          "65535",
                                          "65536",
                                          "16777215",
                                          "16777216",
                                          "4294967295",
                                          "4294967296",
                                          "0xffffffff",
                                          "0x1g",
                                          "0100000000",
                                          "037777777777",
                                          "040000000000",
                                          "999999999999999999999",
                                          "",
                                          "a",
                                          "1e1",
                                          "192",
                                          "168",
                                          "0x0000000000000001"};
  for (int i = 0; i < 3000; ++i) {
    std::string host;
    int count = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < count; ++k) host += (k ? "." : "") + pick(parts);
    if (random() % 6 == 0) host += ".";
    if (random() % 10 == 0) host = pick({"a.", "example.", "x1.", "0x.", "1a."}) + host;
    out.push_back(host);
  }

  // IPv6, with and without "::", embedded IPv4, odd groups, IPvFuture.
  const std::vector<std::string> groups = {
      "0", "1",       "ffff",      "FFFF",     "abcd",  "0000",      "00000",     "12345",  "g",
      "",  "1.2.3.4", "192.0.2.7", "01.2.3.4", "1.2.3", "256.1.1.1", "1.2.3.4.5", "0.0.0.0"};
  for (int i = 0; i < 2500; ++i) {
    int count = 1 + static_cast<int>(random() % 9);
    int gap = static_cast<int>(random() % (count + 2)) - 1;  // -1: no "::"
    std::string inside;
    for (int k = 0; k < count; ++k) {
      if (k == gap)
        inside += "::";
      else if (k)
        inside += ":";
      inside += pick(groups);
    }
    if (gap == count) inside += "::";
    out.push_back("[" + inside + "]");
  }
  for (std::string future : {"[v1.fe80::a+b]", "[v1.x]", "[vF.a:b]", "[V1.x]", "[v.x]"})
    out.push_back(future);

  // Every byte, escaped, alone, inside a label and as a last label.
  for (int byte = 0; byte < 256; ++byte) {
    std::string e = escape(static_cast<unsigned char>(byte));
    for (std::string host : {e, "a" + e + "b", "example." + e, e + ".example", "1.2.3." + e})
      out.push_back(host);
  }
  // Escaped UTF-8 sequences, well and badly formed.
  for (std::string seq : {"%C2", "%C2%41", "%C0%AF", "%C1%81", "%E0%80%AF", "%ED%A0%80",
                          "%ED%BF%BF", "%F4%90%80%80", "%F8%88%80%80%80", "%E2%82", "%EF%BB%BF"})
    out.push_back("a" + seq + "b");

  // Non-ASCII code points, raw (the launcher escapes them) and escaped: every
  // one up to U+07FF, the blocks the check knows, then a sample of the rest.
  std::set<char32_t> points;
  for (char32_t c = 0x80; c < 0x800; ++c) points.insert(c);
  for (char32_t c : {0x1680,  0x180B,  0x180E,  0x180F,  0x1AB0,   0x1DC0,  0x1FBD, 0x1FC0,
                     0x1FEE,  0x1FFE,  0x3000,  0x3002,  0x309B,   0x309C,  0x24EA, 0x20D0,
                     0xFEFF,  0xFFE3,  0xFFF9,  0xFFFC,  0xFFFD,   0xFFFE,  0xFFFF, 0x1BCA0,
                     0x1D7CE, 0x1D7FF, 0xE0100, 0xF0000, 0x10FFFD, 0x1F600, 0x20000})
    points.insert(c);
  for (char32_t c = 0x2000; c < 0x2200; ++c) points.insert(c);
  for (char32_t c = 0x2460; c < 0x24A0; ++c) points.insert(c);
  for (char32_t c = 0x3250; c < 0x3260; ++c) points.insert(c);
  for (char32_t c = 0x32B0; c < 0x32C0; ++c) points.insert(c);
  for (char32_t c = 0xFE00; c < 0xFE70; ++c) points.insert(c);
  for (char32_t c = 0xFF00; c < 0xFF70; ++c) points.insert(c);
  for (char32_t c = 0xE000; c < 0xE010; ++c) points.insert(c);
  for (char32_t c = 0xFDD0; c < 0xFDF0; ++c) points.insert(c);
  for (int i = 0; i < 1500; ++i) {
    char32_t c = 0x800 + static_cast<char32_t>(random() % (0x30000 - 0x800));
    if (c < 0xD800 || c > 0xDFFF) points.insert(c);
  }
  for (char32_t c : points) {
    std::string raw = text::utf8::encode(c);
    out.push_back("a" + raw + "b");
    if (c % 3 == 0) out.push_back(escaped(c) + "a");
    if (c % 3 == 1) out.push_back("example." + raw);
    if (c % 3 == 2) out.push_back("1.2.3." + escaped(c));
  }

  // Joiners and combining marks in their contexts.
  for (std::string host :
       {"\u0915\u094D\u200D", "\u0915\u094D\u200C", "a\u200Db", "\u200Ca", "\u0301a", "a\u0301",
        "b.\u0301", "\u0628\u200C\u0628", "\u05D0", "a\u05D0", "\u05D0.1a", "\u05D0-"})
    out.push_back(host);

  // Characters whose IDNA status changed between Unicode versions, or that
  // some table disallows, beside text that breaks a rule for labels anyway.
  for (char32_t c : {0x04C0, 0x10A0, 0x115F, 0x17B4, 0x2024, 0x200E, 0x2FF0, 0xFFFD, 0x1FAE9}) {
    std::string raw = text::utf8::encode(c);
    for (std::string host : {"\u05D0" + raw, raw + "\u05D0", "a" + raw + "\u05D0", "\u0301" + raw,
                             raw + "\u0301", raw, raw + ".a", "xn--a." + raw})
      out.push_back(host);
  }

  // Punycode: valid, truncated, random and upper case.
  for (std::string host : {"xn--e1afmkfd.xn--p1ai", "XN--E1AFMKFD", "xn--", "xn--a", "xn---",
                           "xn--ab-", "xn--1ca", "xn--zca", "xn--ls8h", "xn--4ca", "xn--A-ecp",
                           "xn--e1afmkfd-", "xn--99999999999", "xn--n3h.example"})
    out.push_back(host);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789-";
  for (int i = 0; i < 1500; ++i) {
    std::string label = "xn--";
    int length = 1 + static_cast<int>(random() % 9);
    for (int k = 0; k < length; ++k) label += alphabet[random() % alphabet.size()];
    out.push_back(label);
  }

  // Plain domains with ASCII that browsers take or refuse.
  for (std::string host :
       {"game.example", "GAME.EXAMPLE", "a..b", ".a",    "a.",  "..",   "a$b", "a!b",
        "a'b",          "a(b)",         "a*b",  "a+b",   "a,b", "a;b",  "a=b", "a_b",
        "a~b",          "a&b",          "-a-",  "a%2eb", "%2e", "a.%2E"})
    out.push_back(host);
  return out;
}

}  // namespace browser_host
