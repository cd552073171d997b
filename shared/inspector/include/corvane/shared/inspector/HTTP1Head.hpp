#pragma once
// The head of an HTTP/1 message as the Inspector reads it, and the header rules its parser, its
// message reader and the rule relay share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// Which direction's grammar and framing apply.
enum class HTTP1Kind : std::uint8_t { request, response };

// No text of its own: where it is shown, its case name is.
enum class HTTP1ParseError : std::uint8_t {
  headTooLarge,
  malformedStartLine,
  malformedHeader,
  invalidContentLength,
  unsupportedTransferEncoding,
  invalidChunk,
  // A line ended by a line feed without its carriage return, or a carriage return alone.
  bareLineEnding,
  // A header line continuing the one before (obs-fold).
  foldedHeader,
  // Both Transfer-Encoding and Content-Length: servers disagree on which one frames the body.
  lengthWithTransferEncoding,
};

std::string_view text(HTTP1ParseError error);
// Why a message was refused, as a sentence for an answer or a session's failure.
std::string_view description(HTTP1ParseError error);
// Whether a field value holds a control byte other than a tab, or DEL: such a head is refused.
bool hasFieldValueControlByte(std::string_view value);

struct HTTP1Head {
  struct StartLine {
    struct Request {
      std::string method;
      std::string target;
      std::string version;
      bool operator==(const Request&) const = default;
    };
    struct Response {
      std::string version;
      std::int64_t status = 0;
      std::string reason;
      bool operator==(const Response&) const = default;
    };

    std::variant<Request, Response> line;

    const Request* request() const { return std::get_if<Request>(&line); }
    const Response* response() const { return std::get_if<Response>(&line); }

    // Only the space character separates the parts. A request line has exactly three parts, a
    // token method and a version beginning "HTTP/1."; a status line a version beginning
    // "HTTP/1.", a three-digit status from 100 to 999 and an optional reason with spaces.
    static std::optional<StartLine> parse(std::string_view line, HTTP1Kind kind);

    bool operator==(const StartLine&) const = default;
  };

  StartLine start;
  // In arrival order; names as sent, values trimmed.
  std::vector<HTTPHeader> headers;

  // The values of every header called `name` (any letter case), unchanged, in order.
  std::vector<std::string> values(std::string_view name) const;
  // The first value of the header called `name`.
  std::optional<std::string> firstValue(std::string_view name) const;
  // A body of server-sent events: the first Content-Type is text/event-stream (parameters
  // aside) and every Content-Encoding token is "identity".
  bool isEventStream() const;

  bool operator==(const HTTP1Head&) const = default;
};

// What "Content-Length" tokens say: no length without tokens, else every token equal to the first
// and 1 to 18 ASCII digits; anything else is invalid (`invalidContentLength`).
struct ContentLength {
  std::optional<std::int64_t> length;
  bool invalid = false;
  bool operator==(const ContentLength&) const = default;
};
ContentLength contentLength(const std::vector<std::string>& tokens);

// A chunk-size line (its CR LF removed): 1 to 15 hexadecimal digits at its start, then nothing, or
// white space and ";" and extensions without control characters other than tab; nothing otherwise.
std::optional<std::int64_t> parseChunkSize(std::string_view line);

}  // namespace corvane
