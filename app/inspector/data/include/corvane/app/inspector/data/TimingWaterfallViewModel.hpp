#pragma once
// The timing waterfall's view model: rows of phase names and durations, the total, the notes, and
// the marks of the bar area for the width the view has.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <string>
#include <vector>

#include "corvane/app/inspector/data/TimingWaterfallLayout.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/TimingWaterfall.hpp"

namespace corvane {

class TimingWaterfallViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
  Q_PROPERTY(bool totalTook READ totalTook NOTIFY changed)
  // The total line: quieter while nothing took any time.
  Q_PROPERTY(corvane::tones::Tone totalTone READ totalTone NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)
  Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
  // Read by the bindings that call the invokables below, so they are evaluated again on a change.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit TimingWaterfallViewModel(QObject* parent = nullptr);

  void show(TimingWaterfall waterfall, std::vector<std::string> notes = {});
  const TimingWaterfall& waterfall() const { return waterfall_; }

  QVariantList rows() const;
  QString totalText() const;
  bool totalTook() const { return waterfall_.total > 0; }
  Tone totalTone() const { return totalTook() ? Tone::Primary : Tone::Secondary; }
  QString notes() const;
  int rowCount() const { return static_cast<int>(waterfall_.segments.size()); }
  int revision() const { return revision_; }

  // {lineX, labelX, anchor ("leading", "centre", "trailing"), labelShift, label} per tick.
  Q_INVOKABLE QVariantList ticks(double width) const;
  // How much of its own width a tick's label sits left of labelX: none leading, all trailing.
  static double labelShift(WaterfallTick::Anchor anchor);
  // {x, y, width, height, phase} per bar.
  Q_INVOKABLE QVariantList bars(double width, double rowHeight, double barHeight) const;
  Q_INVOKABLE double totalWidth(double width) const;

 Q_SIGNALS:
  void changed();

 private:
  TimingWaterfall waterfall_;
  std::vector<std::string> notes_;
  int revision_ = 0;
};

}  // namespace corvane
