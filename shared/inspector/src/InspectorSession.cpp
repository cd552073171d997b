#include "corvane/shared/inspector/InspectorSession.hpp"

#include <algorithm>

namespace corvane {

std::vector<InspectorSession> mergeSessions(std::span<const InspectorSession> updates,
                                            std::vector<InspectorSession> existing) {
  // One recorder step touches a handful of sessions: a linear search beats building an index.
  for (const InspectorSession& update : updates) {
    const auto found = std::find_if(existing.begin(), existing.end(),
                                    [&](const InspectorSession& session) { return session.id == update.id; });
    if (found != existing.end()) {
      *found = update;
    } else {
      existing.push_back(update);
    }
  }
  return existing;
}

}  // namespace corvane
