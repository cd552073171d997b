#include "corvane/app/kit/PulseChart.hpp"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/TimeTexts.hpp"

namespace corvane {
namespace {

// The minute's first second, in seconds since 1970; minutes are whole in every zone the axis uses.
double minuteOf(Date date) { return std::floor(date.unixTime() / 60.0) * 60.0; }

// The date with the seconds of the zone's clock set to 0 (the fraction too); the date itself when
// it is no moment at all.
Date withoutSeconds(Date date, const QTimeZone& zone) {
  const double unix = date.unixTime();
  if (!std::isfinite(unix)) return date;
  // Offsets are whole minutes today, but old local mean times are not, so the zone's clock decides.
  const auto whole = static_cast<qint64>(std::floor(unix));
  const double offset = zone.isValid() ? zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc())) : 0;
  return Date::fromUnix(std::floor((unix + offset) / 60.0) * 60.0 - offset);
}

}  // namespace

std::vector<PulseSample> PulseSample::series(const std::vector<FlowEvent>& events, Date now, int minutes,
                                             const QTimeZone& zone) {
  std::vector<PulseSample> samples;
  if (minutes <= 0) return samples;
  const Date end = withoutSeconds(now, zone);
  const Date start = end - static_cast<double>(minutes - 1) * 60.0;

  // The zone's offset when it is one over the whole window (the usual case: no change of clock
  // within the hour), so that each event costs no zone lookup.
  std::optional<double> fixedOffset;
  const double windowEnd = end.unixTime() + 60.0;
  if (std::isfinite(start.unixTime()) && std::isfinite(windowEnd)) {
    const auto first =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(start.unixTime())), QTimeZone::utc());
    if (!zone.isValid()) {
      fixedOffset = 0;
    } else if (!zone.hasTransitions()) {
      fixedOffset = zone.offsetFromUtc(first);
    } else if (const QTimeZone::OffsetData next = zone.nextTransition(first);
               !next.atUtc.isValid() || static_cast<double>(next.atUtc.toSecsSinceEpoch()) > windowEnd) {
      fixedOffset = zone.offsetFromUtc(first);
    }
  }
  const auto minuteStart = [&](Date date) {
    if (!fixedOffset) return withoutSeconds(date, zone);
    return Date::fromUnix(std::floor((date.unixTime() + *fixedOffset) / 60.0) * 60.0 - *fixedOffset);
  };

  // The count of each minute (whole minutes after start) and verdict.
  std::map<std::pair<std::int64_t, Verdict>, std::int64_t> counts;
  for (const FlowEvent& event : events) {
    if (!(event.date >= start) || !(event.date.unixTime() < windowEnd)) continue;
    const double offset = minuteStart(event.date) - start;
    // Minutes after the window count nowhere, and a date past any clock must not reach llround.
    if (!(offset < static_cast<double>(minutes) * 60.0)) continue;
    ++counts[{static_cast<std::int64_t>(std::llround(offset / 60.0)), event.verdict}];
  }

  samples.reserve(static_cast<std::size_t>(minutes) * 3);
  for (int k = 0; k < minutes; ++k) {
    const Date minute = start + k * 60.0;
    for (const Verdict verdict : {Verdict::allow, Verdict::ask, Verdict::deny}) {
      const auto found = counts.find({k, verdict});
      samples.push_back({minute, verdict, found == counts.end() ? 0 : found->second});
    }
  }
  return samples;
}

QString pulseSampleIdentity(const PulseSample& sample) {
  // As a double prints: the shortest digits that read back as the same value, and a whole
  // number with ".0".
  QString seconds = QString::number(sample.start.unixTime(), 'f', QLocale::FloatingPointShortest);
  if (!seconds.contains(QLatin1Char('.')) && !seconds.contains(QLatin1Char('n'))) seconds.append(QStringLiteral(".0"));
  return seconds + QLatin1Char('-') +
         QString::fromLatin1(text(sample.verdict).data(), static_cast<qsizetype>(text(sample.verdict).size()));
}

QString pulseSeriesName(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return QStringLiteral("Allowed");
    case Verdict::deny: return QStringLiteral("Denied");
    case Verdict::ask: return QStringLiteral("Asked");
  }
  return {};
}

QColor pulseSeriesColor(Verdict verdict, bool dark) {
  switch (verdict) {
    case Verdict::allow: return brandColor(BrandColor::selection, dark);
    case Verdict::deny: return brandColor(BrandColor::red, dark);
    case Verdict::ask: return brandColor(BrandColor::amber, dark);
  }
  return {};
}

PulseChartLayout pulseChartLayout(const PulseChartInput& input) {
  PulseChartLayout layout;
  layout.plotHeight = std::max(0.0, input.height - (input.showsAxis ? pulseAxisLabelHeight : 0.0));
  if (input.samples.empty() || input.width <= 0) return layout;

  double first = minuteOf(input.samples.front().start);
  double last = first;
  for (const PulseSample& sample : input.samples) {
    first = std::min(first, minuteOf(sample.start));
    last = std::max(last, minuteOf(sample.start));
  }
  const double slots = (last - first) / 60.0 + 1;
  const double slot = input.width / slots;

  std::map<double, std::int64_t> totals;
  for (const PulseSample& sample : input.samples)
    totals[minuteOf(sample.start)] += std::max<std::int64_t>(sample.count, 0);
  std::int64_t peak = 0;
  for (const auto& [minute, total] : totals) peak = std::max(peak, total);

  if (peak > 0) {
    std::map<double, double> stacked;  // the height already stacked in each minute
    for (const PulseSample& sample : input.samples) {
      if (sample.count <= 0) continue;
      const double minute = minuteOf(sample.start);
      const double height = static_cast<double>(sample.count) / static_cast<double>(peak) * layout.plotHeight;
      double& below = stacked[minute];
      const double x = (minute - first) / 60.0 * slot + 0.15 * slot;
      layout.bars.push_back({x, layout.plotHeight - below - height, 0.7 * slot, height, sample.verdict});
      below += height;
    }
  }

  if (input.showsAxis) {
    const double end = last + 60;
    // The first quarter hour of the local clock at or after the first minute.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(first), input.zone);
    const int minuteOfHour = start.time().minute();
    const int toQuarter = (15 - minuteOfHour % 15) % 15;
    const QString format = hourMinuteFormat(input.locale);
    for (double mark = first + toQuarter * 60.0; mark <= end; mark += 15 * 60.0) {
      const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(mark), input.zone);
      layout.marks.push_back({(mark - first) / 60.0 * slot, input.locale.toString(when.time(), format)});
    }
  }
  return layout;
}

QString pulseAccessibleValue(const std::vector<PulseSample>& samples) {
  std::int64_t allowed = 0, denied = 0, asked = 0;
  for (const PulseSample& sample : samples) {
    switch (sample.verdict) {
      case Verdict::allow: allowed += sample.count; break;
      case Verdict::deny: denied += sample.count; break;
      case Verdict::ask: asked += sample.count; break;
    }
  }
  return QStringLiteral("%1 allowed, %2 denied, %3 asked").arg(allowed).arg(denied).arg(asked);
}

}  // namespace corvane
