#include "corvane/app/inspector/SessionSecrets.hpp"

#include <optional>
#include <string>
#include <utility>

#include "corvane/app/inspector/BodyDecoding.hpp"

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
