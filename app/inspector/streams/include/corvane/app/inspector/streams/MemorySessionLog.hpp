#pragma once
// A session log held in memory, read as the filter's is: each put() gives the session the next
// place in the log, so a stream that grew is found again after the cursor, and a fetch without
// bodies gets the table form. It answers at once. The Streams tab's screens show demo streams
// through it; tests grow a stream with it. Main thread.

#include <cstdint>
#include <map>
#include <unordered_map>

#include "corvane/app/inspector/data/InspectorSessionFeed.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class MemorySessionLog final : public InspectorSessionFeed {
 public:
  // Adds the session, or replaces the copy of the same id and moves it to the log's end.
  void put(InspectorSession session);
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override;
  // How many fetches asked for bodies.
  int detailFetches() const { return detailFetches_; }

 private:
  std::int64_t last_ = 0;
  std::map<std::int64_t, InspectorSession> byPlace_;
  std::unordered_map<Uuid, std::int64_t> places_;
  int detailFetches_ = 0;
};

}  // namespace corvane
