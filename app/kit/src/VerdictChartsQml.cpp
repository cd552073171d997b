#include "corvane/app/kit/VerdictChartsQml.hpp"

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

corvane::Verdict verdictFrom(int number) {
  if (number == static_cast<int>(corvane::Verdict::allow)) return corvane::Verdict::allow;
  if (number == static_cast<int>(corvane::Verdict::deny)) return corvane::Verdict::deny;
  return corvane::Verdict::ask;
}

QVariant shareTone(corvane::Verdict verdict) {
  switch (verdict) {
    case corvane::Verdict::allow: return QVariant::fromValue(corvane::Tone::Selection);
    case corvane::Verdict::deny: return QVariant::fromValue(corvane::Tone::Red);
    case corvane::Verdict::ask: return QVariant::fromValue(corvane::Tone::AmberMark);
  }
  return QVariant::fromValue(corvane::Tone::AmberMark);
}

}  // namespace

VerdictTally VerdictChartGeometry::tallyFrom(const QVariantMap& map) {
  return {map.value(QStringLiteral("allowed")).toLongLong(), map.value(QStringLiteral("denied")).toLongLong(),
          map.value(QStringLiteral("asked")).toLongLong()};
}

std::vector<SparkBucket> VerdictChartGeometry::bucketsFrom(const QVariantList& list) {
  std::vector<SparkBucket> buckets;
  buckets.reserve(static_cast<std::size_t>(list.size()));
  for (const QVariant& item : list) {
    const QVariantMap map = item.toMap();
    buckets.push_back(
        {map.value(QStringLiteral("allowed")).toLongLong(), map.value(QStringLiteral("denied")).toLongLong()});
  }
  return buckets;
}

QVariantList VerdictChartGeometry::bucketsTo(const std::vector<SparkBucket>& buckets) {
  QVariantList list;
  for (const SparkBucket& bucket : buckets) {
    list.append(QVariantMap{{QStringLiteral("allowed"), qint64(bucket.allowed)},
                            {QStringLiteral("denied"), qint64(bucket.denied)}});
  }
  return list;
}

QVariantMap VerdictChartGeometry::shareBar(const QVariantMap& tally, double width) const {
  const ShareBarLayout layout = shareBarLayout(tallyFrom(tally), width);
  QVariantList segments;
  for (const ShareSegment& segment : layout.segments) {
    segments.append(QVariantMap{{QStringLiteral("verdict"), static_cast<int>(segment.verdict)},
                                {QStringLiteral("width"), segment.width},
                                {QStringLiteral("tone"), shareTone(segment.verdict)}});
  }
  return {{QStringLiteral("empty"), layout.empty},
          {QStringLiteral("spacing"), layout.spacing},
          {QStringLiteral("segments"), segments}};
}

QVariantList VerdictChartGeometry::columnsTo(const std::vector<SparkColumn>& columns) {
  QVariantList list;
  for (const SparkColumn& column : columns) {
    list.append(QVariantMap{{QStringLiteral("x"), column.x},
                            {QStringLiteral("width"), column.width},
                            {QStringLiteral("allowedHeight"), column.allowedHeight},
                            {QStringLiteral("deniedHeight"), column.deniedHeight},
                            {QStringLiteral("tick"), column.tick}});
  }
  return list;
}

QString VerdictChartGeometry::sparklineValue(const QVariantList& buckets) const {
  return sparklineAccessibleValue(bucketsFrom(buckets));
}

QString VerdictChartGeometry::tagText(int verdict, const QString& title) const {
  return title.isEmpty() ? verdictText(verdictFrom(verdict)) : title;
}

QVariantList VerdictChartGeometry::segmentOptions(const QVariantList& order, bool simpleWords) const {
  QVariantList options;
  for (const QVariant& number : order) {
    const corvane::Verdict verdict = verdictFrom(number.toInt());
    options.append(QVariantMap{
        {QStringLiteral("value"), static_cast<int>(verdict)},
        {QStringLiteral("title"), verdictWord(verdict, simpleWords)},
        {QStringLiteral("tone"), QVariant::fromValue(verdict == corvane::Verdict::allow  ? corvane::Tone::Accent
                                                     : verdict == corvane::Verdict::deny ? corvane::Tone::Red
                                                                                         : corvane::Tone::AmberMark)}});
  }
  return options;
}

QString VerdictChartGeometry::squareLabel(int verdict) const {
  return verdictSquareLabel(verdict < 0 ? std::nullopt : std::optional(verdictFrom(verdict)));
}

QString VerdictChartGeometry::markLabel(int verdict) const { return verdictMarkLabel(verdictFrom(verdict)); }

QVariantList VerdictChartGeometry::chipSwitchOrder() const {
  QVariantList order;
  for (const corvane::Verdict verdict : corvane::chipSwitchOrder) order.append(static_cast<int>(verdict));
  return order;
}

QString VerdictChartGeometry::chipSwitchTooltip(int verdict) const {
  return corvane::chipSwitchTooltip(verdictFrom(verdict));
}

int VerdictChartGeometry::hoverAfterLeave(int hovered, int left) const {
  const std::optional<corvane::Verdict> after =
      corvane::hoverAfterLeave(hovered < 0 ? std::nullopt : std::optional(verdictFrom(hovered)), verdictFrom(left));
  return after ? static_cast<int>(*after) : -1;
}

QVariantList VerdictChartGeometry::octagon(double width, double height) const {
  QVariantList points;
  for (const QPointF& point : octagonPath(QRectF(0, 0, width, height))) points.append(point);
  return points;
}

VerdictStyle::VerdictStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void VerdictStyle::setVerdict(Verdict value) {
  verdict_ = value;
  recompute();
}
void VerdictStyle::setHovered(bool value) {
  hovered_ = value;
  recompute();
}

void VerdictStyle::recompute() {
  const QColor color = verdictColor(verdictFrom(verdict_), appearance().dark);
  const QColor tint = verdictTintColor(verdictFrom(verdict_), appearance().dark);
  const ChipLook chip = verdictChipLook(verdictFrom(verdict_), appearance());
  const ChipLook face = chipFaceLook(verdictFrom(verdict_), hovered_, appearance());
  if (color == color_ && tint == tint_ && chip == chip_ && face == face_) return;
  color_ = color;
  tint_ = tint;
  chip_ = chip;
  face_ = face;
  Q_EMIT changed();
}

}  // namespace corvane
