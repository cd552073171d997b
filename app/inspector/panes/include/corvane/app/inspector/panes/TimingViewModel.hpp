#pragma once
// The timing view's model: when the exchange started, the bytes each way, and its waterfall when
// some phase has a measured length.

#include <QObject>
#include <QString>

#include "corvane/app/inspector/data/TimingWaterfallViewModel.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class TimingViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString startedLabel READ startedLabel CONSTANT)
  Q_PROPERTY(QString startedText READ startedText NOTIFY changed)
  Q_PROPERTY(QString bytesLabel READ bytesLabel CONSTANT)
  Q_PROPERTY(QString bytesText READ bytesText NOTIFY changed)
  Q_PROPERTY(bool hasWaterfall READ hasWaterfall NOTIFY changed)
  Q_PROPERTY(QString noTimingText READ noTimingText CONSTANT)
  Q_PROPERTY(corvane::TimingWaterfallViewModel* waterfall READ waterfall CONSTANT)

 public:
  explicit TimingViewModel(QObject* parent = nullptr);

  void show(const InspectorSession& session);

  QString startedLabel() const;
  QString startedText() const { return started_; }
  QString bytesLabel() const;
  QString bytesText() const { return bytes_; }
  bool hasWaterfall() const { return hasWaterfall_; }
  QString noTimingText() const;
  TimingWaterfallViewModel* waterfall() { return &waterfall_; }

 Q_SIGNALS:
  void changed();

 private:
  QString started_;
  QString bytes_;
  bool hasWaterfall_ = false;
  TimingWaterfallViewModel waterfall_;
};

}  // namespace corvane
