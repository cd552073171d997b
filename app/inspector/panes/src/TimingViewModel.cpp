#include "corvane/app/inspector/panes/TimingViewModel.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {

TimingViewModel::TimingViewModel(QObject* parent) : QObject(parent) {}

void TimingViewModel::show(const InspectorSession& session) {
  TimingWaterfall waterfall = TimingWaterfall::of(session.timing);
  const bool measured = std::ranges::any_of(
      waterfall.segments, [](const TimingWaterfall::Segment& s) { return s.duration && *s.duration > 0; });
  const QString started = QString::fromStdString(InspectorFormat::clockTime(session.started));
  const QString bytes =
      QString::fromStdString(inspectorByteText(session.bytesSent) + " / " + inspectorByteText(session.bytesReceived));
  if (waterfall != waterfall_.waterfall()) waterfall_.show(std::move(waterfall));
  if (started == started_ && bytes == bytes_ && measured == hasWaterfall_) return;
  started_ = started;
  bytes_ = bytes;
  hasWaterfall_ = measured;
  Q_EMIT changed();
}

QString TimingViewModel::startedLabel() const { return QStringLiteral("Started"); }
QString TimingViewModel::bytesLabel() const { return QStringLiteral("Sent / received"); }
QString TimingViewModel::noTimingText() const { return QStringLiteral("No timing yet."); }

}  // namespace corvane
