#include "corvane/app/inspector/composer/ComposerImport.hpp"

#include <uriparser/Uri.h>

#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/data/PercentDecoding.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane {
namespace {

std::string formPiece(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return percentDecoded(spaced).value_or(spaced);
}

}  // namespace

std::optional<std::string> urlHost(std::string_view url) {
  const std::string text(url);
  UriUriA uri;
  const char* errorAt = nullptr;
  if (uriParseSingleUriA(&uri, text.c_str(), &errorAt) != URI_SUCCESS) return std::nullopt;
  std::optional<std::string> host;
  if (uri.hostText.first != nullptr && uri.hostText.first != uri.hostText.afterLast) {
    host.emplace(uri.hostText.first, uri.hostText.afterLast);
  }
  uriFreeUriMembersA(&uri);
  return host;
}

void removeContentTypes(std::vector<ComposerPair>& headers, std::string_view lowerPrefix) {
  std::erase_if(headers, [&](const ComposerPair& h) {
    return equalsIgnoringASCIICase(h.name, "Content-Type") && asciiLowercased(h.value).starts_with(lowerPrefix);
  });
}

std::string_view description(ComposerImportError error) {
  switch (error) {
    case ComposerImportError::notCurl: return "The text does not start with curl.";
    case ComposerImportError::unterminatedQuote: return "A quote in the command is not closed.";
    case ComposerImportError::noURL: return "The command has no URL.";
    case ComposerImportError::unknownFormat: return "Not a Corvane or Postman v2.1 collection.";
    case ComposerImportError::invalidJSON: return "The file is not valid JSON.";
  }
  return {};
}

bool parseAuthorization(const ComposerPair& header, ComposerAuth& auth, std::optional<std::string>& secret) {
  if (!equalsIgnoringASCIICase(header.name, "Authorization")) return false;
  const std::string lower = asciiLowercased(header.value);
  if (lower.starts_with("bearer ")) {
    auth.kind = ComposerAuthKind::bearer;
    secret = std::string(trimmed(std::string_view(header.value).substr(7)));
    return true;
  }
  if (!lower.starts_with("basic ")) return false;
  const auto bytes = base64Decode(trimmed(std::string_view(header.value).substr(6)));
  if (!bytes) return false;
  const std::string text(bytes->begin(), bytes->end());
  const std::size_t colon = text.find(':');
  if (!isWellFormedUtf8(text) || colon == std::string::npos) return false;
  auth.kind = ComposerAuthKind::basic;
  auth.username = text.substr(0, colon);
  secret = text.substr(colon + 1);
  return true;
}

std::optional<std::string> headersToPairs(std::vector<ComposerPair>& headers, ComposerAuth& auth) {
  std::optional<std::string> secret;
  std::erase_if(headers, [&](const ComposerPair& header) { return parseAuthorization(header, auth, secret); });
  return secret;
}

std::optional<std::vector<ComposerPair>> formBodyToPairs(std::string_view body) {
  if (body.empty()) return std::nullopt;
  std::vector<ComposerPair> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t amp = std::min(body.find('&', start), body.size());
    const std::string_view piece = body.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    out.push_back({Uuid::random(), formPiece(piece.substr(0, equals)), formPiece(piece.substr(equals + 1)), true});
  }
  return out;
}

std::string requestName(std::string_view method, std::string_view url) {
  const std::string text(url);
  const auto host = urlHost(text);
  std::string name(method);
  name += ' ';
  if (!host) return name + text;
  // The path runs from the first "/" after the authority to the query or fragment.
  const std::size_t authority = text.find("//");
  std::size_t pathStart = text.find_first_of("/?#", authority == std::string::npos ? 0 : authority + 2);
  std::string path;
  if (pathStart != std::string::npos && text[pathStart] == '/') {
    const std::size_t end = text.find_first_of("?#", pathStart);
    path = text.substr(pathStart, end == std::string::npos ? std::string::npos : end - pathStart);
  }
  path = percentDecoded(path).value_or(path);
  if (path.empty()) path.push_back('/');
  name += *host;
  name += path;
  return name;
}

}  // namespace corvane
