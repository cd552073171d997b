#pragma once
// The Inspector's operations that the filter's service serves, as typed records: the service
// decodes the commands and encodes the answers at its edge.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {

// What a certificate-authority action gives: the status afterwards and, when the action failed,
// the failure's text. The status alone would let a client take the root left in place for the
// outcome of its request.
struct InspectorAuthorityAnswer {
  CAStatus status;
  std::optional<std::string> failure;
};

// The key that the reply of inspectorCA:withReply: adds to the CAStatus when the action failed.
inline constexpr std::string_view inspectorAuthorityFailureKey = "failure";

class InspectorProviding {
 public:
  virtual ~InspectorProviding() = default;
  // "create" makes the authority, "reset" removes it, any other word changes nothing.
  virtual InspectorAuthorityAnswer authority(std::string_view action) = 0;
  // At most `limit` (1 to 200) sessions recorded after `cursor`.
  virtual InspectorSessionBatch sessions(std::int64_t cursor, std::int64_t limit, bool bodies) = 0;
  // The rule state; none while the filter has no rule engine.
  virtual std::optional<InspectorRuleState> ruleState() = 0;
  // Whether the paused item `id` was waiting and is now resolved with the decision.
  virtual bool resolve(const Uuid& id, InspectorPauseDecision decision) = 0;
};

using InspectorProvidingPtr = std::shared_ptr<InspectorProviding>;

}  // namespace corvane
