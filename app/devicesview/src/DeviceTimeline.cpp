#include "corvane/app/devicesview/DeviceTimeline.hpp"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "corvane/app/devicesview/DeviceUsageTexts.hpp"

namespace corvane {

std::optional<DeviceTimelineSegment> DeviceTimelineSegment::clipped(const DayInterval& day, Date limit) const {
  if (start > limit || end < day.start) return std::nullopt;
  const Date from = std::max(start, day.start);
  const Date to = std::min(end, limit);
  if (to < from) return std::nullopt;
  return DeviceTimelineSegment{from, to, isLive};
}

std::vector<DeviceTimelineSegment> DeviceTimelineSegment::segments(CaptureDevice device,
                                                                   const std::vector<DeviceSession>& sessions,
                                                                   const DayInterval& day, Date now) {
  const Date limit = std::min(now, day.end);
  std::vector<DeviceTimelineSegment> bars;
  for (const DeviceSession& session : sessions) {
    if (session.usage.device != device) continue;
    // A closed span of no length records a stop whose start the history lost: nothing to draw.
    if (session.end && *session.end <= session.start) continue;
    const DeviceTimelineSegment bar{session.start, session.end.value_or(now), !session.end.has_value()};
    if (const auto kept = bar.clipped(day, limit)) bars.push_back(*kept);
  }
  std::ranges::sort(bars, {}, &DeviceTimelineSegment::start);
  std::vector<DeviceTimelineSegment> merged;
  for (const DeviceTimelineSegment& bar : bars) {
    if (!merged.empty() && bar.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, bar.end);
      merged.back().isLive = merged.back().isLive || bar.isLive;
    } else {
      merged.push_back(bar);
    }
  }
  return merged;
}

DayInterval calendarDay(Date now) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(now.unixTime() * 1000)));
  const QDate date = local.date();
  const QDateTime start = date.startOfDay();
  const QDateTime end = date.addDays(1).startOfDay();
  const Date from = Date::fromUnix(static_cast<double>(start.toMSecsSinceEpoch()) / 1000);
  if (!start.isValid() || !end.isValid() || end <= start) return {from, from + 86400};
  return {from, Date::fromUnix(static_cast<double>(end.toMSecsSinceEpoch()) / 1000)};
}

double dayFraction(const DayInterval& day, Date moment) {
  const double length = day.duration();
  if (length <= 0) return 0;
  return std::clamp((moment - day.start) / length, 0.0, 1.0);
}

std::string laneSummary(const std::vector<DeviceTimelineSegment>& segments) {
  if (segments.empty()) return "Not used";
  std::string text;
  for (const DeviceTimelineSegment& bar : segments) {
    if (!text.empty()) text += ", ";
    text += "on from " + devicetexts::shortTimeText(bar.start) + " to " +
            (bar.isLive ? std::string("now") : devicetexts::shortTimeText(bar.end));
  }
  return text;
}

}  // namespace corvane
