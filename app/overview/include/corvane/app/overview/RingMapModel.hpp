#pragma once
// The overview ring map's model: owns the scene, rebuilds it when the log's newest event, its
// size, the held connections or the map size change, and runs the motion. The map moves for 30 s
// after it comes up and after each change in the number of logged connections, only while its
// window is visible, the application active and motion not reduced; then it schedules nothing.
// While it moves it asks for up to 15 frames a second on the application's scheduler. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "corvane/app/overview/MapScene.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"

namespace corvane {

class RingMapModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString summary READ summary NOTIFY frameChanged)
  Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
  Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)

 public:
  static constexpr std::chrono::seconds motionPeriod{30};
  static constexpr std::chrono::nanoseconds frameInterval{1'000'000'000 / 15};

  explicit RingMapModel(OverviewEnvironment* environment, QObject* parent = nullptr);
  ~RingMapModel() override;

  QString summary() const { return QString::fromStdString(scene_.summary()); }
  QString accessibleName() const { return QStringLiteral("Connection map"); }
  // Visible, active, motion allowed and inside a motion period.
  bool animating() const { return animating_; }
  bool motionActive() const { return motionActive_; }

  // What the view knows of its surroundings.
  Q_INVOKABLE void setSize(double width, double height);
  Q_INVOKABLE void setWindowVisible(bool visible);
  Q_INVOKABLE void setApplicationActive(bool active);
  Q_INVOKABLE void setReduceMotion(bool reduce);
  Q_INVOKABLE void setAppearance(bool dark, bool increasedContrast);

  // The program drawn at a point of the map; empty when none.
  Q_INVOKABLE QString appAt(double x, double y) const;
  // Its hover text: "firefox, 12 connections, 3 blocked. Click to open in Apps."
  Q_INVOKABLE QString appHelp(const QString& id) const;
  Q_INVOKABLE void openApp(const QString& id);

  // The frame as it is now (the painter reads it).
  const MapScene& scene() const { return scene_; }
  double frameTime() const { return frameTime_; }
  bool moving() const { return moving_; }
  const MapWeights& weights() const { return *weights_; }
  ProtectionStatus::Case status() const;
  // Frames asked for since creation (each tick of the motion and each still redraw).
  std::size_t frames() const { return frames_; }

 Q_SIGNALS:
  // A new frame is ready to paint.
  void frameChanged();
  void animatingChanged();

 private:
  void wakeMotion();
  void endMotion();
  void reconsider();
  void frame();
  void logChanged();

  QPointer<OverviewEnvironment> environment_;
  MapScene scene_;
  MapSize size_;
  // Until a view says it is on screen, nothing moves.
  bool windowVisible_ = false;
  bool seen_ = false;
  bool active_ = true;
  bool reduceMotion_ = false;
  bool motionActive_ = true;
  bool animating_ = false;
  bool moving_ = false;
  double frameTime_ = 0;
  const MapWeights* weights_ = &MapWeights::light;
  std::size_t lastCount_ = 0;
  std::size_t frames_ = 0;
  std::optional<Scheduler::TimerId> motionTimer_;
  std::optional<Scheduler::TimerId> frameTimer_;
};

}  // namespace corvane
