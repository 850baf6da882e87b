// The rules the host check and its differential test share: the UTS #46
// options browsers run, and the oldest Unicode version the check is built on.
#pragma once

#include <unicode/uidna.h>

#include <cstdint>

namespace browser_host {

// The URL Standard's "domain to ASCII" when not strict, as browsers run it:
// nontransitional processing, CheckBidi and CheckJoiners, no STD3 rules.
inline constexpr uint32_t kUts46Options = UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI |
                                          UIDNA_CHECK_CONTEXTJ;

// What that step leaves unchecked: lengths (VerifyDnsLength is false) and
// hyphens (CheckHyphens is false).
inline constexpr uint32_t kUts46Unchecked =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Unicode 15.0, that of ICU 72 (Debian 12), the oldest ICU this tool is built
// with (CMakeLists.txt asks for no older). What Unicode had assigned by then
// every such ICU reads alike, as far as Unicode's stability policies reach;
// a character assigned later, one of them knows and another does not.
inline constexpr uint8_t kOldestUnicode[] = {15, 0};

// Whether Unicode 15.0 assigned `c`.
bool assigned_by_oldest(char32_t c);

}  // namespace browser_host
