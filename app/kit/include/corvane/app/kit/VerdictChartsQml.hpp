#pragma once
// VerdictCharts.hpp for QML: the singleton `VerdictCharts` (share bar and sparkline geometry,
// verdict words) and `VerdictStyle` (a verdict's colours in the current appearance). Tallies are
// maps { allowed, denied, asked }, sparkline buckets lists of { allowed, denied }; verdicts are
// the numbers of VerdictStyle.Verdict (Allow, Deny, Ask), those of the shared records.

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {

class VerdictChartGeometry : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(VerdictCharts)
  QML_SINGLETON

 public:
  using QObject::QObject;
  // { empty, spacing, segments: [{ verdict, width, colorName }] }; colorName names a Colors property.
  Q_INVOKABLE QVariantMap shareBar(const QVariantMap& tally, double width) const;
  // [{ x, width, allowedHeight, deniedHeight, tick }]
  Q_INVOKABLE QVariantList sparklineColumns(const QVariantList& buckets, double width, double height) const;
  Q_INVOKABLE QString sparklineValue(const QVariantList& buckets) const;
  // The title when given, else the verdict's word.
  Q_INVOKABLE QString tagText(int verdict, const QString& title) const;

  static VerdictTally tallyFrom(const QVariantMap& map);
  static std::vector<SparkBucket> bucketsFrom(const QVariantList& list);
  static QVariantList bucketsTo(const std::vector<SparkBucket>& buckets);
};

class VerdictStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Verdict verdict MEMBER verdict_ WRITE setVerdict NOTIFY changed)
  Q_PROPERTY(QColor color READ color NOTIFY changed)
  Q_PROPERTY(QColor tagBorder READ tagBorder NOTIFY changed)
  Q_PROPERTY(QColor tintColor READ tintColor NOTIFY changed)

 public:
  enum Verdict { Allow, Deny, Ask };
  Q_ENUM(Verdict)

  explicit VerdictStyle(QObject* parent = nullptr);
  void setVerdict(Verdict value);
  QColor color() const { return color_; }
  QColor tagBorder() const { return withOpacity(color_, 0.5); }
  QColor tintColor() const { return tint_; }

 protected:
  void recompute() override;

 private:
  Verdict verdict_ = Ask;
  QColor color_;
  QColor tint_;
};

}  // namespace corvane
