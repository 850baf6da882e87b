#include "tools/browser_host/browser_host.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text/ascii.h"
#include "text/percent.h"
#include "text/utf8.h"
#include "tools/browser_host/character_fault.h"
#include "tools/browser_host/host_text.h"
#include "tools/browser_host/ip_address.h"
#include "tools/idna/idna.h"

namespace browser_host {
namespace {

bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Why an xn-- label that IDNA refused is refused, naming what it decodes to.
Fault ace_fault(std::string_view label, uint32_t errors) {
  Fault fault{.kind = FaultKind::ace_not_as_idna_writes, .quoted = std::string(label)};
  bool ascii = std::all_of(label.begin(), label.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    fault.kind = FaultKind::ace_not_ascii;
    return fault;
  }
  std::optional<std::u32string> decoded = idna::punycode_decode(label.substr(4));
  if (!decoded || (errors & idna::kPunycode)) {
    fault.kind = FaultKind::ace_not_punycode;
    return fault;
  }
  for (char32_t c : *decoded) {
    if (std::optional<CharacterFault> character = character_fault(c)) {
      fault.kind = FaultKind::ace_decodes_to_character;
      fault.character = *character;
      return fault;
    }
  }
  return fault;
}

// Why browsers refuse a label, as IDNA read it (`label`, decoded from
// Punycode where it could be) and as written (`shown`).
Fault label_fault(std::u32string_view label, std::string_view shown, uint32_t errors) {
  if (idna::is_ace(shown) && (errors & (idna::kPunycode | idna::kInvalidAce | idna::kDisallowed)))
    return ace_fault(shown, errors);
  if (errors & idna::kLeadingMark) {
    return Fault{.kind = FaultKind::leading_mark, .code_point = label.empty() ? 0 : label[0]};
  }
  if (errors & idna::kContextJ) {
    auto joiner = std::find_if(label.begin(), label.end(), is_joiner);
    return Fault{.kind = FaultKind::joiner,
                 .code_point = joiner == label.end() ? char32_t{0x200D} : *joiner};
  }
  if (errors & idna::kBidi) return Fault{.kind = FaultKind::bidi};
  return Fault{.kind = FaultKind::label_breaks_idna, .quoted = std::string(shown)};
}

// Why browsers refuse `domain`, whose processing gave `errors` label by label.
Fault domain_fault(std::string_view domain, const std::vector<uint32_t>& errors) {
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
  return Fault{.kind = FaultKind::idna_refuses};
}

base::Result<Host, Fault> parse_ip_literal(std::string_view host) {
  if (!host.ends_with(']')) return Fault{.kind = FaultKind::unclosed_bracket};
  std::string_view inside = host.substr(1, host.size() - 2);
  if (!inside.empty() && text::to_lower(inside[0]) == 'v')
    return Fault{.kind = FaultKind::ipv_future, .quoted = std::string(inside)};
  std::optional<Ipv6> pieces = parse_ipv6(inside);
  if (!pieces) return Fault{.kind = FaultKind::not_ipv6, .quoted = std::string(inside)};
  return Host{write_ipv6(*pieces), {}};
}

// The host browsers write for `domain`: `plain` when it is ASCII as written,
// which they take without IDNA.
base::Result<Host, Fault> write_domain(const std::string& domain, bool plain) {
  idna::Processed ascii = plain ? idna::Processed{domain, 0, {}} : idna::to_ascii(domain);
  if (plain) std::transform(domain.begin(), domain.end(), ascii.text.begin(), text::to_lower);
  if (ascii.errors != 0) return domain_fault(domain, ascii.label_errors);
  if (ascii.text.empty()) return Fault{.kind = FaultKind::empty};
  auto forbidden = std::find_if(ascii.text.begin(), ascii.text.end(), [](char c) {
    return forbidden_in_domain(static_cast<unsigned char>(c));
  });
  if (forbidden != ascii.text.end()) {
    return Fault{.kind = FaultKind::forbidden_once_mapped,
                 .code_point = static_cast<unsigned char>(*forbidden)};
  }
  if (!ends_in_number(ascii.text)) return Host{ascii.text, {}};
  base::Result<std::string, Fault> address = parse_ipv4(ascii.text);
  if (address.failed()) return address.error();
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
base::Result<Host, Fault> parse_wide_percent(std::string_view domain, char32_t percent) {
  idna::Processed mapped = idna::to_unicode(domain);
  base::Result<Host, Fault> again =
      mapped.errors == 0 ? parse(mapped.text) : domain_fault(domain, mapped.label_errors);
  if (again.failed()) {
    Fault fault = again.error();
    fault.percent_signs.insert(fault.percent_signs.begin(), percent);
    return fault;
  }
  Host opened = std::move(again).value();
  std::string why = "the host holds " + named(percent) +
                    ", which Chrome and Edge read as '%' starting an escape (they open " +
                    opened.written + "); Firefox refuses the address";
  opened.unsure.insert(opened.unsure.begin(), {percent, why});
  return opened;
}

}  // namespace

base::Result<Host, Fault> parse(std::string_view host) {
  if (host.starts_with('[')) return parse_ip_literal(host);
  std::string domain = text::percent::decode(host);
  std::optional<std::vector<Point>> written = code_points(domain);
  if (!written) return Fault{.kind = FaultKind::not_utf8};
  auto wide = std::find_if(written->begin(), written->end(),
                           [](const Point& p) { return is_wide_percent(p.value); });
  if (wide != written->end()) return parse_wide_percent(domain, wide->value);
  for (const Point& p : *written) {
    if (std::optional<CharacterFault> character = character_fault(p.value)) {
      return Fault{.kind = FaultKind::character,
                   .character = *character,
                   .escapes = escapes_of(host, p.bytes)};
    }
  }
  // Chrome and Edge take a host that is ASCII as it stands, xn-- labels
  // included, without IDNA; the URL Standard does the same for one without
  // xn-- labels. Any other host goes through IDNA whole.
  bool plain =
      std::all_of(written->begin(), written->end(), [](const Point& p) { return p.value < 0x80; });
  return write_domain(domain, plain);
}

}  // namespace browser_host
