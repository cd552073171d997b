#include "corvane/app/inspector/composer/PreparedRequest.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>

#include "corvane/app/inspector/data/PercentDecoding.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane {
namespace {

using Kind = ComposerError::Kind;

std::unexpected<ComposerError> failure(Kind kind, std::string subject, std::vector<std::string> names = {}) {
  return std::unexpected(ComposerError{kind, std::move(subject), std::move(names)});
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Whether the text parses as an absolute URL with one of the sending schemes and a host.
bool isSendableURL(const std::string& url) {
  UriUriA uri;
  const char* errorAt = nullptr;
  if (uriParseSingleUriA(&uri, url.c_str(), &errorAt) != URI_SUCCESS) return false;
  const std::string scheme =
      uri.scheme.first ? asciiLowercased(std::string_view(uri.scheme.first, uri.scheme.afterLast)) : "";
  const bool hasHost = uri.hostText.first != nullptr && uri.hostText.first != uri.hostText.afterLast;
  uriFreeUriMembersA(&uri);
  constexpr std::array schemes = {"http", "https", "ws", "wss"};
  return hasHost && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// What makes a header value unsafe to put on the wire, in words; none when it is safe.
std::optional<std::string_view> unsafeInValue(std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return "a line break";
  if (value.find('\0') != std::string_view::npos) return "a NUL character";
  return std::nullopt;
}

// "type/subtype" of HTTP tokens, optionally followed by parameters, on one line; empty is allowed.
bool isSafeContentType(std::string_view type) {
  if (type.empty()) return true;
  if (unsafeInValue(type)) return false;
  const std::string_view media = trimmed(type.substr(0, type.find(';')));
  const std::size_t slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view main = media.substr(0, slash), sub = media.substr(slash + 1);
  return !main.empty() && !sub.empty() && isHTTPToken(main) && isHTTPToken(sub);
}

struct Preparation {
  const VariableResolver& variables;
  std::vector<std::string> missing;

  std::string resolved(std::string_view text) {
    VariableResolver::Resolved out = variables.resolve(text);
    missing.insert(missing.end(), out.missing.begin(), out.missing.end());
    return std::move(out.text);
  }

  // The enabled, named rows as "name=value" items, each side resolved and encoded.
  std::vector<std::string> items(const std::vector<ComposerPair>& rows) {
    std::vector<std::string> out;
    for (const ComposerPair& row : rows) {
      if (!row.enabled || row.name.empty()) continue;
      std::string name = queryEncoded(resolved(row.name));
      out.push_back(std::move(name) + "=" + queryEncoded(resolved(row.value)));
    }
    return out;
  }
};

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string withQuery(const std::string& url, const std::vector<std::string>& items) {
  if (items.empty()) return url;
  const std::size_t hash = url.find('#');
  const std::string base = url.substr(0, hash);
  std::string separator = "&";
  if (base.find('?') == std::string::npos) {
    separator = "?";
  } else if (base.ends_with('?') || base.ends_with('&')) {
    separator.clear();
  }
  std::string out = base + separator + joined(items, "&");
  if (hash != std::string::npos) out += url.substr(hash);
  return out;
}

std::optional<std::vector<std::uint8_t>> graphQLBody(Preparation& preparation, const ComposerBody& body) {
  json::Value object = {{"query", preparation.resolved(body.graphQLQuery)}};
  const std::string variables(trimmingWhitespace(preparation.resolved(body.graphQLVariables)));
  if (!variables.empty()) {
    if (auto parsed = json::parse(variables)) object["variables"] = std::move(*parsed);
  }
  return bytesOf(json::write(object));
}

std::string contentTypeOf(const ComposerRequest& request, ComposerBodyKind kind) {
  switch (kind) {
    case ComposerBodyKind::json:
    case ComposerBodyKind::graphql: return "application/json";
    case ComposerBodyKind::form: return "application/x-www-form-urlencoded";
    case ComposerBodyKind::raw: return request.body.rawContentType.empty() ? "text/plain" : request.body.rawContentType;
    case ComposerBodyKind::none:
    case ComposerBodyKind::multipart: break;
  }
  return {};
}

std::string boundary() {
  std::string text = Uuid::random().text();
  std::erase(text, '-');
  return "CorvaneBoundary" + text;
}

// A name or file name inside a quoted Content-Disposition parameter.
std::string dispositionEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

// What sending refuses to put on the wire as it is: a method or header name that is no token, a
// header value or part content type that would end its line early.
std::optional<ComposerError> unsafeForTheWire(const PreparedRequest& prepared) {
  if (prepared.method.empty() || !isHTTPToken(prepared.method)) {
    return ComposerError{Kind::invalidMethod, prepared.method, {}};
  }
  for (const HTTPHeader& header : prepared.headers) {
    if (header.name.empty() || !isHTTPToken(header.name))
      return ComposerError{Kind::invalidHeaderName, header.name, {}};
    if (const auto what = unsafeInValue(header.value)) {
      return ComposerError{Kind::invalidHeaderValue, header.name, {std::string(*what)}};
    }
  }
  for (const PreparedPart& part : prepared.parts) {
    if (part.contentType && !isSafeContentType(*part.contentType)) {
      return ComposerError{Kind::invalidPartContentType, part.name, {}};
    }
  }
  return std::nullopt;
}

std::string queryPiece(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  if (spaced.find("{{") != std::string::npos) return spaced;
  return percentDecoded(spaced).value_or(spaced);
}

}  // namespace

std::string ComposerError::description() const {
  switch (kind) {
    case Kind::invalidURL: return "Not a valid URL: " + (subject.empty() ? std::string("empty") : subject);
    case Kind::unreadableFile: return "Cannot read the file " + subject;
    case Kind::notSupported: return subject + " is not supported yet";
    case Kind::missingVariables: {
      std::vector<std::string> written;
      for (const std::string& name : names) written.push_back("{{" + name + "}}");
      return "Not defined: " + joined(written, ", ");
    }
    case Kind::invalidMethod: return "The method " + subject + " is not a valid HTTP method.";
    case Kind::invalidHeaderName: return "The header name " + subject + " is not a valid HTTP header name.";
    case Kind::invalidHeaderValue:
      return "The header " + subject + " holds " + (names.empty() ? std::string("a line break") : names.front()) + ".";
    case Kind::invalidPartContentType: return "The content type of the part " + subject + " is not a valid media type.";
  }
  return {};
}

std::expected<PreparedRequest, ComposerError> PreparedRequest::prepare(const ComposerRequest& request,
                                                                       const VariableResolver& variables,
                                                                       const ComposerSecrets& secrets,
                                                                       bool forSending) {
  if (request.kind == ComposerRequestKind::grpc) return failure(Kind::notSupported, "gRPC");
  Preparation preparation{variables, {}};
  PreparedRequest prepared;

  std::string url(trimmingWhitespace(preparation.resolved(request.url)));
  if (forSending && url.find("{{") != std::string::npos && !preparation.missing.empty()) {
    return failure(Kind::missingVariables, url, uniqueNames(preparation.missing));
  }
  if (!url.empty() && url.find("://") == std::string::npos && !url.starts_with("{{")) {
    url.insert(0, request.kind == ComposerRequestKind::websocket ? "ws://" : "http://");
  }
  url = withQuery(url, preparation.items(request.params));
  if (forSending && !isSendableURL(url)) return failure(Kind::invalidURL, url);
  prepared.url = std::move(url);

  for (const ComposerPair& row : request.headers) {
    if (!row.enabled || row.name.empty()) continue;
    std::string name = preparation.resolved(row.name);
    prepared.headers.push_back({std::move(name), preparation.resolved(row.value)});
  }

  // Read and resolved for every kind, so its undefined names are always reported.
  const std::string token = preparation.resolved(secrets.secret(request.auth.secretRef).value_or(""));
  switch (request.auth.kind) {
    case ComposerAuthKind::none: break;
    case ComposerAuthKind::bearer:
      if (!containsHeader("Authorization", prepared.headers)) {
        prepared.headers.push_back({"Authorization", "Bearer " + token});
      }
      break;
    case ComposerAuthKind::basic:
      if (!containsHeader("Authorization", prepared.headers)) {
        const std::string credentials = preparation.resolved(request.auth.username) + ":" + token;
        prepared.headers.push_back({"Authorization", "Basic " + base64Encode(bytesOf(credentials))});
      }
      break;
    case ComposerAuthKind::apiKey: {
      std::string name = preparation.resolved(request.auth.headerName);
      if (name.empty()) name = "X-API-Key";
      if (!containsHeader(name, prepared.headers)) prepared.headers.push_back({std::move(name), token});
      break;
    }
  }

  prepared.method = asciiUppercased(request.method);
  std::string partsBoundary;
  switch (request.kind) {
    case ComposerRequestKind::websocket: prepared.method = "GET"; break;
    case ComposerRequestKind::graphql:
      prepared.method = "POST";
      prepared.bodyKind = ComposerBodyKind::graphql;
      prepared.body = graphQLBody(preparation, request.body);
      break;
    case ComposerRequestKind::http:
    case ComposerRequestKind::grpc:
      prepared.bodyKind = request.body.kind;
      switch (request.body.kind) {
        case ComposerBodyKind::none: break;
        case ComposerBodyKind::json:
        case ComposerBodyKind::raw: prepared.body = bytesOf(preparation.resolved(request.body.text)); break;
        case ComposerBodyKind::form: prepared.body = bytesOf(joined(preparation.items(request.body.form), "&")); break;
        case ComposerBodyKind::graphql: prepared.body = graphQLBody(preparation, request.body); break;
        case ComposerBodyKind::multipart:
          for (const ComposerPart& part : request.body.parts) {
            if (!part.enabled || part.name.empty()) continue;
            std::optional<std::string> path;
            if (part.filePath) path = preparation.resolved(*part.filePath);
            std::string name = preparation.resolved(part.name);
            prepared.parts.push_back(
                {std::move(name), preparation.resolved(part.value), std::move(path), part.contentType});
          }
          partsBoundary = boundary();
          break;
      }
      break;
  }

  if (prepared.bodyKind == ComposerBodyKind::multipart) {
    std::erase_if(prepared.headers, [](const HTTPHeader& h) { return h.isNamed("Content-Type"); });
    prepared.headers.push_back({"Content-Type", "multipart/form-data; boundary=" + partsBoundary});
  } else if (prepared.bodyKind != ComposerBodyKind::none && !containsHeader("Content-Type", prepared.headers)) {
    prepared.headers.push_back({"Content-Type", contentTypeOf(request, prepared.bodyKind)});
  }
  prepared.missing = uniqueNames(std::move(preparation.missing));

  if (forSending) {
    if (auto unsafe = unsafeForTheWire(prepared)) return std::unexpected(std::move(*unsafe));
    if (prepared.bodyKind == ComposerBodyKind::multipart) {
      auto body = multipartBody(prepared.parts, partsBoundary);
      if (!body) return std::unexpected(body.error());
      prepared.body = std::move(*body);
    }
  }
  return prepared;
}

std::expected<std::vector<std::uint8_t>, ComposerError> PreparedRequest::multipartBody(
    std::span<const PreparedPart> parts, std::string_view boundary) {
  std::string out;
  for (const PreparedPart& part : parts) {
    out.append("--").append(boundary).append("\r\n");
    if (!part.filePath) {
      out.append("Content-Disposition: form-data; name=\"").append(dispositionEscaped(part.name)).append("\"\r\n");
      if (part.contentType) out.append("Content-Type: ").append(*part.contentType).append("\r\n");
      out.append("\r\n").append(part.value).append("\r\n");
      continue;
    }
    const auto bytes = readFile(*part.filePath);
    if (!bytes) return failure(Kind::unreadableFile, *part.filePath);
    const std::string fileName = std::filesystem::path(*part.filePath).filename().string();
    out.append("Content-Disposition: form-data; name=\"")
        .append(dispositionEscaped(part.name))
        .append("\"; filename=\"")
        .append(dispositionEscaped(fileName))
        .append("\"\r\n");
    out.append("Content-Type: ").append(part.contentType.value_or("application/octet-stream")).append("\r\n\r\n");
    out.append(*bytes).append("\r\n");
  }
  out.append("--").append(boundary).append("--\r\n");
  return bytesOf(out);
}

std::string queryEncoded(std::string_view text) {
  static constexpr std::string_view kept = "!$'()*,-./:;@_~";
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    }
  }
  return out;
}

