#pragma once
// The filter's session log as the Inspector's analysis reads it: the sessions changed after a
// cursor, decoded. The filter control area implements it over the filter's XPC service.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {

class InspectorSessionFeed {
 public:
  using Done = std::function<void(std::optional<InspectorSessionBatch>)>;

  // The reply waited for at most this long.
  static constexpr std::chrono::milliseconds replyTimeout{5000};

  virtual ~InspectorSessionFeed() = default;
  // At most `limit` sessions changed after `cursor`, with their bodies when `bodies`. `done` runs
  // exactly once on the main thread, possibly before fetch returns: with no batch when the filter
  // is not connected, stays silent past replyTimeout, fails, or answers what does not decode.
  virtual void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) = 0;
};

using InspectorSessionFeedPtr = std::shared_ptr<InspectorSessionFeed>;

}  // namespace corvane
