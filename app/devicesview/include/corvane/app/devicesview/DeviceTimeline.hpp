#pragma once
// The day's timeline of one capture device: the spans of use that fall on the day, clipped to it
// and to the present, overlapping or touching spans merged; and how a lane says them aloud. Built
// from the centre's recorded uses, so it shows no more than the history still holds. Pure.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

struct DayInterval {
  Date start;
  Date end;
  double duration() const { return end - start; }
};

struct DeviceTimelineSegment {
  Date start;
  Date end;
  bool isLive = false;  // no end yet: it runs to the present

  bool operator==(const DeviceTimelineSegment&) const = default;

  // The part inside `day` and not after `limit`; none when nothing is left.
  std::optional<DeviceTimelineSegment> clipped(const DayInterval& day, Date limit) const;

  // `device`'s bars on `day` from the recorded uses, earliest first, merged.
  static std::vector<DeviceTimelineSegment> segments(CaptureDevice device, const std::vector<DeviceSession>& sessions,
                                                     const DayInterval& day, Date now);
};

// The local calendar day holding `now`.
DayInterval calendarDay(Date now);
// Where `moment` lies across `day`, from 0 to 1; 0 for a day of no length.
double dayFraction(const DayInterval& day, Date moment);
// "Not used"; "on from 09:10 to 09:40, on from 11:02 to now".
std::string laneSummary(const std::vector<DeviceTimelineSegment>& segments);

}  // namespace corvane