SplitURL splitQuery(std::string_view url) {
  const std::size_t mark = url.find('?');
  if (mark == std::string_view::npos) return {std::string(url), {}};
  std::string_view query = url.substr(mark + 1);
  std::string_view fragment;
  if (const std::size_t hash = query.find('#'); hash != std::string_view::npos) {
    fragment = query.substr(hash);
    query = query.substr(0, hash);
  }
  SplitURL out{std::string(url.substr(0, mark)) + std::string(fragment), {}};
  std::size_t start = 0;
  while (start <= query.size()) {
    const std::size_t amp = std::min(query.find('&', start), query.size());
    if (amp > start) out.query.push_back(queryPair(query.substr(start, amp - start)));
    start = amp + 1;
  }
  return out;
}

ComposerPair queryPair(std::string_view item) {
  const std::size_t equals = item.find('=');
  const std::string_view name = item.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
  return {Uuid::random(), queryPiece(name), queryPiece(value), true};
}

bool containsHeader(std::string_view name, std::span<const HTTPHeader> headers) {
  return std::any_of(headers.begin(), headers.end(), [&](const HTTPHeader& h) { return h.isNamed(name); });
}

std::vector<std::string> uniqueNames(std::vector<std::string> names) {
  std::vector<std::string> out;
  for (std::string& name : names) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

json::Value json::Codec<PreparedPart>::write(const PreparedPart& part, DateForm) {
  Value out = {{"name", part.name}, {"value", part.value}};
  if (part.filePath) out["filePath"] = *part.filePath;
  if (part.contentType) out["contentType"] = *part.contentType;
  return out;
}

PreparedPart json::Codec<PreparedPart>::read(const Reader& reader, DateForm) {
  return {reader.string("name"), reader.string("value"), reader.optionalString("filePath"),
          reader.optionalString("contentType")};
}

json::Value json::Codec<PreparedRequest>::write(const PreparedRequest& request, DateForm form) {
  Value missing = Value::array();
  for (const std::string& name : request.missing) missing.push_back(name);
  Value out = {{"method", request.method},
               {"url", request.url},
               {"headers", writeRecords(request.headers, form)},
               {"parts", writeRecords(request.parts, form)},
               {"bodyKind", rawValue(request.bodyKind)},
               {"missing", std::move(missing)}};
  if (request.body) out["body"] = base64Encode(*request.body);
  return out;
}

PreparedRequest json::Codec<PreparedRequest>::read(const Reader& reader, DateForm form) {
  PreparedRequest request;
  request.method = reader.string("method");
  request.url = reader.string("url");
  request.headers = reader.records<HTTPHeader>("headers", form);
  if (const auto body = reader.optionalString("body")) {
    auto bytes = base64Decode(*body);
    if (!bytes) fail("The value of \"" + reader.describe("body") + "\" is not Base64.");
    request.body = std::move(*bytes);
  }
  request.parts = reader.records<PreparedPart>("parts", form);
  request.bodyKind = reader.enumeration<ComposerBodyKind>(
      "bodyKind", [](std::string_view text) { return caseWithRawValue<ComposerBodyKind>(text); });
  request.missing = reader.texts("missing");
  return request;
}

}  // namespace corvane
