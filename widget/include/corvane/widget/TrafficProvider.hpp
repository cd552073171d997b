#pragma once
// The widget's timeline: the entry it shows, built from the snapshot file, and the moment it must
// be built again when the file does not change. The entry is rebuilt at start, on every change of
// the file, 900 s after it was built and, for a snapshot with traffic, the moment that snapshot
// turns older than 90 s, so rates stopped by a quit application never stay on show as live.

#include <functional>

#include "corvane/platform/Clock.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

struct TrafficEntry {
  Date date;                 // when it was built
  TrafficSnapshot snapshot;  // the file's, or the empty snapshot
  bool fresh = false;        // false: every view shows the off state

  bool operator==(const TrafficEntry&) const = default;
};

// An entry and when it is due for rebuilding although the file did not change.
struct TrafficTimeline {
  TrafficEntry entry;
  Date reloadAfter;

  bool operator==(const TrafficTimeline&) const = default;
};

class TrafficProvider {
 public:
  // The reload policy: a new timeline this long after each one.
  static constexpr double reloadInterval = 900;
  // A snapshot with traffic counts as live while it is at most this old.
  static constexpr double freshAge = 90;
  // How far past freshAge the rebuild that turns a snapshot off is set: the timers' resolution.
  static constexpr double staleMargin = 0.001;

  using Reader = std::function<TrafficSnapshot()>;

  // `read` gives what the file holds now (readWidgetSnapshot of widgetFileURL in the program).
  TrafficProvider(ClockPtr clock, Reader read);

  // Now, the empty snapshot, not fresh; the file is not read.
  TrafficEntry placeholder() const;
  // The file read anew and dated now.
  TrafficEntry entry() const;
  // entry() and when to rebuild it: reloadInterval after now or, for a fresh snapshot with
  // traffic, just after it turns freshAge old, whichever comes first.
  TrafficTimeline timeline() const;

  // A snapshot with traffic (or the empty one) is fresh while now - generatedAt <= freshAge, a date
  // in the future included; an idle one (both rates exactly 0, a real date) whatever its age.
  static bool isFresh(const TrafficSnapshot& snapshot, Date now);

 private:
  ClockPtr clock_;
  Reader read_;
};

}  // namespace corvane
