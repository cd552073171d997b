#pragma once
// "Open in Composer": one exchange the Inspector captured becomes a new Composer request, without
// the headers of the captured connection, its Authorization header turned into the request's
// authentication and the credential handed back apart; and the lines the capture comparison
// shows for headers and bodies. A session shown masked (its secrets not revealed) hands over no
// masked value: the mask is the viewer's stand-in, never something to send.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::CaptureImport {

struct Result {
  ComposerRequest request;
  // The bearer token or Basic password the capture carried, to keep under the auth's reference.
  std::optional<std::string> secret;
  // The capture's credential, or a header or query value, stood masked: none of it came over. The
  // secret is then absent, and such header and query rows are kept switched off with no value.
  bool secretWithheld = false;
  bool operator==(const Result&) const = default;
};

// None for a session without an HTTP request.
std::optional<Result> request(const InspectorSession& session);

// "name: value" per header, names lower-cased, sorted.
std::vector<std::string> headerLines(std::span<const HTTPHeader> headers);

// JSON written again with sorted keys, else the UTF-8 text, cut at every line feed; one
// "(binary, N bytes)" line for other bytes; none for an empty body.
std::vector<std::string> bodyLines(std::span<const std::uint8_t> body);

}  // namespace corvane::CaptureImport
