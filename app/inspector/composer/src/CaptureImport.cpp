#include "corvane/app/inspector/composer/CaptureImport.hpp"

#include <algorithm>
#include <array>

#include "corvane/app/inspector/composer/ComposerImport.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane::CaptureImport {
namespace {

bool isDropped(std::string_view name) {
  static constexpr std::array<std::string_view, 6> dropped = {"content-length",    "connection", "accept-encoding",
                                                              "transfer-encoding", "keep-alive", "proxy-connection"};
  const std::string lower = asciiLowercased(name);
  return std::find(dropped.begin(), dropped.end(), lower) != dropped.end();
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    out.emplace_back(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
    if (feed == std::string_view::npos) return out;
    start = feed + 1;
  }
}

bool isMasked(std::string_view value) { return value.find(secretMask) != std::string_view::npos; }

// A row whose value the viewer masked stays, so the user sees what to fill in, but sends nothing.
bool withhold(std::vector<ComposerPair>& rows) {
  bool any = false;
  for (ComposerPair& row : rows) {
    if (!isMasked(row.value)) continue;
    row.value.clear();
    row.enabled = false;
    any = true;
  }
  return any;
}

}  // namespace

std::optional<Result> request(const InspectorSession& session) {
  if (!session.request) return std::nullopt;
  const HTTPRequestRecord& captured = *session.request;
  SplitURL split = splitQuery(originText(session, captured));

  Result result;
  ComposerRequest& request = result.request;
  request.name = requestName(captured.method, split.url);
  request.method = asciiUppercased(captured.method);
  const std::optional<std::string> host = urlHost(split.url);
  request.url = std::move(split.url);
  request.params = std::move(split.query);
  request.captureSequence = session.sequence;

  for (const HTTPHeader& header : captured.headers) {
    if (isDropped(header.name)) continue;
    // The Host header is the URL's own; another virtual host is worth keeping.
    if (equalsIgnoringASCIICase(header.name, "Host") && host &&
        asciiLowercased(header.value).starts_with(asciiLowercased(*host))) {
      continue;
    }
    request.headers.push_back({Uuid::random(), header.name, header.value, true});
  }
  result.secret = headersToPairs(request.headers, request.auth);
  if (result.secret && isMasked(*result.secret)) {
    result.secret.reset();
    result.secretWithheld = true;
  }
  if (withhold(request.headers)) result.secretWithheld = true;
  if (withhold(request.params)) result.secretWithheld = true;

  const std::vector<std::uint8_t>& bytes = captured.body.data;
  const std::string text(bytes.begin(), bytes.end());
  if (text.empty() || !isWellFormedUtf8(text)) return result;
  const std::optional<std::string> type = InspectorFormat::headerValue("Content-Type", captured.headers);
  const std::optional<std::string> contentType = type ? std::optional(asciiLowercased(*type)) : std::nullopt;
  const std::optional<std::string> pretty = InspectorFormat::prettyBody(bytes, "  ");
  ComposerBody& body = request.body;
  const auto jsonBody = [&] {
    body.kind = ComposerBodyKind::json;
    body.text = pretty.value_or(text);
    removeContentTypes(request.headers, "application/json");
  };
  const auto rawBody = [&](std::string rawType) {
    body.kind = ComposerBodyKind::raw;
    body.text = text;
    body.rawContentType = std::move(rawType);
    removeContentTypes(request.headers, "");
  };
  if (!contentType) {
    if (pretty) {
      jsonBody();
    } else {
      rawBody("text/plain");
    }
  } else if (contentType->find("json") != std::string::npos) {
    jsonBody();
  } else if (contentType->find("x-www-form-urlencoded") != std::string::npos) {
    if (auto form = formBodyToPairs(text)) {
      body.kind = ComposerBodyKind::form;
      body.form = std::move(*form);
      removeContentTypes(request.headers, "");
    } else {
      rawBody(*contentType);
    }
  } else if (contentType->find("multipart/") == std::string::npos) {
    rawBody(*contentType);
  }
  return result;
}

std::vector<std::string> headerLines(std::span<const HTTPHeader> headers) {
  std::vector<std::string> out;
  for (const HTTPHeader& header : headers) out.push_back(asciiLowercased(header.name) + ": " + header.value);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> bodyLines(std::span<const std::uint8_t> body) {
  if (body.empty()) return {};
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (const auto parsed = json::parse(text)) {
    const std::string written = json::writePretty(*parsed, false);
    if (isWellFormedUtf8(written)) return lines(written);
  }
  if (isWellFormedUtf8(text)) return lines(text);
  return {"(binary, " + std::to_string(body.size()) + " bytes)"};
}

}  // namespace corvane::CaptureImport
