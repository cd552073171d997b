#pragma once
// A Composer request exactly as it goes on the wire: variables resolved, a scheme added where the
// user typed none, the enabled parameters appended as the query, the authentication header made
// from the request's secret and the body built by its kind. Sending, a WebSocket connect and every
// flow step prepare with `forSending`, which checks the URL, refuses a method or header that is no
// HTTP token or a header value holding a line break or NUL, and reads a multipart body's files;
// code export prepares leniently, only to show the request, and never reads a file.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// Why a request could not be prepared, with the sentence the user sees.
struct ComposerError {
  enum class Kind {
    invalidURL,
    unreadableFile,
    notSupported,
    missingVariables,
    // What sending refuses rather than put on the wire as it is.
    invalidMethod,
    invalidHeaderName,
    invalidHeaderValue,
    invalidPartContentType,
  };
  Kind kind = Kind::invalidURL;
  // The URL, path, feature, method, header name or part name the error is about.
  std::string subject;
  // The undefined names of `missingVariables`.
  std::vector<std::string> names;
  bool operator==(const ComposerError&) const = default;

  std::string description() const;
};

struct PreparedPart {
  std::string name;
  std::string value;
  std::optional<std::string> filePath;
  std::optional<std::string> contentType;
  bool operator==(const PreparedPart&) const = default;
};

struct PreparedRequest {
  std::string method;
  std::string url;
  // The request's enabled headers, then the authentication header, then the content type.
  std::vector<HTTPHeader> headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::vector<PreparedPart> parts;
  ComposerBodyKind bodyKind = ComposerBodyKind::none;
  // Variables used and not defined, each once, in the order first met.
  std::vector<std::string> missing;
  bool operator==(const PreparedRequest&) const = default;

  static std::expected<PreparedRequest, ComposerError> prepare(const ComposerRequest& request,
                                                               const VariableResolver& variables,
                                                               const ComposerSecrets& secrets, bool forSending);

  // The multipart body of `parts`; every file is read whole, and one that cannot be read fails it.
  static std::expected<std::vector<std::uint8_t>, ComposerError> multipartBody(std::span<const PreparedPart> parts,
                                                                               std::string_view boundary);
};

// The query characters kept as they are: RFC 3986's query set less "&=+#?". Everything else is
// written as "%" and two upper-case hexadecimal digits per byte, a space as "%20".
std::string queryEncoded(std::string_view text);

// The URL without its query (the fragment kept) and the query's items as enabled rows.
struct SplitURL {
  std::string url;
  std::vector<ComposerPair> query;
};
SplitURL splitQuery(std::string_view url);

// One query item, "name=value": "+" read as a space, then percent-escapes decoded unless the text
// holds "{{" (a text whose escapes do not decode to UTF-8 stays as it was).
ComposerPair queryPair(std::string_view item);

bool containsHeader(std::string_view name, std::span<const HTTPHeader> headers);

// The texts with every later repeat removed.
std::vector<std::string> uniqueNames(std::vector<std::string> names);

template <>
struct json::Codec<PreparedPart> {
  static Value write(const PreparedPart& part, DateForm form);
  static PreparedPart read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<PreparedRequest> {
  static Value write(const PreparedRequest& request, DateForm form);
  static PreparedRequest read(const Reader& reader, DateForm form);
};

}  // namespace corvane
