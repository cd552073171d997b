#pragma once
// The Inspector's operations that the filter's XPC service serves. Each answers the JSON of its
// record, or null when it failed.

#include <cstdint>
#include <memory>
#include <string_view>

#include "corvane/platform/Json.hpp"

namespace corvane {

class InspectorProviding {
 public:
  virtual ~InspectorProviding() = default;
  // "create" makes the authority, "reset" removes it, any other word changes nothing; the
  // resulting CAStatus.
  virtual json::Value authority(std::string_view action) = 0;
  // An InspectorSessionBatch of at most `limit` (1 to 200) sessions recorded after `cursor`.
  virtual json::Value sessions(std::int64_t cursor, std::int64_t limit, bool bodies) = 0;
  // The InspectorRuleState.
  virtual json::Value ruleState() = 0;
  // Whether the paused item `id` was waiting and is now resolved with the InspectorPauseDecision.
  virtual bool resolve(std::string_view id, const json::Value& decision) = 0;
};

using InspectorProvidingPtr = std::shared_ptr<InspectorProviding>;

}  // namespace corvane
