#include "tools/browser_host.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/percent.h"
#include "text/utf8.h"
#include "tools/character_fault.h"
#include "tools/host_text.h"
#include "tools/idna/punycode.h"
#include "tools/idna/unicode_data.h"
#include "tools/idna/uts46.h"
#include "tools/ip_address.h"

namespace browser_host {
namespace {

using base::Failure;

bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Why an xn-- label that IDNA refused is refused, naming what it decodes to.
std::string ace_fault(std::string_view label, uint32_t errors) {
  std::string quoted = "the label '" + std::string(label) + "'";
  bool ascii = std::all_of(label.begin(), label.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return quoted + " starts with xn-- but is not ASCII";
  std::optional<std::u32string> decoded = idna::punycode_decode(label.substr(4));
  if (!decoded || (errors & idna::kPunycode)) return quoted + " is not valid Punycode";
  for (char32_t c : *decoded) {
    if (std::optional<std::string> fault = character_fault(c))
      return quoted + " decodes to " + *fault;
  }
  return quoted +
         " decodes to text that IDNA would not write so: ASCII alone, or characters a label "
         "may not hold as they are";
}

// Why browsers refuse a label, as IDNA read it (`label`, decoded from
// Punycode where it could be) and as written (`shown`).
std::string label_fault(std::u32string_view label, std::string_view shown, uint32_t errors) {
  if (idna::is_ace(shown) && (errors & (idna::kPunycode | idna::kInvalidAce | idna::kDisallowed)))
    return ace_fault(shown, errors);
  if (errors & idna::kLeadingMark)
    return "a label starts with the combining mark " + describe(label.empty() ? 0 : label[0]);
  if (errors & idna::kContextJ) {
    auto joiner = std::find_if(label.begin(), label.end(), is_joiner);
    return "the joiner " + describe(joiner == label.end() ? 0x200D : *joiner) +
           " follows no virama and does not stand between letters that join";
  }
  if (errors & idna::kBidi) {
    return "the host breaks the rules for right-to-left text in domain names (RFC 5893), which "
           "browsers check";
  }
  return "the label '" + std::string(shown) + "' breaks Unicode's IDNA rules";
}

// Why browsers refuse `domain`, whose processing gave `errors` label by label.
std::string domain_fault(std::string_view domain, const std::vector<uint32_t>& errors) {
  std::vector<std::string_view> shown = labels(domain);
  std::vector<std::u32string> read(1);
  for (const Point& p : points(idna::to_unicode(domain).text)) {
    if (p.value == '.') {
      read.emplace_back();
    } else {
      read.back() += p.value;
    }
  }
  for (size_t i = 0; i < errors.size() && i < read.size(); ++i) {
    if (errors[i] == 0) continue;
    // Where mapping made more labels than were written, quote what IDNA read.
    std::string as_read;
    for (char32_t c : read[i]) text::utf8::append(c, as_read);
    return label_fault(read[i], shown.size() == read.size() ? shown[i] : as_read, errors[i]);
  }
  return "Unicode's IDNA processing refuses the host";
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

// The host browsers write for `domain`: `plain` when it is ASCII as written,
// which they take without IDNA.
base::Result<Host> write_domain(const std::string& domain, bool plain) {
  idna::Processed ascii = plain ? idna::Processed{domain, 0, {}} : idna::to_ascii(domain);
  if (plain) {
    std::transform(domain.begin(), domain.end(), ascii.text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
  }
  if (ascii.errors != 0) return Failure{domain_fault(domain, ascii.label_errors)};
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
  idna::Processed mapped = idna::to_unicode(domain);
  base::Result<Host> again =
      mapped.errors == 0 ? parse(mapped.text) : Failure{domain_fault(domain, mapped.label_errors)};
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
  if (wide != written->end()) return parse_wide_percent(domain, wide->value);
  for (const Point& p : *written) {
    if (std::optional<std::string> fault = character_fault(p.value))
      return Failure{"the host holds " + *fault + written_note(host, p.bytes)};
  }
  // Chrome and Edge take a host that is ASCII as it stands, xn-- labels
  // included, without IDNA; the URL Standard does the same for one without
  // xn-- labels. Any other host goes through IDNA whole.
  bool plain =
      std::all_of(written->begin(), written->end(), [](const Point& p) { return p.value < 0x80; });
  return write_domain(domain, plain);
}

}  // namespace browser_host
