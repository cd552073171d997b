#pragma once
// The filter's session log as the Inspector reads it: the sessions changed after a cursor,
// decoded, and the commands of the Inspector's root authority. The filter control area implements
// it over the filter's service.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {

class InspectorSessionFeed {
 public:
  using Done = std::function<void(std::optional<InspectorSessionBatch>)>;
  using CADone = std::function<void(std::optional<CAStatus>)>;

  // The reply waited for at most this long.
  static constexpr std::chrono::milliseconds replyTimeout{5000};
  // The root authority's commands wait longer: creating a key takes a while.
  static constexpr std::chrono::milliseconds caTimeout{10000};

  virtual ~InspectorSessionFeed() = default;
  // At most `limit` sessions changed after `cursor`, with their bodies when `bodies`. `done` runs
  // exactly once on the main thread, possibly before fetch returns: with no batch when the filter
  // is not connected, stays silent past replyTimeout, fails, or answers what does not decode.
  virtual void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) = 0;
  // "status" or "create" for the root authority; `done` exactly once on the main thread, with no
  // status as fetch answers no batch. A feed without the commands answers none at once.
  virtual void inspectorCA(const std::string& command, CADone done) {
    (void)command;
    if (done) done(std::nullopt);
  }
};

using InspectorSessionFeedPtr = std::shared_ptr<InspectorSessionFeed>;

}  // namespace corvane
