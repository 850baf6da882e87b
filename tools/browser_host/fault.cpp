/*
 * Turns a Fault into one English clause. reason writes a lead-in for the percent signs, own_reason
 * picks the wording by kind, and ipv4_reason finishes the sentence for the ipv4_ kinds. Which
 * fields are used depends on the kind, so whoever builds a Fault must fill those its kind quotes;
 * nothing here checks them.
 */
#include "tools/browser_host/fault.h"

#include "tools/browser_host/host_text.h"

namespace browser_host {
namespace {

// own_reason calls this only for the five ipv4_ kinds, so the default stands for
// ipv4_last_part_too_big. A further ipv4_ kind needs its own case here, or it would be reported as
// a last part too big.
std::string ipv4_reason(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::ipv4_too_many_parts:
      return "it has more than four parts";
    case FaultKind::ipv4_empty_part:
      return "it has an empty part";
    case FaultKind::ipv4_not_a_number:
      return "'" + fault.quoted + "' is not a decimal, octal or hex number";
    case FaultKind::ipv4_part_over_255:
      return "a part before the last is over 255";
    default:
      return "its last part is too big";
  }
}

std::string own_reason(const Fault& fault) {
  // Shared by the kinds that quote a label. For the others quoted may be empty or hold something
  // else, and this string goes unused.
  std::string label = "the label '" + fault.quoted + "'";
  switch (fault.kind) {
    case FaultKind::not_utf8:
      return "the host is not valid UTF-8 after percent-decoding";
    // U+0085 written as %C2%85 gives "the host holds U+0085, a control character (after
    // percent-decoding %C2%85)".
    case FaultKind::character:
      return "the host holds " + described(fault.character) +
             (fault.escapes.empty() ? "" : " (after percent-decoding " + fault.escapes + ")");
    case FaultKind::unclosed_bracket:
      return "the host opens a bracket it does not close";
    case FaultKind::ipv_future:
      return "browsers do not open IPvFuture addresses such as [" + fault.quoted + "]";
    case FaultKind::not_ipv6:
      return "[" + fault.quoted + "] is not an IPv6 address browsers accept";
    case FaultKind::ipv4_too_many_parts:
    case FaultKind::ipv4_empty_part:
    case FaultKind::ipv4_not_a_number:
    case FaultKind::ipv4_part_over_255:
    case FaultKind::ipv4_last_part_too_big:
      return "the host ends in a number, so browsers read it as an IPv4 address, but " +
             ipv4_reason(fault);
    case FaultKind::ace_not_ascii:
      return label + " starts with xn-- but is not ASCII";
    case FaultKind::ace_not_punycode:
      return label + " is not valid Punycode";
    case FaultKind::ace_decodes_to_character:
      return label + " decodes to " + described(fault.character);
    // The label xn--abc- is such a case: it decodes to abc, which is ASCII and needs no encoding.
    case FaultKind::ace_not_as_idna_writes:
      return label +
             " decodes to text that IDNA would not write so: ASCII alone, or characters a label "
             "may not hold as they are";
    case FaultKind::leading_mark:
      return "a label starts with the combining mark " + describe(fault.code_point);
    case FaultKind::joiner:
      return "the joiner " + describe(fault.code_point) +
             " follows no virama and does not stand between letters that join";
    case FaultKind::bidi:
      return "the host breaks the rules for right-to-left text in domain names (RFC 5893), which "
             "browsers check";
    case FaultKind::label_breaks_idna:
      return label + " breaks Unicode's IDNA rules";
    case FaultKind::idna_refuses:
      return "Unicode's IDNA processing refuses the host";
    case FaultKind::empty:
      return "the host is empty once ignorable characters are dropped";
    case FaultKind::forbidden_once_mapped:
      return "browsers read the host as text holding the forbidden character " +
             describe(fault.code_point);
  }
  return "Unicode's IDNA processing refuses the host";
}

}  // namespace

std::string reason(const Fault& fault) {
  std::string out;
  // Each lead-in ends in "and ", so several of them in a row still run on into the clause from
  // own_reason.
  for (char32_t percent : fault.percent_signs)
    out += "Chrome and Edge read " + named(percent) + " as '%' starting an escape, and ";
  return out + own_reason(fault);
}

}  // namespace browser_host
