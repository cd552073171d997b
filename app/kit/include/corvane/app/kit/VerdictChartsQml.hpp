#pragma once
// VerdictCharts.hpp for QML: the singleton `VerdictCharts` (share bar and sparkline geometry,
// verdict words) and `VerdictStyle` (a verdict's colours in the current appearance). Tallies are
// maps { allowed, denied, asked }, sparkline buckets lists of { allowed, denied }; verdicts are
// the numbers of VerdictStyle.Verdict (Allow, Deny, Ask), those of the shared records.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"
#include "corvane/app/kit/VerdictControls.hpp"

namespace corvane {

class VerdictChartGeometry : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VerdictCharts)
  QML_SINGLETON

 public:
  using QObject::QObject;
  // { empty, spacing, segments: [{ verdict, width, tone }] }; tone a kit Tone.
  Q_INVOKABLE QVariantMap shareBar(const QVariantMap& tally, double width) const;
  Q_INVOKABLE QString sparklineValue(const QVariantList& buckets) const;
  // The title when given, else the verdict's word.
  Q_INVOKABLE QString tagText(int verdict, const QString& title) const;
  // FlatSegmented options for `order` (verdict numbers): { value, title, tone }.
  Q_INVOKABLE QVariantList segmentOptions(const QVariantList& order, bool simpleWords) const;
  // -1: no decision.
  Q_INVOKABLE QString squareLabel(int verdict) const;
  Q_INVOKABLE QString markLabel(int verdict) const;
  // The verdicts of the chip switch, left to right.
  Q_INVOKABLE QVariantList chipSwitchOrder() const;
  Q_INVOKABLE QString chipSwitchTooltip(int verdict) const;
  // The hover after the pointer left the chip of `left` (-1: none).
  Q_INVOKABLE int hoverAfterLeave(int hovered, int left) const;
  // The deny octagon's corners in a `width` by `height` box, as a list of points.
  Q_INVOKABLE QVariantList octagon(double width, double height) const;

  static VerdictTally tallyFrom(const QVariantMap& map);
  static std::vector<SparkBucket> bucketsFrom(const QVariantList& list);
  static QVariantList bucketsTo(const std::vector<SparkBucket>& buckets);
  // [{ x, width, allowedHeight, deniedHeight, tick }]
  static QVariantList columnsTo(const std::vector<SparkColumn>& columns);
};

class VerdictStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Verdict verdict MEMBER verdict_ WRITE setVerdict NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)
  Q_PROPERTY(QColor tagBorder READ tagBorder NOTIFY changed)
  Q_PROPERTY(QColor tintColor READ tintColor NOTIFY changed)
  Q_PROPERTY(bool hovered MEMBER hovered_ WRITE setHovered NOTIFY changed)
  Q_PROPERTY(QColor chipText READ chipText NOTIFY changed)
  Q_PROPERTY(QColor chipFill READ chipFill NOTIFY changed)
  Q_PROPERTY(QColor faceText READ faceText NOTIFY changed)
  Q_PROPERTY(QColor faceFill READ faceFill NOTIFY changed)
  // The fill of the verdict's mark: allow's square is filled, ask's only outlined, deny an octagon.
  Q_PROPERTY(QColor markFill READ markFill NOTIFY changed)

 public:
  enum Verdict { Allow, Deny, Ask };
  Q_ENUM(Verdict)

  explicit VerdictStyle(QObject* parent = nullptr);
  void setVerdict(Verdict value);
  QColor color() const { return color_; }
  QColor tagBorder() const { return withOpacity(color_, 0.5); }
  QColor tintColor() const { return tint_; }
  void setHovered(bool value);
  QColor chipText() const { return chip_.text; }
  QColor chipFill() const { return chip_.fill; }
  QColor faceText() const { return face_.text; }
  QColor faceFill() const { return face_.fill; }
  QColor markFill() const { return verdict_ == Allow ? color_ : QColor(Qt::transparent); }

 protected:
  void recompute() override;

 private:
  Verdict verdict_ = Ask;
  bool hovered_ = false;
  QColor color_;
  QColor tint_;
  ChipLook chip_;
  ChipLook face_;
};

}  // namespace corvane
