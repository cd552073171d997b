#include "corvane/app/inspector/data/SessionSecrets.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "corvane/app/inspector/data/BodyDecoding.hpp"

namespace corvane::SecretsDetector {
namespace {

void append(std::vector<SecretFinding>& out, std::vector<SecretFinding> found) {
  for (SecretFinding& finding : found) out.push_back(std::move(finding));
}

void scanBody(const CapturedBody& body, std::span<const HTTPHeader> headers, const SecretLocation& location,
              std::vector<SecretFinding>& out) {
  if (const std::optional<std::string> text = BodyDecoding::decodedBodyText(body, headers))
    append(out, scan(*text, location));
}

}  // namespace

CapturedBody maskBody(const CapturedBody& body, std::vector<HTTPHeader>& headers,
                      std::span<const SecretFinding> findings) {
  if (body.data.empty()) return body;
  std::optional<std::string> text = BodyDecoding::decodedBodyText(body, headers);
  if (!text) return body;
  // A mask never equals its value, so nothing replaced means the text is unchanged.
  if (!maskText(*text, findings)) return body;
  CapturedBody out = body;
  const auto oldLength = static_cast<std::int64_t>(body.data.size());
  out.data.assign(text->begin(), text->end());
  const auto newLength = static_cast<std::int64_t>(out.data.size());
  const bool encoded = std::any_of(headers.begin(), headers.end(),
                                   [](const HTTPHeader& header) { return header.isNamed("content-encoding"); });
  if (encoded) {
    std::erase_if(headers, [](const HTTPHeader& header) { return header.isNamed("content-encoding"); });
    out.size = oldLength >= body.size ? newLength : std::max(body.size, newLength);
  } else {
    out.size = body.size + (newLength - oldLength);
  }
  return out;
}

std::vector<SecretFinding> scan(const InspectorSession& session) {
  std::vector<SecretFinding> out;
  if (session.request) {
    const HTTPRequestRecord& request = *session.request;
    append(out, scanHeaders(request.headers, true));
    if (request.path.find('?') != std::string::npos)
      append(out, scan(queryText(request.path), SecretLocation::query()));
    scanBody(request.body, request.headers, SecretLocation::requestBody(), out);
  }
  if (session.response) {
    append(out, scanHeaders(session.response->headers, false));
    scanBody(session.response->body, session.response->headers, SecretLocation::responseBody(), out);
  }
  return out;
}

InspectorSession masked(const InspectorSession& session, std::span<const SecretFinding> findings) {
  if (findings.empty()) return session;
  InspectorSession copy = session;
  if (copy.request) {
    HTTPRequestRecord& request = *copy.request;
    for (HTTPHeader& header : request.headers) maskText(header.value, findings);
    maskText(request.path, findings);
    request.body = maskBody(request.body, request.headers, findings);
  }
  if (copy.response) {
    HTTPResponseRecord& response = *copy.response;
    for (HTTPHeader& header : response.headers) maskText(header.value, findings);
    response.body = maskBody(response.body, response.headers, findings);
  }
  copy.flags.insert(SessionFlag::secret);
  return copy;
}

}  // namespace corvane::SecretsDetector
