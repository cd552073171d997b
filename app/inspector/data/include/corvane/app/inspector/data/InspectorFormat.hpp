#pragma once
// How the Inspector shows captured data: the status chip, the table's path and type columns, the
// program name, durations and clock times, header lookup, the class of a body by its content type,
// how a body is shown, the raw HTTP/1 text of a message and the command behind "Copy as cURL".
// Pure functions of their arguments; any thread may call them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::InspectorFormat {

// The class of a body by its content type.
enum class ContentKind : std::uint8_t { json, html, javascript, css, image, text, other };

// How the detail pane shows one body.
struct BodyPresentation {
  enum class Case : std::uint8_t { notCaptured, json, text, image, binary, empty };
  Case kind = Case::empty;
  // The recorded size for `notCaptured` and `binary`.
  std::int64_t size = 0;
  // The laid-out JSON for `json`, the decoded text for `text`.
  std::string text;
  // The picture's bytes for `image`.
  std::vector<std::uint8_t> bytes;
  bool operator==(const BodyPresentation&) const = default;
};

// The value of the first header named `name`, ASCII case ignored; later ones are not looked at.
std::optional<std::string> headerValue(std::string_view name, std::span<const HTTPHeader> headers);

// The program's display name: the last component of its path, else its signing identifier, else
// "unknown".
std::string appName(const AppIdentity& app);

// "" without a value, "250 ms" under a second, "1.00 s" from there.
std::string duration(std::optional<double> seconds);

// "14:03:09.042" in the process's time zone; the milliseconds are cut, never rounded up to 1000.
std::string clockTime(Date date);

// The status label, else "..." while connecting or open and "-" once over.
std::string statusText(const InspectorSession& session);
// The status chip's tone: Success for a 101 or a 2xx/3xx answer, Red for a failure, a denial or a
// 4xx/5xx, Accent for a sealed tunnel, Secondary while nothing is known or for a 1xx.
Tone statusTone(const InspectorSession& session);

// The type column's word ("json", "js", "tls", "ws", "redis", ...), possibly empty.
std::string kind(const InspectorSession& session);

// The request target, ":<port>" for a raw conversation, or why there is none.
std::string pathText(const InspectorSession& session);

// Nothing for a missing or empty type; parameters after ";" never matter.
std::optional<ContentKind> contentKind(std::optional<std::string_view> contentType);

BodyPresentation bodyPresentation(const CapturedBody& body, std::optional<std::string_view> contentType);

// The body part of the raw view, saying when it was not loaded, is binary or was cut.
std::string rawBodyText(const CapturedBody& body);
// Request line, headers, an empty line and the body, lines ending in a line feed.
std::string rawRequestText(const HTTPRequestRecord& request);
std::string rawResponseText(const HTTPResponseRecord& response, std::string_view version);

// Request headers never copied into a curl command, lower case.
std::span<const std::string_view> curlSkippedHeaders();

// The text as one POSIX shell word: single quotes around it, each single quote written '\''.
std::string shellQuoted(std::string_view text);

// The curl command that repeats the request, nothing without one. Every captured text reaches the
// shell single-quoted; a header that curl would read as a file name or that holds control
// characters is left out, a body that curl would read as a file name is passed literally, and a
// URL holding curl's range characters switches its ranges off, so captured bytes never change what
// the command does.
std::optional<std::string> curlCommand(const InspectorSession& session);

// The body laid out as JSON, one value per line; nothing when it is empty, not exactly one JSON
// value (a bare scalar counts, repeated member names are allowed) or not UTF-8.
std::optional<std::string> prettyBody(std::span<const std::uint8_t> body, std::string_view indent = "  ");

}  // namespace corvane::InspectorFormat
