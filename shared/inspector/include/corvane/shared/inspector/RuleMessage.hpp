#pragma once
// A request and a response as the rule relay holds them, and the writers that put them on the
// wire again with framing that fits the body they now carry (a Content-Length, never chunked),
// with the header-list helpers and reason phrases they use. Apart from the rule types, so that
// what writes a message can be built and checked on its own.
//
// No control byte but a tab (CR, LF and NUL among them) and no DEL reaches the wire inside a value
// or a start line, and a header whose name is not an HTTP token is never written, so no change to
// a message can make it carry a second one or make a strict reader refuse its head.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/HTTP1Head.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

struct LocalAnswer;

// What a rule or an edit asked to write and was refused: one short lower-case phrase each, with
// outside text escaped, for the relay's log and the session's record.
using RuleRefusals = std::vector<std::string>;

struct RuleRequest {
  std::string method;
  // As in the request line.
  std::string target;
  std::string version;
  std::vector<HTTPHeader> headers;
  // Chunked coding removed; content coding untouched.
  std::vector<std::uint8_t> body;

  // The request whole, its body framed by a Content-Length; no Transfer-Encoding, no Expect.
  std::vector<std::uint8_t> serialized() const;
  // The head alone for a body forwarded as it arrives, with the framing headers of `arrived` (the
  // headers as received) in place of any this request now holds.
  std::vector<std::uint8_t> streamedHead(std::span<const HTTPHeader> arrived) const;
  // The host part of the last Host header, without brackets or port; nothing when none or empty.
  std::optional<std::string> hostFromHeader() const;
  // "Connection: close", or HTTP/1.0 without "keep-alive".
  bool wantsClose() const;

  bool operator==(const RuleRequest&) const = default;
};

struct RuleResponse {
  std::string version;
  std::int64_t status = 0;
  // May be empty.
  std::string reason;
  std::vector<HTTPHeader> headers;
  std::vector<std::uint8_t> body;

  // Nothing when `head` starts with a request line.
  static std::optional<RuleResponse> from(const HTTP1Head& head, std::vector<std::uint8_t> body);
  // A rule's local answer as an HTTP/1.1 response; header fields that cannot be written are left
  // out and named in `refusals`.
  static RuleResponse from(const LocalAnswer& answer, RuleRefusals& refusals);

  // The response whole as the answer to a request of `method`: no body after HEAD and for 1xx,
  // 204 and 304 (whose Content-Length stays as it was), otherwise a Content-Length for the body;
  // never chunked.
  std::vector<std::uint8_t> serialized(std::string_view method) const;
  bool wantsClose() const;

  bool operator==(const RuleResponse&) const = default;
};

// The value of the last header called `name` (any letter case).
std::optional<std::string> lastHeaderValue(std::string_view name, std::span<const HTTPHeader> headers);
// The first header called `name` keeps its place and spelling and takes `value`, later ones go;
// without one, {name, value} is appended.
void setHeader(std::string_view name, std::string value, std::vector<HTTPHeader>& headers);
void removeHeaders(std::string_view name, std::vector<HTTPHeader>& headers);

// A name that can go on the wire: a non-empty HTTP token.
bool isWritableHeaderName(std::string_view name);

// `startLine`, then every field as "name: value", then a blank line. Control bytes other than a
// tab (CR, LF and NUL among them) and DEL inside the start line and the values are written as
// spaces, and a field whose name cannot be written is left out, so the bytes are always exactly
// one head.
std::vector<std::uint8_t> serializeHead(std::string_view startLine, std::span<const HTTPHeader> headers);

// The registered reason phrase of a status, for the 45 codes the Inspector knows.
std::optional<std::string_view> httpReasonPhrase(std::int64_t status);
// What a response the Inspector builds carries: the registered phrase, else "Status".
std::string answerReasonPhrase(std::int64_t status);

}  // namespace corvane
