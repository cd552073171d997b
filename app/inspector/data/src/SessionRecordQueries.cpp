#include "corvane/app/inspector/data/SessionRecordQueries.hpp"

#include <uriparser/Uri.h>

#include <array>

namespace corvane {
namespace {

std::string percentDecoded(std::string_view text) {
  std::string copy(text);
  // uriparser decodes in place; "+" is left alone, as in any URL other than a form body.
  const char* end = uriUnescapeInPlaceExA(copy.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  copy.resize(static_cast<std::size_t>(end - copy.data()));
  return copy;
}

}  // namespace

std::vector<HTTPHeader> queryItems(const HTTPRequestRecord& request) {
  const std::string url = "http://x" + request.path;
  UriUriA uri;
  const char* errorAt = nullptr;
  if (uriParseSingleUriA(&uri, url.c_str(), &errorAt) != URI_SUCCESS) return {};
  std::string query;
  if (uri.query.first != nullptr) query.assign(uri.query.first, uri.query.afterLast);
  uriFreeUriMembersA(&uri);

  std::vector<HTTPHeader> items;
  if (query.empty()) return items;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view item = std::string_view(query).substr(start, end - start);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      items.push_back({percentDecoded(item), ""});
    } else {
      items.push_back({percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1))});
    }
    start = end + 1;
  }
  return items;
}

std::string grpcStatusName(std::int64_t code) {
  static constexpr std::array<const char*, 17> names = {
      "OK",        "CANCELLED",       "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
      "NOT_FOUND", "ALREADY_EXISTS",  "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
      "ABORTED",   "OUT_OF_RANGE",    "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
      "DATA_LOSS", "UNAUTHENTICATED",
  };
  if (code >= 0 && code < static_cast<std::int64_t>(names.size())) return names[static_cast<std::size_t>(code)];
  return std::to_string(code);
}

std::string statusLabel(const InspectorSession& session) {
  if (session.disposition.kind == SessionDisposition::Case::denied) return "deny";
  if (session.disposition.kind == SessionDisposition::Case::sealed) return "sealed";
  const auto status = [&] { return std::to_string(session.response->status); };
  switch (session.proto) {
    case SessionProtocol::http1:
    case SessionProtocol::http2:
      if (session.response) return status();
      return session.phase == SessionPhase::failed ? "failed" : "";
    case SessionProtocol::webSocket: return session.response ? status() : "101";
    case SessionProtocol::serverSentEvents: return "SSE";
    case SessionProtocol::grpc:
      if (session.grpc && session.grpc->statusCode) return grpcStatusName(*session.grpc->statusCode);
      return session.response ? status() : "";
    case SessionProtocol::tcp:
      if (session.phase == SessionPhase::open) return "open";
      return session.phase == SessionPhase::failed ? "failed" : "";
  }
  return "";
}

bool isUsable(const CAStatus& status) {
  return status.state == CAStatus::State::ready || status.state == CAStatus::State::renewSoon;
}

}  // namespace corvane
