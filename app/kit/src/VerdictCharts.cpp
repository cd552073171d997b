#include "corvane/app/kit/VerdictCharts.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

std::optional<Verdict> dominantVerdict(const VerdictTally& tally) {
  const std::pair<Verdict, std::int64_t> order[] = {
      {Verdict::deny, tally.denied}, {Verdict::allow, tally.allowed}, {Verdict::ask, tally.asked}};
  std::optional<Verdict> best;
  std::int64_t most = 0;
  for (const auto& [verdict, count] : order) {
    if (count > most) {
      most = count;
      best = verdict;
    }
  }
  return best;
}

QString verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return QStringLiteral("Allow");
    case Verdict::deny: return QStringLiteral("Deny");
    case Verdict::ask: return QStringLiteral("Ask");
  }
  return QStringLiteral("Ask");
}

QColor verdictColor(Verdict verdict, bool dark) {
  switch (verdict) {
    case Verdict::allow: return brandColor(BrandColor::accent, dark);
    case Verdict::deny: return brandColor(BrandColor::red, dark);
    case Verdict::ask: return brandColor(BrandColor::amber, dark);
  }
  return brandColor(BrandColor::amber, dark);
}

QColor verdictTintColor(Verdict verdict, bool dark) {
  return verdict == Verdict::ask ? brandColor(BrandColor::rulesAmber, dark) : verdictColor(verdict, dark);
}

ShareBarLayout shareBarLayout(const VerdictTally& tally, double width) {
  const std::int64_t total = tally.allowed + tally.denied + tally.asked;
  ShareBarLayout layout;
  if (total <= 0) {
    layout.empty = true;
    return layout;
  }
  layout.spacing = 1;
  const double denominator = total >= 2 ? static_cast<double>(total) : 1.0;
  const std::pair<Verdict, std::int64_t> parts[] = {
      {Verdict::allow, tally.allowed}, {Verdict::ask, tally.asked}, {Verdict::deny, tally.denied}};
  for (const auto& [verdict, count] : parts) {
    const double share = static_cast<double>(count) / denominator;
    if (share > 0) layout.segments.push_back({verdict, std::max(share * (width - 2), 2.0)});
  }
  return layout;
}

std::vector<SparkBucket> sparklineBuckets(const std::vector<FlowEvent>& events, Date now, int columns) {
  if (columns < 1) return {};
  std::vector<SparkBucket> buckets(static_cast<std::size_t>(columns));
  const Date start = now - 3600.0;
  const double span = 3600.0 / columns;
  for (const FlowEvent& event : events) {
    const double offset = event.date - start;
    if (!(offset >= 0 && offset < 3600)) continue;
    const auto index = std::min(static_cast<std::size_t>(offset / span), buckets.size() - 1);
    if (event.verdict == Verdict::deny) {
      ++buckets[index].denied;
    } else {
      ++buckets[index].allowed;
    }
  }
  return buckets;
}

std::vector<SparkColumn> sparklineColumns(const std::vector<SparkBucket>& buckets, double width, double height) {
  // No columns draw nothing, rather than dividing the width by zero.
  if (buckets.empty()) return {};
  std::int64_t peak = 0;
  for (const SparkBucket& bucket : buckets) peak = std::max(peak, bucket.allowed + bucket.denied);
  if (peak < 2) peak = 1;
  const double count = static_cast<double>(buckets.size());
  const double w = (width - (count - 1)) / count;
  std::vector<SparkColumn> columns;
  columns.reserve(buckets.size());
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const SparkBucket& bucket = buckets[i];
    const double x = static_cast<double>(i) * (w + 1);
    if (bucket.allowed + bucket.denied <= 0) {
      columns.push_back({x, w, 0, 0, true});
      continue;
    }
    const auto part = [&](std::int64_t n) {
      return n > 0 ? std::ceil(static_cast<double>(n) * height / static_cast<double>(peak)) : 0.0;
    };
    columns.push_back({x, w, part(bucket.allowed), part(bucket.denied), false});
  }
  return columns;
}

QString sparklineAccessibleValue(const std::vector<SparkBucket>& buckets) {
  std::int64_t all = 0;
  std::int64_t denied = 0;
  for (const SparkBucket& bucket : buckets) {
    all += bucket.allowed + bucket.denied;
    denied += bucket.denied;
  }
  return QStringLiteral("%1 connections, %2 denied").arg(all).arg(denied);
}

}  // namespace corvane
