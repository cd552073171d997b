#pragma once
// What the rule relay shares beyond the messages and their writers (RuleMessage.hpp): where a
// request goes, the rewrite step, and refusing header names that cannot be written.
//
// What a rule or an edit writes is checked before it reaches the wire: a header name that is not
// an HTTP token (or is empty) is refused and named, never written (an edited method likewise, in
// BreakpointResolution), and no control byte but a tab reaches the wire inside a value or a start
// line, so no rule can make one message carry a second one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/HTTP1Head.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/RuleMessage.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// Where a request goes.
struct RequestURL {
  // Lower case: "http" or "https" (a map-remote target's own scheme, lower-cased).
  std::string scheme;
  // Without brackets.
  std::string host;
  std::uint16_t port = 0;
  // Path and query as in a request line; "/" for an empty one.
  std::string target;

  // 443 for "https", 80 for any other scheme.
  std::uint16_t defaultPort() const;
  // The host, bracketed when it holds ":", then ":" and the port unless it is the default.
  std::string authority() const;
  // The scheme, "://", the authority and the target.
  std::string absoluteText() const;
  // The same request sent to `target` instead.
  RequestURL applying(const RemoteTarget& target) const;

  bool operator==(const RequestURL&) const = default;
};

// Removes the fields whose names cannot be written, naming each in `refusals`.
void refuseUnwritableHeaders(std::vector<HTTPHeader>& headers, RuleRefusals& refusals);

// The operations in order on one message. One that cannot act (a coded or non-JSON body, text
// that is not UTF-8) changes nothing; one that would write what cannot be written is refused.
[[nodiscard]] RuleRefusals applyRewrites(std::span<const RewriteOperation::Op> operations,
                                         std::vector<HTTPHeader>& headers, std::vector<std::uint8_t>& body);

}  // namespace corvane
