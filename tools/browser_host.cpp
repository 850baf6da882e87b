#include "tools/browser_host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "text/percent.h"
#include "tools/host_text.h"
#include "tools/icu_idna.h"
#include "tools/ip_address.h"
#include "tools/idna/punycode.h"
#include "tools/unicode_version.h"

namespace browser_host {
using idna::is_ace;
using idna::punycode_decode;
namespace {

using base::Failure;

bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Why UTS #46 refuses a label on its own. `checked` is what is processed,
// `shown` the label as written, which the reason quotes (they differ where
// a character of uncertain status stands in for another).
std::optional<std::string> label_fault(std::string_view checked, std::string_view shown) {
  uint32_t errors = label_to_unicode(checked).errors & ~UIDNA_ERROR_BIDI;
  if (errors == 0) return std::nullopt;
  std::string quoted = "the label '" + std::string(shown) + "'";
  std::vector<Point> written = points(shown);
  if (is_ace(shown)) {
    if (std::any_of(written.begin(), written.end(), [](const Point& p) { return p.value >= 0x80; }))
      return quoted + " starts with xn-- but is not ASCII";
    if (errors & UIDNA_ERROR_PUNYCODE) return quoted + " is not valid Punycode";
    return quoted +
           " decodes to text that IDNA would not write so: ASCII alone, or characters "
           "a label may not hold as they are";
  }
  if (errors & UIDNA_ERROR_LEADING_COMBINING_MARK) {
    auto mark = std::find_if(written.begin(), written.end(),
                             [](const Point& p) { return is_mark(p.value); });
    return "a label starts with the combining mark " +
           describe(mark == written.end() ? 0 : mark->value);
  }
  if (errors & UIDNA_ERROR_CONTEXTJ) {
    auto joiner = std::find_if(written.begin(), written.end(),
                               [](const Point& p) { return is_joiner(p.value); });
    return "the joiner " + describe(joiner == written.end() ? 0x200D : joiner->value) +
           " follows no virama and does not stand between letters that join";
  }
  return quoted + " breaks Unicode's IDNA rules";
}

// Why browsers refuse `checked`, a domain whose labels are written in
// `shown`, when ICU's processing of it gave `errors`.
std::string domain_fault(std::string_view checked, std::string_view shown, uint32_t errors) {
  if (errors & kNotRun) return "ICU's IDNA processing could not run on the host";
  std::vector<std::string_view> checked_labels = labels(checked), shown_labels = labels(shown);
  for (size_t i = 0; i < checked_labels.size(); ++i) {
    std::string_view quoted = i < shown_labels.size() ? shown_labels[i] : checked_labels[i];
    if (std::optional<std::string> fault = label_fault(checked_labels[i], quoted)) return *fault;
  }
  if (errors & UIDNA_ERROR_BIDI) {
    return "the host breaks the rules for right-to-left text in domain names (RFC 5893), which "
           "browsers check";
  }
  return "Unicode's IDNA processing refuses the host";
}

// Whether the domain a browser may see once it knows `unsure` characters is
// one it opens: the host's other characters and UTS #46's rules decide.
bool opens(std::string_view domain) {
  Processed ascii = to_ascii(domain);
  return ascii.errors == 0 && !ascii.text.empty() &&
         std::none_of(ascii.text.begin(), ascii.text.end(),
                      [](char c) { return forbidden_in_domain(static_cast<unsigned char>(c)); });
}

base::Result<Host> parse_ip_literal(std::string_view host) {
  if (!host.ends_with(']')) return Failure{"the host opens a bracket it does not close"};
  std::string_view inside = host.substr(1, host.size() - 2);
  if (!inside.empty() && (inside[0] | 0x20) == 'v') {
    return Failure{"browsers do not open IPvFuture addresses such as [" + std::string(inside) +
                   "]"};
  }
  std::optional<Ipv6> pieces = parse_ipv6(inside);
  if (!pieces)
    return Failure{"[" + std::string(inside) + "] is not an IPv6 address browsers accept"};
  return Host{write_ipv6(*pieces), {}};
}

// The characters of a domain whose status depends on the Unicode version, as
// written or inside an xn-- label, each once in the host's order; and which
// labels are unsure as a whole (an xn-- label holding one).
struct Unsures {
  std::vector<Unsure> found;
  std::set<char32_t> points;
  std::vector<bool> labels;

