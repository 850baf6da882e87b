// Cross-checks the package command's host check against Node's URL parser, a
// WHATWG URL implementation like the ones browsers run, over a generated
// corpus of hosts that the launcher itself accepts. Where both accept, they
// write the host alike (when ours is ASCII); where only one accepts, the host
// falls under one of the deliberate differences listed below, each with its
// reason.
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
#include "address/url.h"
#include "tools/browser_host.h"
#include "tools/idna_subset.h"

namespace {

std::string utf8(char32_t c) { return browser_host::utf8(std::u32string(1, c)); }

std::string escape(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'%', kHex[byte >> 4], kHex[byte & 0xF]};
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
    std::string raw = utf8(c);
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
  platform::Result<std::string> ours;
  std::optional<std::string> theirs;
  bool undecodable = false;  // an xn-- label that Node's Punycode decoder refuses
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

bool has_xn_label(const std::string& host) {
  std::string lower;
  for (char c : host) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
}

// The code points of `host`, percent-decoded as UTF-8; broken sequences are
// left out, as only hosts we accept come here.
std::u32string code_points(const std::string& host) {
  std::string bytes;
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '%' && i + 2 < host.size()) {
      bytes += static_cast<char>(std::stoi(host.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += host[i];
    }
  }
  std::u32string out;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < bytes.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    out += c;
    i += length;
  }
  return out;
}

bool right_to_left_block(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

// Why the two may disagree on `reading`, or nothing if they must agree. We
// refuse only what surely fails, so a host we refuse and Node takes is always
// a fault; so is any difference on ASCII hosts, IPv4 and IPv6 addresses, and
// on characters below U+0370, which the check knows completely.
std::optional<std::string> deliberate_difference(const Reading& r) {
  if (r.ours.failed()) return std::nullopt;
  std::u32string text = code_points(r.host);
  if (std::any_of(text.begin(), text.end(), right_to_left_block)) {
    return "a right-to-left script: we do not check the rules for mixing directions in a label";
  }
  if (std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x0370; })) {
    return "a non-ASCII character from U+0370 up that our check does not know: unassigned, or "
           "disallowed by Unicode's IDNA table, or a combining mark outside the common "
           "diacritics starting a label, or not in normalised form; we take such characters as "
           "valid rather than carry that table";
  }
  if (has_xn_label(r.host) && !r.undecodable) {
    return "an xn-- label that decodes (by Node's own Punycode decoder too) to a character "
           "that is not valid as it stands: one our check does not know (as above), or an "
           "upper-case letter beyond Latin-1, Greek and basic Cyrillic";
  }
  return std::nullopt;
}

TEST(BrowserHostDifferential, AgreesWithNodeOrTheDifferenceIsDeliberate) {
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  int launcher_refused = 0;
  for (const std::string& typed : typed_hosts()) {
    platform::Result<std::string> url = address::launch_url("http://" + typed);
    std::optional<address::Url> launched =
        url.failed() ? std::nullopt : address::parse(url.value());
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

  std::map<std::string, int> deliberate;
  int both = 0, neither = 0;
  for (size_t i = 0; i < hosts.size(); ++i) {
    Reading r{hosts[i], browser_host::parse(hosts[i]), std::nullopt};
    if (theirs[i].starts_with("ok ")) r.theirs = theirs[i].substr(3);
    r.undecodable = theirs[i] == "fail punycode";
    if (!r.ours.failed() && r.theirs) {
      ++both;
      bool ascii = std::all_of(r.ours.value().begin(), r.ours.value().end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (ascii) {
        EXPECT_EQ(r.ours.value(), *r.theirs) << "host: " << r.host;
      }
    } else if (r.ours.failed() != !r.theirs) {
      std::optional<std::string> reason = deliberate_difference(r);
      EXPECT_TRUE(reason) << "unexplained: ours "
                          << (r.ours.failed() ? "refuses (" + r.ours.failure_text() + ")"
                                              : "accepts as " + r.ours.value())
                          << ", Node " << (r.theirs ? "accepts as " + *r.theirs : "refuses")
                          << ", host: " << r.host;
      if (reason) ++deliberate[*reason];
    } else {
      ++neither;
    }
  }
  EXPECT_GT(both, 2000) << "the corpus should hold many hosts that both accept";
  EXPECT_GT(neither, 2000) << "and many that both refuse";
  std::printf(
      "corpus: %zu hosts the launcher accepts (%d typed ones it refuses); both accept %d, "
      "both refuse %d\n",
      hosts.size(), launcher_refused, both, neither);
  for (const auto& [reason, count] : deliberate)
    std::printf("deliberate (%d hosts): %s\n", count, reason.c_str());
}

}  // namespace
