#pragma once
// The filter's breakpoint state as the Inspector's rules views read it: the held requests and
// responses with the rules' hit counts, and the answer to one held item. The filter's link
// implements it over the filter's client; demo mode answers from its own held items.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"

namespace corvane {

// What became of an answer to a held item. The filter says refused when it no longer holds the
// item (its deadline passed, or its connection closed); an answer it never got (not connected, no
// reply in time) leaves the item held.
enum class InspectorPauseOutcome : std::uint8_t { accepted, refused, notDelivered };

class InspectorRuleStateLink {
 public:
  using StateDone = std::function<void(std::optional<InspectorRuleState>)>;
  using ResolveDone = std::function<void(InspectorPauseOutcome)>;

  // Both requests wait at most this long for the filter.
  static constexpr std::chrono::milliseconds replyTimeout{5000};

  virtual ~InspectorRuleStateLink() = default;
  // `done` exactly once on the main thread, possibly before the call returns: with no state when
  // the filter is not connected, stays silent past replyTimeout or answers what does not decode.
  virtual void fetchRuleState(StateDone done) = 0;
  // `done` exactly once on the main thread, possibly before the call returns.
  virtual void resolvePause(const Uuid& id, const InspectorPauseDecision& decision, ResolveDone done) = 0;
};

using InspectorRuleStateLinkPtr = std::shared_ptr<InspectorRuleStateLink>;

}  // namespace corvane
