// Cross-checks the package command's host check against Node's URL parser, a
// WHATWG URL implementation like the ones browsers run, over a generated
// corpus of hosts that the launcher itself accepts. Where both accept, they
// write the host alike; otherwise the host falls under one of the few
// deliberate differences listed below, each with its reason: the points where
// UTS #46, as Chrome and Edge run it, and Node's own IDNA code disagree, and
// the characters on which the two sides' IDNA tables differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "address/target.h"
#include "tests/launch_url.h"
#include "text/percent.h"
#include "text/utf8.h"
#include "tools/browser_host.h"
#include "tools/idna/unicode_data.h"
#include "url/url.h"

namespace {

std::string escape(unsigned char byte) {
  std::string out;
  text::percent::append_escape(byte, out);
  return out;
}

// Hosts as an operator might type them into the address.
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
    std::string escaped;
    for (unsigned char b : raw) escaped += escape(b);
    out.push_back("a" + raw + "b");
    if (c % 3 == 0) out.push_back(escaped + "a");
    if (c % 3 == 1) out.push_back("example." + raw);
    if (c % 3 == 2) out.push_back("1.2.3." + escaped);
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

// Both sides' readings of one host.
struct Reading {
  std::string host;  // as the launcher writes it into the launch URL
  base::Result<browser_host::Host> ours;
  std::optional<std::string> theirs;
};

std::vector<std::string> node_readings(const std::vector<std::string>& hosts) {
  char path[] = "/tmp/browser-host-corpus-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream file(path, std::ios::binary);
    for (const std::string& host : hosts) file << host << '\n';
  }
  std::string command =
      std::string("'" NODE_EXECUTABLE "' '" SOURCE_DIR "/tools/browser_host_reference.js' '") +
      path + "'";
  std::vector<std::string> lines;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    pclose(pipe);
  }
  std::remove(path);
  return lines;
}

// The host Node writes, from one of its lines, or nothing if it refused.
std::optional<std::string> node_host(const std::string& line) {
  if (!line.starts_with("ok ")) return std::nullopt;
  return line.substr(3);
}

// The code points of `host`, percent-decoded as UTF-8 (only hosts we accept,
// valid UTF-8, come here).
std::u32string code_points(const std::string& host) {
  std::string bytes = text::percent::decode(host);
  std::u32string out;
  for (std::string_view rest = bytes; !rest.empty();) {
    std::optional<text::utf8::Decoded> d = text::utf8::decode(rest);
    out += d ? d->code_point : 0xFFFD;
    rest.remove_prefix(d ? d->length : 1);
  }
  return out;
}

std::string escaped(char32_t c) {
  std::string out;
  for (unsigned char b : text::utf8::encode(c)) out += escape(b);
  return out;
}

