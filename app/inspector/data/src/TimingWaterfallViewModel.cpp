#include "corvane/app/inspector/data/TimingWaterfallViewModel.hpp"

#include <QVariantMap>

#include "corvane/app/inspector/data/TimingWaterfallLayout.hpp"

namespace corvane {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString anchorName(WaterfallTick::Anchor anchor) {
  switch (anchor) {
    case WaterfallTick::Anchor::leading: return QStringLiteral("leading");
    case WaterfallTick::Anchor::trailing: return QStringLiteral("trailing");
    case WaterfallTick::Anchor::centre: break;
  }
  return QStringLiteral("centre");
}

}  // namespace

double TimingWaterfallViewModel::labelShift(WaterfallTick::Anchor anchor) {
  switch (anchor) {
    case WaterfallTick::Anchor::leading: return 0;
    case WaterfallTick::Anchor::trailing: return 1;
    case WaterfallTick::Anchor::centre: break;
  }
  return 0.5;
}

TimingWaterfallViewModel::TimingWaterfallViewModel(QObject* parent)
    : QObject(parent), waterfall_(TimingWaterfall::finishing({}, 0)) {}

void TimingWaterfallViewModel::show(TimingWaterfall waterfall, std::vector<std::string> notes) {
  if (waterfall == waterfall_ && notes == notes_) return;
  waterfall_ = std::move(waterfall);
  notes_ = std::move(notes);
  ++revision_;
  Q_EMIT changed();
}

QVariantList TimingWaterfallViewModel::rows() const {
  QVariantList out;
  for (const WaterfallRow& row : waterfallRows(waterfall_)) {
    out.append(QVariantMap{{QStringLiteral("label"), qt(row.label)},
                           {QStringLiteral("duration"), qt(row.duration)},
                           {QStringLiteral("took"), row.took},
                           // A phase that took no time reads quieter.
                           {QStringLiteral("tone"), QVariant::fromValue(row.took ? Tone::Primary : Tone::Secondary)}});
  }
  return out;
}

QString TimingWaterfallViewModel::totalText() const { return qt(TimingWaterfall::durationText(waterfall_.total)); }

QString TimingWaterfallViewModel::notes() const { return qt(waterfallNotes(notes_)); }

QVariantList TimingWaterfallViewModel::ticks(double width) const {
  QVariantList out;
  for (const WaterfallTick& tick : waterfallTicks(waterfall_.axis, width)) {
    out.append(QVariantMap{{QStringLiteral("lineX"), tick.lineX},
                           {QStringLiteral("labelX"), tick.labelX},
                           {QStringLiteral("anchor"), anchorName(tick.anchor)},
                           {QStringLiteral("labelShift"), labelShift(tick.anchor)},
                           {QStringLiteral("label"), qt(tick.label)}});
  }
  return out;
}

QVariantList TimingWaterfallViewModel::bars(double width, double rowHeight, double barHeight) const {
  QVariantList out;
  for (const WaterfallBar& bar : waterfallBars(waterfall_, width, rowHeight, barHeight)) {
    out.append(QVariantMap{{QStringLiteral("x"), bar.x},
                           {QStringLiteral("y"), bar.y},
                           {QStringLiteral("width"), bar.width},
                           {QStringLiteral("height"), bar.height},
                           {QStringLiteral("phase"), qt(std::string(rawValue(bar.phase)))},
                           {QStringLiteral("tone"), QVariant::fromValue(waterfallBarLook(bar.phase).tone)},
                           {QStringLiteral("alpha"), waterfallBarLook(bar.phase).alpha}});
  }
  return out;
}

double TimingWaterfallViewModel::totalWidth(double width) const { return waterfallTotalWidth(waterfall_, width); }

}  // namespace corvane
