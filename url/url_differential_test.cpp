// Cross-checks our URL parser against liburiparser, a maintained RFC 3986
// parser, over a generated corpus of URL-like strings. Where both accept, all
// components agree; where only one accepts, the input falls under one of the
// deliberate differences listed below, each with its reason.
#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

std::string range(const UriTextRangeA& r) {
  return r.first ? std::string(r.first, static_cast<size_t>(r.afterLast - r.first)) : std::string();
}

std::optional<std::string> optional_range(const UriTextRangeA& r) {
  if (!r.first) return std::nullopt;
  return range(r);
}

// liburiparser's own unescaping, so that our decoder is checked against it.
std::string percent_decode(std::string s) {
  const char* end = uriUnescapeInPlaceA(s.data());
  s.resize(static_cast<size_t>(end - s.data()));
  return s;
}

// liburiparser's reading of `text`, in our components, or nothing.
std::optional<url::Url> reference_parse(const std::string& text) {
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) != URI_SUCCESS) {
    return std::nullopt;
  }
  url::Url url;
  url.scheme = range(uri.scheme);
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  url.has_authority = uri.hostText.first != nullptr;
  url.userinfo = optional_range(uri.userInfo);
  url.host = range(uri.hostText);
  if (uri.hostData.ip6 || uri.hostData.ipFuture.first) url.host = "[" + url.host + "]";
  url.port = optional_range(uri.portText);
  // With an authority a leading '/' shows as a first segment; without one,
  // as the absolutePath flag.
  std::string path =
      (url.has_authority ? uri.pathHead != nullptr : uri.absolutePath == URI_TRUE) ? "/" : "";
  for (UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next) {
    path += range(segment->text);
    if (segment->next) path += '/';
  }
  url.path = percent_decode(path);
  url.query = optional_range(uri.query);
  url.fragment = optional_range(uri.fragment);
  uriFreeUriMembersA(&uri);
  return url;
}

std::string describe(const std::optional<url::Url>& url) {
  if (!url) return "rejected";
  return "scheme=" + url->scheme + " userinfo=" + url->userinfo.value_or("(none)") +
         " host=" + url->host + " port=" + url->port.value_or("(none)") + " path=" + url->path +
         " query=" + url->query.value_or("(none)") +
         " fragment=" + url->fragment.value_or("(none)");
}

// Each component mostly well formed, sometimes odd, and a third of the
// strings then get one random edit.
std::vector<std::string> corpus() {
  struct Choices {
    std::vector<std::string> good;
    std::vector<std::string> odd;
  };
  const Choices schemes = {
      {"http://", "https://", "HTTPS://", "h2+x.y-z://", "//", "http:", "mailto:", ""},
      {"ftp://", "1http://", "ht tp://", "http:/", " http://"}};
  const Choices users = {{"", "", "", "user@", "@", "u:p@", "u%41@"},
                         {"u@v@", "\xC5\xBC@", "u%4@", "u[@"}};
  const Choices hosts = {
      {"example.com", "192.0.2.7", "[::1]", "[v1.x]", "ex%41mple", "", "a!$&'()*+,;=b", "h_~-.",
       "[::ffff:1.2.3.4]", "Host.EXAMPLE", "[1:2:3:4:5:6:7:8]"},
      {"[::1", "ex ample", "ex%4mple", "za\xC5\xBC\xC3\xB3", "[fe80::1%25eth0]", "h<", "h\\",
       "[1:2:3:4:5:6:7:8:9]", "h\"", "h{", "[::1.2.3]"}};
  const Choices ports = {{"", "", ":", ":80", ":080", ":99999999999"}, {":8a", ":-1", "::80"}};
  const Choices paths = {
      {"", "", "/", "/a/b", "/a%20b", "//x", "/a:b", "/@", "/a/./b/../c", "/a;b=c"},
      {"/%zz", "/a b", "/\xC5\xBC", "/a[b]"}};
  const Choices queries = {{"", "", "?", "?a=1&b=2", "?/?", "?a=%20"},
                           {"?a b", "?%", "?\xC5\xBC", "?[x]"}};
  const Choices fragments = {{"", "", "#", "#top", "#/?x"}, {"##", "#a b", "#\xC5\xBC", "#[x]"}};
  const std::string pool =
      "%:/?#[]@!$&'()*+,;=-._~ \"<>\\^`{|}\t\x7F\x80\xFF"
      "aZ09";

  std::mt19937 random(20261216);
  auto pick = [&](const Choices& c) {
    const std::vector<std::string>& from = random() % 5 == 0 ? c.odd : c.good;
    return from[random() % from.size()];
  };
  std::vector<std::string> out;
  for (int i = 0; i < 5000; ++i) {
    std::string s = pick(schemes) + pick(users) + pick(hosts) + pick(ports) + pick(paths) +
                    pick(queries) + pick(fragments);
    if (i % 3 == 0 && !s.empty()) {
      size_t at = random() % s.size();
      if (random() % 2) {
        s.insert(at, 1, pool[random() % pool.size()]);
      } else {
        s.erase(at, 1);
      }
    }
    out.push_back(s);
  }
  return out;
}

bool has_byte(const std::string& s, bool (*predicate)(unsigned char)) {
  return std::any_of(s.begin(), s.end(),
                     [&](char c) { return predicate(static_cast<unsigned char>(c)); });
}

// Why the two parsers may disagree on `text`, or nothing if they must agree.
std::optional<std::string> deliberate_difference(const std::string& text) {
  if (has_byte(text, [](unsigned char c) { return c >= 0x80; })) {
    return "bytes of 0x80 and above: we take them as a hand-typed internationalised address and "
           "escape them "
           "when writing; RFC 3986 wants them percent-encoded first";
  }
  return std::nullopt;
}

TEST(UrlDifferential, AgreesWithLiburiparserOrTheDifferenceIsDeliberate) {
  std::map<std::string, int> deliberate;
  int both = 0;
  int neither = 0;
  for (const std::string& text : corpus()) {
    std::optional<url::Url> ours = url::parse(text);
    std::optional<url::Url> theirs = reference_parse(text);
    if (ours && theirs) {
      ++both;
      EXPECT_EQ(describe(ours), describe(theirs)) << "input: " << text;
    } else if (ours.has_value() != theirs.has_value()) {
      std::optional<std::string> reason = deliberate_difference(text);
      EXPECT_TRUE(reason) << "unexplained: ours " << describe(ours) << ", liburiparser "
                          << describe(theirs) << ", input: " << text;
      if (reason) ++deliberate[*reason];
    } else {
      ++neither;
    }
  }
  EXPECT_GT(both, 500) << "the corpus should hold many inputs that both accept";
  EXPECT_GT(neither, 500) << "and many that both reject";
  std::printf("both accept %d, both reject %d\n", both, neither);
  for (const auto& [reason, count] : deliberate)
    std::printf("deliberate (%d inputs): %s\n", count, reason.c_str());
}

}  // namespace
