#pragma once
// The traffic files of the application's group folder (trafficGroupFolder, shared with the widget):
// the widget's snapshot file traffic.json and the 30-day history traffic-history.json. Both are
// written whole; a history that exists but cannot be read is moved aside under a dated name and
// logged before anything is written in its place.

#include <filesystem>
#include <optional>

#include "corvane/app/traffic/TrafficHistory.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"
#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"

namespace corvane {

// traffic.json: the snapshot, compact, dates as seconds since 2001-01-01. False when the folder
// is missing or the write fails (the old file then stays).
bool writeWidgetSnapshot(const std::filesystem::path& file, const TrafficSnapshot& snapshot);

class TrafficHistoryStore {
 public:
  TrafficHistoryStore(std::filesystem::path file, ClockPtr clock);

  // The stored history; empty when there is none. A file that cannot be read is moved aside
  // (and logged) first, so the next save never overwrites it.
  TrafficHistory load();
  // Writes the history whole, making the folder when missing; false when it could not, or while
  // a damaged file could not be moved out of the way.
  bool save(const TrafficHistory& history);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  ClockPtr clock_;
  StoredRecordFile<TrafficHistory> stored_;
};

}  // namespace corvane
