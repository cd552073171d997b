#pragma once
// What the application reads off the session records it shares with the filter: a request's
// query parameters, a session's short status, gRPC status names and whether the CA can be used.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// The request target's query items in order, percent-decoded ("+" stays "+"); an item without
// "=" has an empty value. Empty when there is no query or the target is no valid URL part.
std::vector<HTTPHeader> queryItems(const HTTPRequestRecord& request);

// The status column's text ("deny", "sealed", a status code, "SSE", a gRPC status name, "open",
// "failed"); empty while there is nothing to show yet.
std::string statusLabel(const InspectorSession& session);

// The canonical name of gRPC status codes 0 to 16, the decimal text of any other.
std::string grpcStatusName(std::int64_t code);

// The CA is ready or due for renewal.
bool isUsable(const CAStatus& status);

}  // namespace corvane
