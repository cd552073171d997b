#include "corvane/widget/TrafficProvider.hpp"

#include <algorithm>

namespace corvane {

TrafficProvider::TrafficProvider(ClockPtr clock, Reader read) : clock_(std::move(clock)), read_(std::move(read)) {}

TrafficEntry TrafficProvider::placeholder() const { return {clock_->now(), TrafficSnapshot::empty(), false}; }

TrafficEntry TrafficProvider::entry() const {
  TrafficSnapshot snapshot = read_();
  const Date now = clock_->now();
  const bool fresh = isFresh(snapshot, now);
  return {now, std::move(snapshot), fresh};
}

TrafficTimeline TrafficProvider::timeline() const {
  TrafficTimeline timeline{entry(), Date{}};
  const TrafficEntry& built = timeline.entry;
  Date reload = built.date + reloadInterval;
  // Only a fresh snapshot that would not stay fresh forever turns off by itself.
  const TrafficSnapshot& shown = built.snapshot;
  const bool ages =
      shown.generatedAt == Date::distantPast() || !(shown.upBytesPerSecond == 0) || !(shown.downBytesPerSecond == 0);
  if (built.fresh && ages) reload = std::min(reload, shown.generatedAt + (freshAge + staleMargin));
  timeline.reloadAfter = reload;
  return timeline;
}

bool TrafficProvider::isFresh(const TrafficSnapshot& snapshot, Date now) {
  // A NaN rate compares unequal to 0, so it counts as traffic, as it must.
  const bool idle = snapshot.upBytesPerSecond == 0 && snapshot.downBytesPerSecond == 0;
  if (idle && snapshot.generatedAt != Date::distantPast()) return true;
  return now - snapshot.generatedAt <= freshAge;
}

}  // namespace corvane
