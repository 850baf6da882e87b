// Cross-checks the package command's host check against Node's URL parser, a
// WHATWG URL implementation like the ones browsers run, over a generated
// corpus of hosts that the launcher itself accepts. Where both accept, they
// write the host alike; otherwise the host falls under one of the few
// deliberate differences listed below, each with its reason: the points where
// UTS #46, as Chrome and Edge run it, and Node's own IDNA code disagree, and
// the characters on which the two sides' IDNA tables differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "address/check.h"
#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"
#include "tools/browser_host/browser_host.h"
#include "tools/browser_host/node_reference.h"
#include "tools/browser_host/typed_hosts.h"
#include "tools/idna/idna.h"
#include "url/url.h"

namespace browser_host {
namespace {

using Parsed = base::Result<Host, Fault>;

// Both sides' readings of one host.
struct Reading {
  std::string host;  // as the launcher writes it into the launch URL
  Parsed ours;
  std::optional<std::string> theirs;
};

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

bool has_xn_label(const std::string& host) {
  std::string lower;
  for (char c : host) lower += text::to_lower(c);
  return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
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
  switch (r.ours.error().kind) {
    case FaultKind::bidi:
      return "right-to-left text that breaks RFC 5893: UTS #46, Chrome and Edge check it "
             "(CheckBidi), Node's URL parser does not";
    case FaultKind::leading_mark:
      return "a label starting with a combining mark that Node's URL parser does not know as one "
             "(its tables are older than ours)";
    case FaultKind::ace_not_ascii:
    case FaultKind::ace_not_punycode:
    case FaultKind::ace_decodes_to_character:
    case FaultKind::ace_not_as_idna_writes:
      return "an xn-- label in a non-ASCII host that UTS #46's Punycode reading refuses (a '-' "
             "first, or only ASCII encoded) and Node's more lenient reading takes";
    default:
      return std::nullopt;
  }
}

bool agree(const Reading& r) {
  if (r.ours.failed() || !r.theirs) return r.ours.failed() == !r.theirs;
  return r.ours.value().unsure.empty() && r.ours.value().written == *r.theirs;
}

// Our reading of `c` between two letters, as the host we write, or nothing
// if we refuse it.
std::optional<std::string> ours_alone(char32_t c) {
  Parsed host = parse("a" + escaped(c) + "b");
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
    base::Result<address::Target, address::Fault> target = address::check("http://" + typed);
    std::optional<url::Url> launched =
        target.failed() ? std::nullopt : url::parse(target.value().url);
    if (!launched) {
      ++launcher_refused;
      continue;
    }
    if (seen.insert(launched->host).second) hosts.push_back(launched->host);
  }
  std::vector<std::optional<std::string>> theirs = node_readings(hosts);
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
  std::vector<std::optional<std::string>> alone_readings = node_readings(alone_hosts);
  ASSERT_EQ(alone_readings.size(), alone_hosts.size());
  std::map<char32_t, std::optional<std::string>> node_alone;
  size_t at = 0;
  for (char32_t c : non_ascii) node_alone[c] = alone_readings[at++];

  std::vector<Reading> readings;
  for (size_t i = 0; i < hosts.size(); ++i)
    readings.push_back({hosts[i], parse(hosts[i]), theirs[i]});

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
  std::vector<std::optional<std::string>> variant_readings = node_readings(variants);
  ASSERT_EQ(variant_readings.size(), variants.size());

  std::map<std::string, int> deliberate;
  int both = 0, neither = 0;
  size_t variant = 0;
  for (size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (!r.ours.failed() && r.theirs) ++both;
    if (r.ours.failed() && !r.theirs) ++neither;
    if (agree(r)) continue;
    std::optional<std::string> why = known_difference(r);
    if (!why && version_cases.contains(i)) {
      // With those characters taken as plain letters, or left out, we judge
      // the host as before and as Node does.
      for (const std::string& v : version_cases[i].variants) {
        Reading again{v, parse(v), variant_readings[variant++]};
        bool same = again.ours.failed() == r.ours.failed() &&
                    (again.ours.failed() || again.ours.value().unsure.empty());
        if (same && (agree(again) || known_difference(again))) why = version_cases[i].why;
      }
    }
    EXPECT_TRUE(why) << "unexplained: ours "
                     << (r.ours.failed() ? "refuses (" + reason(r.ours.error()) + ")"
                                         : "accepts as " + r.ours.value().written)
                     << ", Node " << (r.theirs ? "accepts as " + *r.theirs : "refuses")
                     << ", host: " << r.host;
    if (why) ++deliberate[*why];
  }
  EXPECT_GT(both, 2000) << "the corpus should hold many hosts that both accept";
  EXPECT_GT(neither, 2000) << "and many that both refuse";
  std::printf(
      "corpus: %zu hosts the launcher accepts (%d typed ones it refuses); both accept %d, "
      "both refuse %d; our IDNA table: Unicode %s\n",
      hosts.size(), launcher_refused, both, neither, std::string(idna::unicode_version()).c_str());
  for (const auto& [why, count] : deliberate)
    std::printf("deliberate (%d hosts): %s\n", count, why.c_str());
}

}  // namespace
}  // namespace browser_host
