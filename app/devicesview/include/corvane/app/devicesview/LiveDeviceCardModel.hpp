#pragma once
// The live card of one capture device: whether it is in use and by how many programs, one row per
// use (its icon, title, attribution mark or tag, elapsed time, the technical lines when dense and
// its force quit), the camera's hint while attribution is unavailable, and the force quit's
// failure alert. Rows are keyed by the use's identity; their elapsed lines are redrawn every
// second. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class LiveDeviceCardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Camera & Mic section makes its cards' models.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(bool dense READ dense NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone symbolTone READ symbolTone NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone statusTone READ statusTone NOTIFY changed)
  Q_PROPERTY(QString idleText READ idleText CONSTANT)
  Q_PROPERTY(bool showsHint READ showsHint NOTIFY changed)
  Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* rows READ rows CONSTANT)
  // The force quit's confirmation, shown while confirming, for the row the user pressed.
  Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmingChanged)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmingChanged)
  Q_PROPERTY(QString confirmAction READ confirmAction NOTIFY confirmingChanged)
  // The failure alert of the last force quit, shown while failureShown.
  Q_PROPERTY(bool failureShown READ failureShown NOTIFY failureChanged)
  Q_PROPERTY(QString failureTitle READ failureTitle CONSTANT)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
  Q_PROPERTY(bool failureOffersForce READ failureOffersForce NOTIFY failureChanged)
  Q_PROPERTY(QString forceAnywayTitle READ forceAnywayTitle CONSTANT)
  Q_PROPERTY(QString okTitle READ okTitle CONSTANT)
  Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)

 public:
  static constexpr int elapsedMilliseconds = 1000;

  LiveDeviceCardModel(DeviceViewsEnvironment* environment, CaptureDevice device, bool dense, QObject* parent = nullptr);

  CaptureDevice device() const { return device_; }
  QString title() const;
  bool active() const { return active_; }
  bool dense() const { return dense_; }
  void setDense(bool dense);
  QString symbol() const;
  Tone symbolTone() const;
  QString status() const { return status_; }
  Tone statusTone() const;
  QString idleText() const;
  bool showsHint() const { return showsHint_; }
  QString hintText() const;
  KeyedListModel* rows() const { return rows_.get(); }

  bool failureShown() const { return failure_.has_value(); }
  QString failureTitle() const;
  QString failureMessage() const;
  bool failureOffersForce() const;
  QString forceAnywayTitle() const;
  QString okTitle() const;
  QString cancelTitle() const;

  bool confirming() const { return confirming_.has_value(); }
  QString confirmTitle() const;
  QString confirmMessage() const;
  QString confirmAction() const;

  // The row `key`'s "Force Quit..." button: asks for confirmation (nothing for a use it cannot name).
  Q_INVOKABLE void askForceQuit(const QString& key);
  // The confirmation's destructive button: the force quit, not forced.
  Q_INVOKABLE void confirmForceQuit();
  Q_INVOKABLE void cancelForceQuit();
  // The failure alert's "Force Quit Anyway" (geek mode, a system process only).
  Q_INVOKABLE void forceQuitAnyway();
  // "OK", or the alert closed.
  Q_INVOKABLE void dismissFailure();

  // Recomputes at the environment's present moment.
  void refresh();

 Q_SIGNALS:
  void changed();
  void failureChanged();
  void confirmingChanged();

 private:
  void run(const DeviceUsage& usage, bool force);

  QPointer<DeviceViewsEnvironment> environment_;
  CaptureDevice device_;
  bool dense_;
  bool active_ = false;
  QString status_;
  bool showsHint_ = false;
  std::vector<DeviceUsage> usages_;
  std::unique_ptr<KeyedMapRows> rows_;
  // The use whose force quit failed, with the error; the program's name as the dialogs said it.
  std::optional<DeviceUsage> failedUsage_;
  std::optional<DeviceUsage> confirming_;
  std::optional<TerminateError> failure_;
  QTimer elapsed_;
};

}  // namespace corvane
