#pragma once
// Verdict tallies and the geometry of the small verdict charts: the share bar and the per-program
// sparkline of the last hour, as plain values the kit's QML draws.

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct VerdictTally {
  std::int64_t allowed = 0;
  std::int64_t denied = 0;
  std::int64_t asked = 0;
  bool operator==(const VerdictTally&) const = default;
};

// The verdict with the largest count; a tie goes to the first of deny, allow, ask (the order in
// which rules of equal specificity win). None when every count is 0 or less.
std::optional<Verdict> dominantVerdict(const VerdictTally& tally);

// "Allow", "Deny", "Ask" (named apart from the shared rules' verdictWord, which links beside it).
QString verdictText(Verdict verdict);
// Allow the accent, deny the red, ask the amber.
QColor verdictColor(Verdict verdict, bool dark);
// The same for figures and text: ask takes the darker amber of warnings in the light appearance.
QColor verdictTintColor(Verdict verdict, bool dark);

struct ShareSegment {
  Verdict verdict;
  double width;
  bool operator==(const ShareSegment&) const = default;
};

struct ShareBarLayout {
  std::vector<ShareSegment> segments;  // allowed, asked, denied; those with a share above 0
  double spacing = 0;                  // between segments
  bool empty = false;                  // no connections: one grey bar across the width
  bool operator==(const ShareBarLayout&) const = default;
};

ShareBarLayout shareBarLayout(const VerdictTally& tally, double width);

struct SparkBucket {
  std::int64_t allowed = 0;  // allowed and asked
  std::int64_t denied = 0;
  bool operator==(const SparkBucket&) const = default;
};

// The hour before `now` in `columns` equal buckets; none for fewer than one column.
std::vector<SparkBucket> sparklineBuckets(const std::vector<FlowEvent>& events, Date now, int columns);

struct SparkColumn {
  double x;
  double width;
  double allowedHeight;  // standing on the bottom edge
  double deniedHeight;   // standing on the allowed part
  bool tick;             // an empty column: a one-point mark at the bottom
  bool operator==(const SparkColumn&) const = default;
};

// Columns one point apart across `width`; nothing for no buckets.
std::vector<SparkColumn> sparklineColumns(const std::vector<SparkBucket>& buckets, double width, double height);

// "12 connections, 3 denied".
QString sparklineAccessibleValue(const std::vector<SparkBucket>& buckets);

}  // namespace corvane
