#pragma once
// The pulse chart of one program's connections per minute over the last hour, as plain geometry:
// one bar per minute, stacked from the samples of that minute in their order, 70 % of the
// minute's slot wide; an optional time axis with a mark every 15 minutes.

#include <QColor>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct PulseSample {
  Date start;  // the first instant of the minute
  Verdict verdict = Verdict::allow;
  std::int64_t count = 0;
  bool operator==(const PulseSample&) const = default;

  // The chart's samples of the `minutes` minutes up to `now`'s minute (the zone's clock with its
  // seconds set to 0), oldest first, three per minute in the order allow, ask, deny, zero counts
  // included; an event counts in its own minute, those before the first minute not at all.
  static std::vector<PulseSample> series(const std::vector<FlowEvent>& events, Date now, int minutes,
                                         const QTimeZone& zone = QTimeZone::systemTimeZone());
};

// The sample's identity: its start in seconds since 1970 as a double prints, "-", the verdict's
// raw name ("1718000040.0-allow").
QString pulseSampleIdentity(const PulseSample& sample);

// The series a bar belongs to: "Allowed", "Denied", "Asked".
QString pulseSeriesName(Verdict verdict);
// Allowed the selection blue, asked the amber, denied the red.
QColor pulseSeriesColor(Verdict verdict, bool dark);

struct PulseBar {
  double x = 0;
  double y = 0;  // the top, from the plot's top edge
  double width = 0;
  double height = 0;
  Verdict verdict = Verdict::allow;
  bool operator==(const PulseBar&) const = default;
};

struct PulseAxisMark {
  double x = 0;
  QString label;
  bool operator==(const PulseAxisMark&) const = default;
};

struct PulseChartLayout {
  double plotHeight = 0;             // the bars' area; the labels sit below it
  std::vector<PulseBar> bars;        // only those with a count above 0
  std::vector<PulseAxisMark> marks;  // none without the axis
  bool operator==(const PulseChartLayout&) const = default;
};

// The space under the plot for the axis labels.
inline constexpr double pulseAxisLabelHeight = 14;
// The animation of a change of the number of samples (none with reduced motion).
inline constexpr int pulseAnimationMilliseconds = 250;

struct PulseChartInput {
  std::vector<PulseSample> samples;
  double width = 0;
  double height = 0;
  bool showsAxis = false;
  // Where the axis marks fall (quarter hours of the local clock) and how their times read.
  QTimeZone zone = QTimeZone::systemTimeZone();
  QLocale locale = QLocale::system();
};

// The minutes run from the first sample's minute to the last one's; the tallest minute reaches
// the plot's top.
PulseChartLayout pulseChartLayout(const PulseChartInput& input);

// "40 allowed, 3 denied, 0 asked".
QString pulseAccessibleValue(const std::vector<PulseSample>& samples);

}  // namespace corvane
