#pragma once
// One exchange or stream the Inspector captured.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

// Only what the session helpers use so far; the full record (exchange, timings, bodies and its
// JSON form) comes with the Inspector.
struct InspectorSession {
  // Identifies the session; an updated copy keeps it.
  Uuid id;
  // The server's name: the connection's own, else the request's Host header.
  std::optional<std::string> serverName;
};

// `existing` with each of `updates`, in order, put in place of the first session of the same id,
// or appended when none has it. Sessions are matched by id alone and replaced whole; when the
// updates hold an id twice, the last wins, at the place of the first.
std::vector<InspectorSession> mergeSessions(std::span<const InspectorSession> updates,
                                            std::vector<InspectorSession> existing);

}  // namespace corvane