  void note(char32_t c, std::string clause) {
    if (points.insert(c).second) found.push_back({c, std::move(clause)});
  }
};

// Those of `domain`, written so in `host`, or the reason every browser
// refuses an xn-- label that decodes to a character none takes.
base::Result<Unsures> find_unsure(std::string_view host, std::string_view domain,
                                  const std::vector<Point>& written) {
  Unsures unsure;
  std::vector<std::string_view> domain_labels = labels(domain);
  unsure.labels.resize(domain_labels.size());
  for (const Point& p : written) {
    if (std::optional<std::string> why = unsure_because(p.value))
      unsure.note(p.value, "the host holds " + *why + written_note(host, p.bytes));
  }
  for (size_t i = 0; i < domain_labels.size(); ++i) {
    std::string_view label = domain_labels[i];
    bool ascii = std::all_of(label.begin(), label.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii || !is_ace(label) || label_to_unicode(label).errors == 0) continue;
    std::string quoted = "the label '" + std::string(label) + "' decodes to ";
    for (char32_t c : punycode_decode(label.substr(4)).value_or(U"")) {
      if (std::optional<std::string> fault = lasting_fault(c)) return Failure{quoted + *fault};
      // A label that the newer table maps or drops has no Punycode form.
      std::optional<Since16> known = allowed_since_15(c);
      if (known && *known != Since16::kValid) continue;
      if (std::optional<std::string> why = unsure_because(c)) {
        unsure.note(c, quoted + *why);
        unsure.labels[i] = true;
      }
    }
  }
  return unsure;
}

// A domain with unsure characters is taken if it opens once a newer table
// takes each as one of its kind, or ignores it (as far as it is known which);
// refused if it fails either way.
base::Result<Host> judge_unsure(std::string domain, Unsures unsure) {
  std::vector<std::string_view> domain_labels = labels(domain);
  std::string as_kind, ignored;
  for (size_t i = 0; i < domain_labels.size(); ++i) {
    if (i > 0) {
      as_kind += '.';
      ignored += '.';
    }
    if (unsure.labels[i]) {
      as_kind += 'a';
      ignored += 'a';
      continue;
    }
    for (const Point& p : points(domain_labels[i])) {
      if (!unsure.points.contains(p.value)) {
        as_kind += p.bytes;
        ignored += p.bytes;
        continue;
      }
      std::optional<Since16> known = allowed_since_15(p.value);
      bool dropped = known == Since16::kIgnored;
      as_kind += dropped ? std::string_view() : stand_in(p.value);
      ignored += known && !dropped ? stand_in(p.value) : std::string_view();
    }
  }
  if (opens(as_kind) || opens(ignored)) return Host{std::move(domain), std::move(unsure.found)};
  Processed fails = to_ascii(as_kind);
  if (fails.errors == 0 && fails.text.empty())
    return Failure{"the host is empty once ignorable characters are dropped"};
  return Failure{domain_fault(as_kind, domain, fails.errors)};
}

// The host browsers write for `domain`, whose status no Unicode version
// changes: `plain` when it is ASCII as written, which they take without IDNA.
base::Result<Host> write_domain(const std::string& domain, bool plain) {
  Processed ascii = plain ? Processed{domain, 0} : to_ascii(domain);
  if (plain) {
    std::transform(domain.begin(), domain.end(), ascii.text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  }
  if (ascii.errors != 0) return Failure{domain_fault(domain, domain, ascii.errors)};
  if (ascii.text.empty()) return Failure{"the host is empty once ignorable characters are dropped"};
  auto forbidden = std::find_if(ascii.text.begin(), ascii.text.end(), [](char c) {
    return forbidden_in_domain(static_cast<unsigned char>(c));
  });
  if (forbidden != ascii.text.end()) {
    return Failure{"browsers read the host as text holding the forbidden character " +
                   describe(static_cast<unsigned char>(*forbidden))};
  }
  if (!ends_in_number(ascii.text)) return Host{ascii.text, {}};
  base::Result<std::string> address = parse_ipv4(ascii.text);
  if (address.failed()) return Failure{address.failure_text()};
  return Host{std::move(address).value(), {}};
}

// U+FF05 FULLWIDTH PERCENT SIGN and U+FE6A SMALL PERCENT SIGN, which IDNA
// maps to '%'.
bool is_wide_percent(char32_t c) { return c == 0xFF05 || c == 0xFE6A; }

// Chrome and Edge, unlike the URL Standard and Firefox, read a percent sign
// that IDNA maps to '%' as the start of an escape: they decode the mapped host
// again and open what that gives (`％４１.com` as a.com). The launcher's
// browsers open such a host and its shell fallback may not, so it passes with
// a warning when that second reading opens, and is refused with the reason
// that reading gives when it does not (`a％b`, or `a％２０b`, whose space
// Chromium keeps escaped in a host no request reaches).
base::Result<Host> parse_wide_percent(std::string_view domain, char32_t percent) {
  Processed mapped = to_unicode(domain);
  base::Result<Host> again = mapped.errors == 0
                                 ? parse(mapped.text)
                                 : Failure{domain_fault(domain, domain, mapped.errors)};
  if (again.failed()) {
    return Failure{"Chrome and Edge read " + named(percent) + " as '%' starting an escape, and " +
                   again.failure_text()};
  }
  Host opened = std::move(again).value();
  opened.unsure.insert(opened.unsure.begin(),
                       {percent, "the host holds " + named(percent) +
                                     ", which Chrome and Edge read as '%' starting an escape "
                                     "(they open " +
                                     opened.written + "); Firefox refuses the address"});
  return opened;
}

}  // namespace

base::Result<Host> parse(std::string_view host) {
  if (host.starts_with('[')) return parse_ip_literal(host);
  std::string domain = text::percent::decode(host);
  std::optional<std::vector<Point>> written = code_points(domain);
  if (!written) return Failure{"the host is not valid UTF-8 after percent-decoding"};
  auto wide = std::find_if(written->begin(), written->end(),
                           [](const Point& p) { return is_wide_percent(p.value); });
  if (wide != written->end() && icu_idna_runs()) return parse_wide_percent(domain, wide->value);
  for (const Point& p : *written) {
    if (std::optional<std::string> fault = lasting_fault(p.value))
      return Failure{"the host holds " + *fault + written_note(host, p.bytes)};
  }
  // Chrome and Edge take a host that is ASCII as it stands, xn-- labels
  // included, without IDNA; the URL Standard does the same for one without
  // xn-- labels. Any other host goes through IDNA whole.
  bool plain =
      std::all_of(written->begin(), written->end(), [](const Point& p) { return p.value < 0x80; });
  if (plain) return write_domain(domain, true);
  if (!icu_idna_runs()) return Failure{"ICU's IDNA processing could not run on the host"};
  base::Result<Unsures> unsure = find_unsure(host, domain, *written);
  if (unsure.failed()) return Failure{unsure.failure_text()};
  if (!unsure.value().found.empty()) return judge_unsure(domain, std::move(unsure).value());
  return write_domain(domain, false);
}

}  // namespace browser_host