bool has_xn_label(const std::string& host) {
  std::string lower;
  for (char c : host) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Why the two may disagree on `reading` for a reason other than a Unicode
// version, or nothing. Where we refuse and Node accepts, Chromium 156 (ICU,
// as Edge) refuses as we do.
std::optional<std::string> known_difference(const Reading& r) {
  std::u32string text = code_points(r.host);
  bool ascii = std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
  if (!r.ours.failed()) {
    if (ascii && has_xn_label(r.host)) {
      return "an ASCII host with an xn-- label that is not valid IDNA: Chrome and Edge take an "
             "ASCII host as written, without IDNA, and so do we; Node checks the label";
    }
    return std::nullopt;
  }
  if (ascii) return std::nullopt;
  const std::string& why = r.ours.failure_text();
  if (contains(why, "right-to-left")) {
    return "right-to-left text that breaks RFC 5893: UTS #46, Chrome and Edge check it "
           "(CheckBidi), "
           "Node's URL parser does not";
  }
  if (contains(why, "starts with the combining mark")) {
    return "a label starting with a combining mark that Node's URL parser does not know as one "
           "(its tables are older than ours)";
  }
  if (contains(why, "the label 'xn--")) {
    return "an xn-- label in a non-ASCII host that UTS #46's Punycode reading refuses (a '-' "
           "first, "
           "or only ASCII encoded) and Node's more lenient reading takes";
  }
  return std::nullopt;
}

bool agree(const Reading& r) {
  if (r.ours.failed() || !r.theirs) return r.ours.failed() == !r.theirs;
  return r.ours.value().unsure.empty() && r.ours.value().written == *r.theirs;
}

// Our reading of `c` between two letters, as the host we write, or nothing
// if we refuse it.
std::optional<std::string> ours_alone(char32_t c) {
  base::Result<browser_host::Host> host = browser_host::parse("a" + escaped(c) + "b");
  if (host.failed() || !host.value().unsure.empty()) return std::nullopt;
  return host.value().written;
}

// A host that holds characters the two sides' IDNA tables judge differently:
// which they are, and the host with each taken as a plain letter, or left
// out, on which the two sides must agree.
struct VersionCase {
  std::string why;
  std::vector<std::string> variants;
};

std::optional<VersionCase> version_case(
    const Reading& r, const std::map<char32_t, std::optional<std::string>>& node_alone) {
  std::set<char32_t> sensitive;
  for (char32_t c : code_points(r.host)) {
    if (c >= 0x80 && ours_alone(c) != node_alone.at(c)) sensitive.insert(c);
  }
  if (sensitive.empty()) return std::nullopt;
  VersionCase found{"a character that the IDNA tables of Unicode " +
                        std::string(idna::unicode_version()) +
                        " (ours, as Chrome's and Edge's) and of Node's URL parser judge "
                        "differently",
                    {r.host, r.host}};
  for (char32_t c : sensitive) {
    for (size_t at; (at = found.variants[0].find(escaped(c))) != std::string::npos;)
      found.variants[0].replace(at, escaped(c).size(), "a");
    for (size_t at; (at = found.variants[1].find(escaped(c))) != std::string::npos;)
      found.variants[1].erase(at, escaped(c).size());
  }
  return found;
}

TEST(BrowserHostDifferential, AgreesWithNodeOrTheDifferenceIsDeliberate) {
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  int launcher_refused = 0;
  for (const std::string& typed : typed_hosts()) {
    base::Result<std::string> url = testing_support::launch_url("http://" + typed);
    std::optional<url::Url> launched = url.failed() ? std::nullopt : url::parse(url.value());
    if (!launched) {
      ++launcher_refused;
      continue;
    }
    if (seen.insert(launched->host).second) hosts.push_back(launched->host);
  }
  std::vector<std::string> theirs = node_readings(hosts);
  ASSERT_EQ(theirs.size(), hosts.size())
      << "Node did not answer for every host (found at '" NODE_EXECUTABLE
         "'); scripts/test installs it";

  // Node's reading of each non-ASCII code point of the corpus between two
  // letters, and the version of its IDNA table.
  std::set<char32_t> non_ascii;
  for (const std::string& host : hosts) {
    for (char32_t c : code_points(host)) {
      if (c >= 0x80) non_ascii.insert(c);
    }
  }
  std::vector<std::string> alone_hosts;
  for (char32_t c : non_ascii) alone_hosts.push_back("a" + escaped(c) + "b");
  std::vector<std::string> alone_lines = node_readings(alone_hosts);
  ASSERT_EQ(alone_lines.size(), alone_hosts.size());
  std::map<char32_t, std::optional<std::string>> node_alone;
  size_t line = 0;
  for (char32_t c : non_ascii) node_alone[c] = node_host(alone_lines[line++]);

  std::vector<Reading> readings;
  for (size_t i = 0; i < hosts.size(); ++i)
    readings.push_back({hosts[i], browser_host::parse(hosts[i]), node_host(theirs[i])});

  // The hosts that differ for a character of the Unicode version, and the
  // variants both sides read again.
  std::map<size_t, VersionCase> version_cases;
  std::vector<std::string> variants;
  for (size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (agree(r) || known_difference(r)) continue;
    std::optional<VersionCase> found = version_case(r, node_alone);
    if (!found) continue;
    for (const std::string& v : found->variants) variants.push_back(v);
    version_cases[i] = *found;
  }
  std::vector<std::string> variant_lines = node_readings(variants);
  ASSERT_EQ(variant_lines.size(), variants.size());

  std::map<std::string, int> deliberate;
  int both = 0, neither = 0;
  size_t variant = 0;
  for (size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (!r.ours.failed() && r.theirs) ++both;
    if (r.ours.failed() && !r.theirs) ++neither;
    if (agree(r)) continue;
    std::optional<std::string> reason = known_difference(r);
    if (!reason && version_cases.contains(i)) {
      // With those characters taken as plain letters, or left out, we judge
      // the host as before and as Node does.
      for (const std::string& v : version_cases[i].variants) {
        Reading again{v, browser_host::parse(v), node_host(variant_lines[variant++])};
        bool same = again.ours.failed() == r.ours.failed() &&
                    (again.ours.failed() || again.ours.value().unsure.empty());
        if (same && (agree(again) || known_difference(again))) reason = version_cases[i].why;
      }
    }
    EXPECT_TRUE(reason) << "unexplained: ours "
                        << (r.ours.failed() ? "refuses (" + r.ours.failure_text() + ")"
                                            : "accepts as " + r.ours.value().written)
                        << ", Node " << (r.theirs ? "accepts as " + *r.theirs : "refuses")
                        << ", host: " << r.host;
    if (reason) ++deliberate[*reason];
  }
  EXPECT_GT(both, 2000) << "the corpus should hold many hosts that both accept";
  EXPECT_GT(neither, 2000) << "and many that both refuse";
  std::printf(
      "corpus: %zu hosts the launcher accepts (%d typed ones it refuses); both accept %d, "
      "both refuse %d; our IDNA table: Unicode %s\n",
      hosts.size(), launcher_refused, both, neither, std::string(idna::unicode_version()).c_str());
  for (const auto& [reason, count] : deliberate)
    std::printf("deliberate (%d hosts): %s\n", count, reason.c_str());
}

}  // namespace
