#pragma once
// A captured session's short status, as session lists and `corvanectl inspector watch` show it.

#include <string>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// "deny" and "sealed" by disposition; for inspected sessions by protocol: the response status
// (WebSocket: "101" without a response), "SSE", the gRPC status name, "open" or "failed" for raw
// TCP, "failed" for an HTTP exchange that failed without a response; empty when there is nothing
// to say.
std::string statusSummary(const InspectorSession& session);

// "OK" to "UNAUTHENTICATED" for 0 to 16, else the number.
std::string grpcStatusName(std::int64_t code);

}  // namespace corvane
