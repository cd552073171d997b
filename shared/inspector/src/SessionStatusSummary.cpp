#include "corvane/shared/inspector/SessionStatusSummary.hpp"

#include <array>
#include <string_view>

namespace corvane {
namespace {

constexpr std::array<std::string_view, 17> grpcNames{
    "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
    "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
    "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
    "DATA_LOSS", "UNAUTHENTICATED"};

}  // namespace

std::string grpcStatusName(std::int64_t code) {
  if (code >= 0 && code < static_cast<std::int64_t>(grpcNames.size())) return std::string(grpcNames[code]);
  return std::to_string(code);
}

std::string statusSummary(const InspectorSession& session) {
  switch (session.disposition.kind) {
    case SessionDisposition::Case::denied: return "deny";
    case SessionDisposition::Case::sealed: return "sealed";
    case SessionDisposition::Case::inspected: break;
  }
  const auto responseStatus = [&]() -> std::string {
    return session.response ? std::to_string(session.response->status) : std::string();
  };
  switch (session.proto) {
    case SessionProtocol::webSocket: return session.response ? responseStatus() : "101";
    case SessionProtocol::serverSentEvents: return "SSE";
    case SessionProtocol::grpc:
      if (session.grpc && session.grpc->statusCode) return grpcStatusName(*session.grpc->statusCode);
      return responseStatus();
    case SessionProtocol::tcp:
      if (session.phase == SessionPhase::open) return "open";
      if (session.phase == SessionPhase::failed) return "failed";
      return {};
    case SessionProtocol::http1:
    case SessionProtocol::http2:
      if (session.response) return responseStatus();
      return session.phase == SessionPhase::failed ? "failed" : std::string();
  }
  return {};
}

}  // namespace corvane
